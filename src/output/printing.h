#pragma once
// Printing pages of the loaded document through the print system, without a print dialog.
#include "viewer/page_source.h"

#include <optional>
#include <string>

namespace output {

inline constexpr const char* printJobTitle = "Folivane打印任务";

// The printers the print system knows, in its order, each name in double quotes, separated by
// commas; empty text when there are none.
std::string printerNames();

// The name between the first pair of double quotes of a printer list; nothing when the list
// names no printer.
std::optional<std::string> firstPrinterName(const std::string& printerList);

enum class PrintOutcome { Sent, NoPrinter, PageNotInDocument, Refused };

struct PrintResult {
    PrintOutcome outcome = PrintOutcome::NoPrinter;
    std::string printer;
    std::string pages;
    std::string reason; // the print system's words when it refused the job
    int job = 0;
};

// Prints the pages `pages` ("3", "2-4", "1,3") of the document on `printer` under the job title.
PrintResult printPages(const viewer::PageSource& document,
                       const std::optional<std::string>& printer, const std::string& pages);

// The status line's text for an outcome.
std::string printStatus(const PrintResult& result);

} // namespace output
