#pragma once
// The references on the page shown, as links: found off the window's thread in the text of the
// page as recorded for drawing (so finding them never delays showing it, and the document is not
// read again), underlined under the pointer, followed with a click.
#include "pdf/pdf_library.h"
#include "references/reference_finder.h"
#include "util/serial_worker.h"
#include "viewer/view_state.h"

#include <QObject>
#include <QPainter>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

class PageLinks {
public:
    // `changed`: on the window's thread, what is shown of the links changed.
    PageLinks(const pdf::PdfLibrary& pdf, pdf::RecordedPageOf recorded,
              std::function<void()> changed);
    ~PageLinks();

    // The codes the catalogue knows, and the code of the atlas open (empty: one it does not
    // know); links found before are looked for again.
    void setCatalogue(std::shared_ptr<const references::KnownCodes> known);
    void setOwnCode(std::string code);
    // Whether the links of that page are found or being looked for.
    bool lookedAt(std::uint64_t generation, int page) const {
        return generation == generation_ && page == page_;
    }
    // The page shown has been recorded: its links are looked for, once.
    void pageRecorded(std::uint64_t generation, int page, int pageCount);
    // The links found on `page` of the document `generation`; empty until found.
    const std::vector<references::PageReference>& linksOf(std::uint64_t generation, int page) const;
    // The link at a point of the page (points from its top-left); null for none.
    const references::PageReference* linkAt(std::uint64_t generation, int page, Point point) const;
    // The pointer is over `link` (null: none).
    void hover(const references::PageReference* link);
    void paint(QPainter& painter, std::uint64_t generation, int page, QPointF corner,
               double toLogical) const;

private:
    void forget();

    const pdf::PdfLibrary& pdf_;
    pdf::RecordedPageOf recorded_;
    std::function<void()> changed_;
    std::shared_ptr<const references::KnownCodes> known_ =
        std::make_shared<const references::KnownCodes>();
    std::string ownCode_;
    std::uint64_t generation_ = 0; // of the page looked at, or being looked at
    int page_ = 0;
    std::vector<references::PageReference> links_;
    const references::PageReference* hovered_ = nullptr;
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>(); // results end with it
    util::SerialWorker finder_; // last: it stops before the state above goes
};

} // namespace viewer
