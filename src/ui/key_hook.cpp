#include "ui/key_hook.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace ui {

namespace {
class KeyPressFilter : public QObject {
public:
    KeyPressFilter(QObject* parent, std::function<bool(int, Qt::KeyboardModifiers)> handle)
        : QObject(parent), handle_(std::move(handle)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        return handle_(key->key(), key->modifiers());
    }

private:
    std::function<bool(int, Qt::KeyboardModifiers)> handle_;
};
} // namespace

void onKeyPress(QWidget* box, std::function<bool(int, Qt::KeyboardModifiers)> handle) {
    box->installEventFilter(new KeyPressFilter(box, std::move(handle))); // owned by the box
}

KeyHook::KeyHook(QWidget* window, std::function<void(int)> onKey)
    : QObject(window), window_(window), onKey_(std::move(onKey)) {
    qApp->installEventFilter(this);
}

KeyHook::~KeyHook() {
    qApp->removeEventFilter(this);
}

bool KeyHook::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    // A press goes first to the focus widget (or the window, when nothing in it has the
    // focus); one that widget ignores travels on to its parents, and is seen only once.
    QWidget* focus = QApplication::focusWidget();
    QWidget* first = focus && focus->window() == window_ ? focus : window_;
    if (watched != first || first->property(keepsItsKeysProperty).toBool())
        return false;
    // With Alt a key is another command (Alt+Left goes back), never a page key.
    if (static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier)
        return false;
    onKey_(static_cast<QKeyEvent*>(event)->key());
    return false;
}

} // namespace ui
