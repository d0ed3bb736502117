#pragma once
// Key presses in a window, seen before the widget with the focus gets them. The key still goes
// on to that widget afterwards.
#include <QObject>

#include <functional>

namespace ui {

// Boxes whose keys belong to them alone (a search box, the zoom box) carry this property as true:
// their presses are not passed on to the hook.
inline constexpr const char* keepsItsKeysProperty = "keepsItsKeys";

// Runs `handle` for every key press in `box`; a press it answers true for goes no further.
void onKeyPress(QWidget* box, std::function<bool(int qtKey, Qt::KeyboardModifiers)> handle);

class KeyHook : public QObject {
    Q_OBJECT
public:
    // `onKey` gets the Qt key code of every press in `window` or a widget inside it.
    KeyHook(QWidget* window, std::function<void(int qtKey)> onKey);
    ~KeyHook() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<void(int)> onKey_;
};

} // namespace ui
