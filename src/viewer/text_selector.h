#pragma once
// Text selected on the page shown, by dragging with Shift (or where there is nothing to pan), or
// all of a page's text at once; copied with Ctrl+C. The page's text is read off the window's
// thread: a drag begun before it is there is selected as soon as it comes.
#include "pdf/pdf_library.h"
#include "util/serial_worker.h"
#include "viewer/text_selection.h"

#include <QObject>
#include <QPainter>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace viewer {

class TextSelector {
public:
    // `changed` is told on the window's thread when the selection shown changes. The text is read
    // from the page's record where there is one, else from the document.
    TextSelector(pdf::PdfLibrary& pdf, pdf::RecordedPageOf recorded, std::function<void()> changed);
    ~TextSelector();

    // A drag on `page` from `from` to `to` (points from the page's top-left).
    void drag(int page, Point from, Point to);
    void selectPage(int page);
    void clear();
    bool hasSelection() const { return range_.has_value(); }
    // The selected text (UTF-8); empty when nothing is selected.
    std::string text() const;
    // Puts the selected text on the clipboard; false when nothing is selected.
    bool copy() const;
    void paint(QPainter& painter, int page, QPointF corner, double toLogical) const;

private:
    // Reads the page's text once for the document and page, then calls `then`.
    void withText(int page, std::function<void()> then);

    pdf::PdfLibrary& pdf_;
    pdf::RecordedPageOf recorded_;
    std::function<void()> changed_;
    std::uint64_t generation_ = 0;
    int page_ = 0;
    std::shared_ptr<const pdf::PageText> text_; // of page_ in generation_; null while read
    std::function<void()> pending_;             // what waits for the text
    std::optional<TextRange> range_;
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>(); // results end with it
    util::SerialWorker reader_; // last: it stops before the state above goes
};

} // namespace viewer
