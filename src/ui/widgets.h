#pragma once
// The element kinds of our layouts, and the few operations the program applies to them.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <string>
#include <string_view>

namespace ui {

// A button of our layouts. A checkable one flips its check state only after the receivers of
// `clickedBeforeFlip` have run, so they see the state from before the click.
class Button : public QPushButton {
    Q_OBJECT
public:
    explicit Button(QWidget* parent = nullptr);

signals:
    void clickedBeforeFlip();

protected:
    void nextCheckState() override {}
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
