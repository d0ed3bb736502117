#pragma once
// Printing the page named in the page box, and saving the page shown as an image.
#include "viewer/pdf_library.h"

#include <QWidget>

#include <string>

namespace output {

inline constexpr const char* printJobTitle = "Folivane打印任务";
inline constexpr double imageDpi = 300.0;

// The first name in the printer list; "1" when the list names none, "0" when it cannot be read.
std::string firstPrinterName(const std::string& printerList);

// Prints the pages on the printer under the job title; the outcome goes to the trace only.
bool printPages(viewer::PdfLibrary& pdf, const std::string& printer, const std::string& pages);

// The print button: a warning, then the page box's page on the first printer.
void printPage(viewer::PdfLibrary& pdf, int pageBoxNumber, QWidget* owner);

// The save-image button: asks where to save, then writes the page as a 300 DPI JPEG.
void savePageImage(const viewer::PdfLibrary& pdf, int currentPage);

} // namespace output
