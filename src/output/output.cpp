/*
 * Backs the print and save-image buttons. Each button is split into a part that asks the user on
 * the window's thread and a part that does the work and returns a status line. Printing goes to
 * the first printer the print system lists, and the outcome is also written to the trace. Saving
 * asks for a JPEG path and then writes the page at imageDpi.
 */
#include "output/output.h"

#include "ui/common_dialog.h"
#include "ui/modal.h"
#include "util/trace.h"

namespace output {

void showPrintWarning(QWidget* owner) {
    ui::messageBox(
        "这是一个测试功能，如果打印任务出现问题，请转换为图片再打印，或者直接打印PDF文件中的页面。",
        "提示：", owner);
}

std::string printOnFirstPrinter(const pdf::PageSource& document, int pageBoxNumber) {
    const std::vector<std::string> printers = printerNames();
    // With no printers, no printer name is passed, and printPages and printStatus report the
    // outcome.
    const PrintResult result =
        printPages(document, printers.empty() ? std::nullopt : std::optional(printers.front()),
                   std::to_string(pageBoxNumber));
    util::traceMessage(result.outcome == PrintOutcome::Sent ? "The pages were printed successfully"
                                                            : "An error occurred");
    return printStatus(result);
}

std::string printPage(const pdf::PageSource& document, int pageBoxNumber, QWidget* owner) {
    showPrintWarning(owner);
    return printOnFirstPrinter(document, pageBoxNumber);
}

std::optional<std::string> askImagePath(const ImageSuggestion& suggestion) {
    ui::FileDialogRequest request;
    request.title = "请选择图片的保存位置";
    request.initialName = suggestion.name;
    request.filter = "图片文件(*.jpg)|*.jpg";
    request.initialFolder = suggestion.folder.empty() ? ui::desktopFolder() : suggestion.folder;
    request.defaultExtension = ".jpg";
    request.overwritePrompt = true;
    request.pathMustExist = true;
    const std::string path = ui::CommonDialog().chooseSaveFile(request);
    // An empty path from the file dialog means the user cancelled.
    if (path.empty())
        return std::nullopt; // cancelled: nothing is written
    return path;
}

std::string savePageImageTo(const pdf::PageSource& document, int page, const std::string& path) {
    return imageStatus(writePageJpeg(document, page, imageDpi, path), page, path);
}

std::optional<std::string> savePageImage(const pdf::PageSource& document, int currentPage) {
    // Always starts from the default name and the desktop, because no suggestion is passed.
    const auto path = askImagePath();
    if (!path)
        return std::nullopt;
    return savePageImageTo(document, currentPage, *path);
}

} // namespace output
