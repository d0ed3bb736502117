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

enum class PrintOutcome { Sent, NoPrinter, PageNotInDocument, Refused };

struct PrintResult {
    PrintOutcome outcome = PrintOutcome::NoPrinter;
    std::string printer;
    std::string pages;
    std::string reason; // the print system's words when it refused the job
    int job = 0;
};

// Prints the pages `pages` ("3", "2-4", "1,3") of the document on `printer` under the job title.
PrintResult printPages(const pdf::PageSource& document, const std::optional<std::string>& printer,
                       const std::string& pages);

// The status line's text for an outcome.
std::string printStatus(const PrintResult& result);

} // namespace output
