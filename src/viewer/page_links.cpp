/*
 * Keeps the links of one page of one document generation, found on a util::SerialWorker and handed
 * back to the window's thread. pageRecorded marks a page as looked at and posts the search, and
 * the result is accepted only if lookedAt still holds for that generation and page. linksOf,
 * linkAt and paint answer only for that page. hovered_ points into links_, so every change of
 * links_ also clears hovered_ and calls changed_.
 */
#include "viewer/page_links.h"

namespace viewer {

PageLinks::PageLinks(const pdf::PdfLibrary& pdf, pdf::RecordedPageOf recorded,
                     std::function<void()> changed)
    : pdf_(pdf), recorded_(std::move(recorded)), changed_(std::move(changed)) {}

PageLinks::~PageLinks() = default;

void PageLinks::forget() {
    // Generation 0 with page 0 matches no page, so the next pageRecorded searches again, and a
    // result still in flight is dropped by its lookedAt check.
    generation_ = 0;
    page_ = 0;
    links_.clear();
    hovered_ = nullptr;
    changed_();
}

void PageLinks::setCatalogue(std::shared_ptr<const references::KnownCodes> known) {
    known_ = std::move(known);
    forget();
}

void PageLinks::setOwnCode(std::string code) {
    // An unchanged code keeps the links already found.
    if (code == ownCode_)
        return;
    ownCode_ = std::move(code);
    forget();
}

void PageLinks::pageRecorded(std::uint64_t generation, int page, int pageCount) {
    if (lookedAt(generation, page))
        return;
    generation_ = generation;
    page_ = page;
    links_.clear();
    hovered_ = nullptr;
    // The catalogue and own code are captured by value, so a later setCatalogue or setOwnCode does
    // not alter a search under way; its forget makes lookedAt reject that search's result.
    finder_.post([this, generation, page, pageCount, known = known_, own = ownCode_] {
        // Taken here, not handed over: it is made under the renderer's lock.
        const auto recorded = recorded_(generation, page);
        const bool gone = !recorded || !recorded->complete;
        const auto text = gone ? std::nullopt : pdf_.recordedText(*recorded->list);
        auto found = text ? references::findReferences(*text, *known, own, pageCount)
                          : std::vector<references::PageReference>{};
        // The result is queued onto context_, so it runs on that object's thread, and not at all
        // once context_ is destroyed.
        QMetaObject::invokeMethod(
            context_.get(),
            [this, generation, page, gone, found = std::move(found)]() mutable {
                if (!lookedAt(generation, page))
                    return; // the reader has moved on
                if (gone) {
                    // Resetting the page lets the next pageRecorded for this page search again
                    // instead of being skipped by lookedAt.
                    page_ = 0; // the record left the cache meanwhile: asked again when read
                    return;
                }
                // hovered_ pointed into the old links_ and must not outlive it.
                hovered_ = nullptr;
                links_ = std::move(found);
                changed_();
            },
            Qt::QueuedConnection);
    });
}

const std::vector<references::PageReference>& PageLinks::linksOf(std::uint64_t generation,
                                                                 int page) const {
    static const std::vector<references::PageReference> none;
    return lookedAt(generation, page) ? links_ : none;
}

const references::PageReference* PageLinks::linkAt(std::uint64_t generation, int page,
                                                   Point point) const {
    for (const auto& link : linksOf(generation, page))
        for (const references::Box& box : link.boxes)
            if (box.contains(static_cast<float>(point.x), static_cast<float>(point.y)))
                return &link;
    return nullptr;
}

void PageLinks::hover(const references::PageReference* link) {
    if (link == hovered_)
        return;
    hovered_ = link;
    changed_();
}

void PageLinks::paint(QPainter& painter, std::uint64_t generation, int page, QPointF corner,
                      double toLogical) const {
    if (!hovered_ || !lookedAt(generation, page))
        return;
    painter.save();
    painter.setPen(QPen(QColor(0, 90, 200), std::max(1.0, toLogical * 0.8)));
    for (const references::Box& box : hovered_->boxes) {
        // The underline sits one logical unit below the box's bottom edge: box.y1 of 100 points at
        // toLogical 1.5 with corner.y 20 gives y 171.
        const double y = corner.y() + box.y1 * toLogical + 1;
        painter.drawLine(QPointF(corner.x() + box.x0 * toLogical, y),
                         QPointF(corner.x() + box.x1 * toLogical, y));
    }
    painter.restore();
}

} // namespace viewer
