#pragma once
// The print and save-image buttons: the page named in the page box on the first printer, and
// the page shown as a 300 DPI JPEG. Each tells its outcome as a status line text.
#include "output/page_image.h"
#include "output/printing.h"

#include <QWidget>

#include <optional>
#include <string>

namespace output {

inline constexpr double imageDpi = 300.0;

// The print button: a warning, then the page box's page on the first printer. The outcome also
// goes to the trace.
std::string printPage(const pdf::PageSource& document, int pageBoxNumber, QWidget* owner);
// Its two halves: the warning (on the window's thread), and the job handed to the print system
// (on any thread; the whole file is sent).
void showPrintWarning(QWidget* owner);
std::string printOnFirstPrinter(const pdf::PageSource& document, int pageBoxNumber);

// The save-image button: asks where to save, then writes the page as a 300 DPI JPEG. Nothing
// when the question was cancelled.
std::optional<std::string> savePageImage(const pdf::PageSource& document, int currentPage);
// Its two halves: the question (on the window's thread; nothing when cancelled), and drawing,
// encoding and writing the page (on any thread).
// The name and folder the question starts from.
struct ImageSuggestion {
    std::string name = "Folivane图片";
    std::string folder; // empty: the desktop
};
std::optional<std::string> askImagePath(const ImageSuggestion& suggestion = {});
std::string savePageImageTo(const pdf::PageSource& document, int page, const std::string& path);

} // namespace output
