/*
 * Holds one page's text per document generation and page, read once on the serial reader and
 * handed back to the window's thread through context_, with a selection range over it. drag and
 * selectPage wait in pending_ until the text comes, and only the latest one waiting runs. paint
 * draws only while page and generation still match the text.
 */
#include "viewer/text_selector.h"

#include "ui/ui_text.h"

#include <QClipboard>
#include <QGuiApplication>

namespace viewer {

TextSelector::TextSelector(pdf::PdfLibrary& pdf, pdf::RecordedPageOf recorded,
                           std::function<void()> changed)
    : pdf_(pdf), recorded_(std::move(recorded)), changed_(std::move(changed)) {}

TextSelector::~TextSelector() = default;

void TextSelector::withText(int page, std::function<void()> then) {
    const std::uint64_t generation = pdf_.generation();
    if (generation == generation_ && page == page_) {
        if (text_)
            return then();
        // A later request replaces one still waiting, so only the latest drag is applied.
        pending_ = std::move(then); // the text is on its way
        return;
    }
    generation_ = generation;
    page_ = page;
    text_.reset();
    pending_ = std::move(then);
    reader_.post([this, generation, page] {
        // A complete record of the page is the text's source; otherwise the document is read.
        const auto record = recorded_ ? recorded_(generation, page) : nullptr;
        auto text =
            record && record->complete ? pdf_.recordedText(*record->list) : pdf_.pageText(page);
        auto shared =
            std::make_shared<const pdf::PageText>(text ? std::move(*text) : pdf::PageText{});
        // Queued to context_, the rest runs on the window's thread; once the selector and its
        // context_ are gone, the result is dropped.
        QMetaObject::invokeMethod(
            context_.get(),
            [this, generation, page, shared] {
                if (generation != generation_ || page != page_)
                    return; // another page was asked for meanwhile
                text_ = shared;
                if (auto then = std::exchange(pending_, nullptr))
                    then();
            },
            Qt::QueuedConnection);
    });
}

void TextSelector::drag(int page, Point from, Point to) {
    withText(page, [this, from, to] {
        range_ = selectedRange(*text_, from, to);
        changed_();
    });
}

void TextSelector::selectPage(int page) {
    withText(page, [this] {
        range_ = wholePage(*text_);
        changed_();
    });
}

void TextSelector::clear() {
    // Clearing also forgets a drag still waiting for its text, so it cannot select after the
    // clear.
    pending_ = nullptr;
    if (std::exchange(range_, std::nullopt))
        changed_();
}

std::string TextSelector::text() const {
    return range_ && text_ ? selectedText(*text_, *range_) : std::string();
}

bool TextSelector::copy() const {
    const std::string chosen = text();
    if (chosen.empty())
        return false;
    QGuiApplication::clipboard()->setText(ui::toUiText(chosen));
    return true;
}

void TextSelector::paint(QPainter& painter, int page, QPointF corner, double toLogical) const {
    if (!range_ || !text_ || page != page_ || pdf_.generation() != generation_)
        return;
    for (const Rect& box : selectionBoxes(*text_, *range_))
        painter.fillRect(QRectF(corner.x() + box.x * toLogical, corner.y() + box.y * toLogical,
                                box.width * toLogical, box.height * toLogical),
                         QColor(0, 110, 220, 80));
}

} // namespace viewer
