/*
 * Talks to CUPS directly: it lists destinations, picks the default printer, reads a printer's
 * media sizes, and prints a document's own pages by page range. Each query fetches the destination
 * list with cupsGetDests and frees it through a unique_ptr with DestinationsDeleter when the
 * function returns. printPages checks the printer and page range before submitFile sends the file.
 * submitFile is also the sending step for print_job's sheets. printStatus turns a PrintResult into
 * the status line's text.
 */
#include "output/printing.h"

#include "output/sheet_layout.h"

#include "output/cups_options.h"

#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

namespace output {
namespace {

// cupsFreeDests needs the count that cupsGetDests returned, so the deleter carries it.
struct DestinationsDeleter {
    int count;
    void operator()(cups_dest_t* dests) const { cupsFreeDests(count, dests); }
};

// Whether every part of a page range ("3", "2-4", "1,3-5") lies within 1..pageCount.
bool pageRangeFits(const std::string& range, int pageCount) {
    if (range.empty())
        return false;
    std::stringstream parts(range);
    std::string part;
    while (std::getline(parts, part, ',')) {
        int first = 0, last = 0;
        char extra = 0;
        const int read = std::sscanf(part.c_str(), "%d-%d%c", &first, &last, &extra);
        if (read == 1 && part.find('-') == std::string::npos)
            last = first;
        else if (read != 2)
            return false;
        if (part.find_first_not_of("0123456789-") != std::string::npos || first < 1 ||
            last < first || last > pageCount)
            return false;
    }
    return true;
}

} // namespace

// Destinations with no name or an empty name are skipped.
std::vector<std::string> printerNames() {
    cups_dest_t* raw = nullptr;
    const int count = cupsGetDests(&raw);
    std::unique_ptr<cups_dest_t, DestinationsDeleter> dests(raw, {count});
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        if (raw[i].name && *raw[i].name)
            names.emplace_back(raw[i].name);
    return names;
}

// The destination flagged as default wins; otherwise the first named destination is used.
std::optional<std::string> defaultPrinter() {
    cups_dest_t* raw = nullptr;
    const int count = cupsGetDests(&raw);
    std::unique_ptr<cups_dest_t, DestinationsDeleter> dests(raw, {count});
    for (int i = 0; i < count; ++i)
        if (raw[i].is_default && raw[i].name && *raw[i].name)
            return std::string(raw[i].name);
    if (count > 0 && raw[0].name && *raw[0].name)
        return std::string(raw[0].name);
    return std::nullopt;
}

// Looks up the destination by name with no instance, asks CUPS for its media list, and names each
// size. When several standard papers lie within 1 mm, the last in standardPapers wins: 21000 ×
// 29700 hundredths gives "A4". Sizes that are listed more than once, for example with different
// margins, appear only once.
std::vector<std::string> printerPapers(const std::string& printer) {
    cups_dest_t* raw = nullptr;
    const int count = cupsGetDests(&raw);
    std::unique_ptr<cups_dest_t, DestinationsDeleter> dests(raw, {count});
    cups_dest_t* dest = cupsGetDest(printer.c_str(), nullptr, count, raw);
    std::vector<std::string> papers;
    if (!dest)
        return papers;
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    // Either lookup failing gives an empty list, which callers read as "the printer does not say".
    if (!info)
        return papers;
    const int sizes = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info, 0);
    for (int i = 0; i < sizes; ++i) {
        cups_size_t size{};
        if (!cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info, i, 0, &size))
            continue;
        // Hundredths of millimetres; named as the standard size they are, to a millimetre.
        const double widthMm = size.width / 100.0, heightMm = size.length / 100.0;
        std::string name;
        for (const Paper& paper : standardPapers())
            if (std::abs(paper.widthMm - widthMm) < 1 && std::abs(paper.heightMm - heightMm) < 1)
                name = paper.name;
        if (name.empty())
            name = std::to_string(int(std::lround(widthMm))) + "x" +
                   std::to_string(int(std::lround(heightMm))) + "mm";
        if (std::find(papers.begin(), papers.end(), name) == papers.end())
            papers.push_back(name);
    }
    cupsFreeDestInfo(info);
    return papers;
}

// Prints the document's own file with a page-ranges option instead of making sheets. An empty
// printer name counts as no printer, and no default is looked up here.
PrintResult printPages(const pdf::PageSource& document, const std::optional<std::string>& printer,
                       const std::string& pages) {
    PrintResult result;
    result.printer = printer.value_or("");
    result.pages = pages;
    if (!printer || printer->empty()) {
        result.outcome = PrintOutcome::NoPrinter;
        return result;
    }
    const std::string file = document.documentPath();
    // A document without a file path cannot be sent, and is reported the same way as a page
    // outside the document.
    if (file.empty() || !pageRangeFits(pages, document.pageCount())) {
        result.outcome = PrintOutcome::PageNotInDocument;
        return result;
    }
    CupsOptions options;
    options.add("page-ranges", pages);
    submitFile(result, *printer, file, options);
    return result;
}

void submitFile(PrintResult& result, const std::string& printer, const std::string& file,
                const CupsOptions& options) {
    // cupsPrintFile returns job id 0 on failure; the reason is then taken from
    // cupsLastErrorString.
    result.job =
        cupsPrintFile(printer.c_str(), file.c_str(), printJobTitle, options.count, options.options);
    if (result.job == 0) {
        result.outcome = PrintOutcome::Refused;
        result.reason = cupsLastErrorString();
    } else {
        result.outcome = PrintOutcome::Sent;
    }
}

// The sheet count and paper are appended only when sheets > 0, which printPages never sets, so
// plain page prints show the printer alone.
std::string printStatus(const PrintResult& result) {
    const std::string page = "第" + result.pages + "页";
    switch (result.outcome) {
    case PrintOutcome::Sent:
        return page + "已发送到打印机：" + result.printer +
               (result.sheets > 0
                    ? "（共" + std::to_string(result.sheets) + "张" + result.paper + "）"
                    : std::string());
    case PrintOutcome::SheetsNotMade:
        return page + "的打印图纸无法生成，没有打印" +
               (result.reason.empty() ? "。" : "（" + result.reason + "）。");
    case PrintOutcome::Cancelled:
        return "打印已取消，" + page + "没有打印。";
    case PrintOutcome::NoPrinter:
        return "未找到打印机，" + page + "没有打印。";
    case PrintOutcome::PageNotInDocument:
        return "当前图集没有" + page + "，没有打印。";
    case PrintOutcome::Refused:
        return "打印机" + result.printer + "拒绝了打印任务，" + page + "没有打印" +
               (result.reason.empty() ? "。" : "（" + result.reason + "）。");
    }
    // Reached only for a value outside the enum's listed outcomes.
    return {};
}

} // namespace output
