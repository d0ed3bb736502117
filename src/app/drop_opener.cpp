/*
 * Makes the window a drop target. The event filter accepts drags that carry a local PDF, and on a
 * drop it passes that file's path to the callback. It returns true then, so the window does not
 * handle that drop itself.
 */
#include "app/drop_opener.h"

#include "ui/ui_text.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace app {

DropOpener::DropOpener(QWidget* window, std::function<void(const std::string&)> open)
    : QObject(window), open_(std::move(open)) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

bool DropOpener::eventFilter(QObject*, QEvent* event) {
    // Accepting the proposed action on enter and move is what lets a drop follow. Returning false
    // still lets the window see these events.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDropEvent*>(event);
        if (droppedPdf(drag->mimeData()))
            drag->acceptProposedAction();
        return false;
    }
    if (event->type() != QEvent::Drop)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const auto file = droppedPdf(drop->mimeData());
    if (!file)
        return false;
    drop->acceptProposedAction();
    open_(*file);
    return true;
}

// Gives the first local URL ending in .pdf in any case, such as "Plan.PDF". Null data, or no such
// URL, gives nothing.
std::optional<std::string> DropOpener::droppedPdf(const QMimeData* data) {
    if (!data)
        return std::nullopt;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && url.toLocalFile().endsWith(".pdf", Qt::CaseInsensitive))
            return ui::fromUiText(url.toLocalFile());
    return std::nullopt;
}

} // namespace app
