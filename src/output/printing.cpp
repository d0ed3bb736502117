#include "output/printing.h"

#include <cups/cups.h>

#include <cstdio>
#include <memory>
#include <sstream>

namespace output {
namespace {

struct DestinationsDeleter {
    int count;
    void operator()(cups_dest_t* dests) const { cupsFreeDests(count, dests); }
};

struct OptionsOwner {
    int count = 0;
    cups_option_t* options = nullptr;
    OptionsOwner() = default;
    OptionsOwner(const OptionsOwner&) = delete;
    OptionsOwner& operator=(const OptionsOwner&) = delete;
    ~OptionsOwner() { cupsFreeOptions(count, options); }
    void add(const char* name, const std::string& value) {
        count = cupsAddOption(name, value.c_str(), count, &options);
    }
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
    if (file.empty() || !pageRangeFits(pages, document.pageCount())) {
        result.outcome = PrintOutcome::PageNotInDocument;
        return result;
    }
    OptionsOwner options;
    options.add("page-ranges", pages);
    result.job = cupsPrintFile(printer->c_str(), file.c_str(), printJobTitle, options.count,
                               options.options);
    if (result.job == 0) {
        result.outcome = PrintOutcome::Refused;
        result.reason = cupsLastErrorString();
    } else {
        result.outcome = PrintOutcome::Sent;
    }
    return result;
}

std::string printStatus(const PrintResult& result) {
    const std::string page = "第" + result.pages + "页";
    switch (result.outcome) {
    case PrintOutcome::Sent:
        return page + "已发送到打印机：" + result.printer;
    case PrintOutcome::NoPrinter:
        return "未找到打印机，" + page + "没有打印。";
    case PrintOutcome::PageNotInDocument:
        return "当前图集没有" + page + "，没有打印。";
    case PrintOutcome::Refused:
        return "打印机" + result.printer + "拒绝了打印任务，" + page + "没有打印" +
               (result.reason.empty() ? "。" : "（" + result.reason + "）。");
    }
    return {};
}

} // namespace output
