#include "output/output.h"

#include "data/regex_object.h"
#include "ui/common_dialog.h"
#include "ui/modal.h"
#include "util/trace.h"

namespace output {

std::string firstPrinterName(const std::string& printerList) {
    data::RegexObject regex;
    if (!regex.run("#引号(.*?)#引号", printerList, false, false, true, true))
        return "0";
    if (regex.matchCount() == 0)
        return "1";
    return regex.groupText(1, 1);
}

bool printPages(viewer::PdfLibrary& pdf, const std::string& printer, const std::string& pages) {
    const int options = pdf.printOptions(1, 1, printJobTitle);
    const bool printed = pdf.printPages(printer, pages, options) != 0;
    util::traceMessage(printed ? "The pages were printed successfully" : "An error occurred");
    return printed;
}

void printPage(viewer::PdfLibrary& pdf, int pageBoxNumber, QWidget* owner) {
    ui::messageBox(
        "这是一个测试功能，如果打印任务出现问题，请转换为图片再打印，或者直接打印PDF文件中的页面。",
        "提示：", owner);
    printPages(pdf, firstPrinterName(pdf.printerNames()), std::to_string(pageBoxNumber));
}

void savePageImage(const viewer::PdfLibrary& pdf, int currentPage) {
    ui::FileDialogRequest request;
    request.title = "请选择图片的保存位置";
    request.initialName = "Folivane图片";
    request.filter = "图片文件(*.jpg)|*.jpg";
    request.initialFolder = ui::desktopFolder();
    request.defaultExtension = ".jpg";
    request.overwritePrompt = true;
    request.pathMustExist = true;
    const std::string path = ui::CommonDialog().chooseSaveFile(request);
    if (path.empty())
        return; // cancelled: nothing is written
    pdf.renderPageToFile(pdf.findPage(currentPage), imageDpi, path);
}

} // namespace output
