#include "ui/widgets.h"

#include "ui/events.h"
#include "ui/ui_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QStyleOption>

namespace ui {

Button::Button(QWidget* parent) : QPushButton(parent) {
    // The toolkit's own reaction, attached first so that it runs after the program's handlers.
    attachHandler(this, EventCode::ButtonClick, [this](Event&) {
        if (isCheckable())
            QAbstractButton::setChecked(!QAbstractButton::isChecked());
    });
    connect(this, &QAbstractButton::clicked, this,
            [this] { raiseEvent(this, EventCode::ButtonClick); });
}

PictureShape::PictureShape(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 64);
}

void PictureShape::setImage(QImage image, std::shared_ptr<const void> pixels) {
    scaled_ = QImage();
    image_ = std::move(image); // the old image goes before the pixels it may read from
    pixels_ = std::move(pixels);
    update();
}

void PictureShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter,
                           this); // the style sheet's background
    if (image_.isNull())
        return;
    QSize size = image_.size().scaled(this->size() - QSize(16, 16), Qt::KeepAspectRatio);
    if (size.isEmpty())
        return;
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.fillRect(target.translated(3, 3), QColor(0, 0, 0, 40)); // a sheet lying on the desk
    // Averaging many pixels into one keeps thin lines visible; done once per image and size.
    const QSize pixels = size * devicePixelRatioF();
    if (scaled_.size() != pixels)
        scaled_ = image_.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(target, scaled_);
}

namespace {
constexpr const char* framePropertyName = "accessibleFrame";

QAccessibleInterface* frameFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType() || !object->property(framePropertyName).toBool())
        return nullptr;
    // Qt's accessibility cache owns the interfaces its factories make.
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}
} // namespace

void exposeAsFrame(QWidget* window, const QString& name) {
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
