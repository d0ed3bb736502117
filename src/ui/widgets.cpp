/*
 * Qt widget helpers: a button whose check state flips only after its click signal, a way to make
 * screen readers see a window as a frame, and text getters and setters that convert UTF-8 through
 * ui_text and treat a null widget as empty.
 */
#include "ui/widgets.h"

#include "ui/ui_text.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace ui {

Button::Button(QWidget* parent) : QPushButton(parent) {
    // nextCheckState does nothing, so the check state changes only here, after the receivers of
    // clickedBeforeFlip have run.
    connect(this, &QAbstractButton::clicked, this, [this] {
        emit clickedBeforeFlip();
        if (isCheckable())
            QAbstractButton::setChecked(!QAbstractButton::isChecked());
    });
}

namespace {
constexpr const char* framePropertyName = "accessibleFrame";

QAccessibleInterface* frameFactory(const QString&, QObject* object) {
    // Returning null for other objects lets Qt give them its usual interfaces.
    if (!object || !object->isWidgetType() || !object->property(framePropertyName).toBool())
        return nullptr;
    // Qt's accessibility cache owns the interfaces its factories make.
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}
} // namespace

void exposeAsFrame(QWidget* window, const QString& name) {
    // A function-local static runs its initializer once, so the factory is installed only on the
    // first call.
    static const bool installed = (QAccessible::installFactory(frameFactory), true);
    (void)installed;
    window->setProperty(framePropertyName, true);
    // An interface made for the window before it was marked is dropped; the next one asked for
    // comes from the factory.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(window);
        made && made->role() != QAccessible::Window)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    window->setAccessibleName(name);
}

void setShapeText(QLabel* shape, std::string_view text) {
    if (!shape)
        return;
    const QString uiText = toUiText(text);
    shape->setText(uiText);
    shape->setAccessibleName(uiText);
}

std::string shapeText(const QLabel* shape) {
    // A null shape reads as an empty text.
    return shape ? fromUiText(shape->text()) : "";
}

void setEditText(QLineEdit* edit, std::string_view text) {
    if (edit)
        edit->setText(toUiText(text));
}

std::string editText(const QLineEdit* edit) {
    return edit ? fromUiText(edit->text()) : "";
}

void setChecked(QAbstractButton* button, bool checked) {
    if (button)
        button->setChecked(checked);
}

bool isChecked(const QAbstractButton* button) {
    return button && button->isChecked();
}

} // namespace ui
