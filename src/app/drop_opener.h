#pragma once
// Lets a PDF dropped on the window be opened.
#include <QObject>

#include <functional>
#include <optional>
#include <string>

class QMimeData;
class QWidget;

namespace app {

class DropOpener : public QObject {
public:
    // Owned by `window`; `open` gets the local PDF file dropped.
    DropOpener(QWidget* window, std::function<void(const std::string&)> open);

protected:
    bool eventFilter(QObject*, QEvent* event) override;

private:
    static std::optional<std::string> droppedPdf(const QMimeData* data);
    std::function<void(const std::string&)> open_;
};

} // namespace app
