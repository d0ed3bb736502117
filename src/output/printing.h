#pragma once
// Printing pages of the loaded document through the print system, without a print dialog.
#include "pdf/page_source.h"

#include <optional>
#include <string>
#include <vector>

namespace output {

inline constexpr const char* printJobTitle = "Folivane打印任务";

// The printers the print system knows, in its order; none when there are none.
std::vector<std::string> printerNames();
// The print system's default printer, else its first; nothing when there is none.
std::optional<std::string> defaultPrinter();
// The paper sizes a printer offers, as "A4" where a standard size matches and "210x297mm"
// otherwise; none when it does not say.
std::vector<std::string> printerPapers(const std::string& printer);

enum class PrintOutcome { Sent, NoPrinter, PageNotInDocument, Refused, SheetsNotMade, Cancelled };

struct PrintResult {
    PrintOutcome outcome = PrintOutcome::NoPrinter;
    std::string printer;
    std::string pages;
    std::string reason; // the print system's or the PDF library's words when it failed
    int job = 0;
    int sheets = 0; // sheets of `paper` sent; 0: the document's own pages
    std::string paper;
};

// Prints the pages `pages` ("3", "2-4", "1,3") of the document on `printer` under the job title.
PrintResult printPages(const pdf::PageSource& document, const std::optional<std::string>& printer,
                       const std::string& pages);

// The status line's text for an outcome.
std::string printStatus(const PrintResult& result);

} // namespace output
