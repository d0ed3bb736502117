#include "ui/key_hook.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace ui {

KeyHook::KeyHook(QWidget* window, std::function<void(int)> onKey)
    : QObject(window), window_(window), onKey_(std::move(onKey)) {
    qApp->installEventFilter(this);
}

KeyHook::~KeyHook() {
    qApp->removeEventFilter(this);
}

int KeyHook::virtualKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    default:
        return qtKey;
    }
}

bool KeyHook::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    // A press goes first to the focus widget (or the window, when nothing in it has the
    // focus); one that widget ignores travels on to its parents, and is seen only once.
    QWidget* focus = QApplication::focusWidget();
    QWidget* first = focus && focus->window() == window_ ? focus : window_;
    if (watched != first)
        return false;
    onKey_(virtualKey(static_cast<QKeyEvent*>(event)->key()));
    return false;
}

} // namespace ui
