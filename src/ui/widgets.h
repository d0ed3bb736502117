#pragma once
// The element kinds of our layouts, and the few operations the program applies to them.
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

namespace ui {

// A button that raises ButtonClick for every click. A checkable one flips its check state only
// after the click's handlers have run (so they see the state from before the click).
class Button : public QPushButton {
    Q_OBJECT
public:
    explicit Button(QWidget* parent = nullptr);

protected:
    void nextCheckState() override {}
};

// Shows an image scaled to fit, its aspect ratio kept; shows nothing without an image.
class PictureShape : public QWidget {
    Q_OBJECT
public:
    explicit PictureShape(QWidget* parent = nullptr);
    // `pixels` keeps alive the memory the image reads from, when it does not own it.
    void setImage(QImage image, std::shared_ptr<const void> pixels = nullptr);
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    std::shared_ptr<const void> pixels_;
    QImage scaled_; // the image as last drawn, averaged down to the widget's size
};

// Assistive technologies see `window` as a frame (a top-level application window) called `name`.
void exposeAsFrame(QWidget* window, const QString& name);

// A text shape's accessible name is its current text, so screen readers read what it shows.
void setShapeText(QLabel* shape, std::string_view text);
std::string shapeText(const QLabel* shape);

void setEditText(QLineEdit* edit, std::string_view text);
std::string editText(const QLineEdit* edit);

void setChecked(QAbstractButton* button, bool checked);
bool isChecked(const QAbstractButton* button);

} // namespace ui
