/*
 * Prints from command-line options without a window. The options are first checked into
 * PrintChoices, then the PDF is loaded and the page ranges are parsed against its page count.
 * Finally the sheets are either written to a target file or sent to a printer. The exit code is 2
 * for bad options, a missing file argument or bad ranges, 1 when the document cannot be opened or
 * the print or file write fails, and 0 on success.
 */
#include "app/print_command.h"

#include "output/page_ranges.h"
#include "output/print_job.h"
#include "pdf/pdf_library.h"

#include <charconv>

namespace app {
namespace {

// The whole text must parse as a number within [low, high]: "3" in 1 to 999 gives 3, while "3x",
// "" or "0" give nothing, and NaN fails the range test.
std::optional<double> numberIn(const std::string& text, double low, double high) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() ||
        !(value >= low && value <= high))
        return std::nullopt;
    return value;
}

// The choices the options name; the reason when they name none.
std::optional<output::PrintChoices> choicesOf(const PrintCommand& print, std::string& problem) {
    output::PrintChoices choices;
    choices.printer = print.printer;
    choices.paper = print.paper;
    choices.tile = print.tile;
    if (!output::choicePaper(print.paper)) {
        problem = "纸张无法识别：" + print.paper + "（可用 A4、A3、A2、A1、A0、Letter 或 宽x高mm）";
        return std::nullopt;
    }
    // Fit and scale exclude each other; with neither given, choices.scale keeps its default.
    if (print.fit && !print.scale.empty()) {
        problem = "--fit 和 --scale 只能选一个";
        return std::nullopt;
    }
    if (!print.scale.empty()) {
        const auto factor = output::parseScale(print.scale);
        if (!factor) {
            problem = "比例无法识别：" + print.scale + "（可写 1:1、1:2 或 50%）";
            return std::nullopt;
        }
        choices.scale = {false, *factor};
    }
    const auto overlap = numberIn(print.overlap, 0, 100);
    const auto copies = numberIn(print.copies, 1, 999);
    if (!overlap || !copies) {
        problem = !overlap ? "重叠宽度必须是 0 到 100 毫米：" + print.overlap
                           : "份数必须是 1 到 999：" + print.copies;
        return std::nullopt;
    }
    choices.overlapMm = *overlap;
    // A fractional count such as 2.5 passes the range check and is truncated to 2.
    choices.copies = static_cast<int>(*copies);
    return choices;
}

} // namespace

int runPrintCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
    if (line.file.empty()) {
        err << "Folivane：没有指定要打印的图集文件\n";
        return 2;
    }
    std::string problem;
    const auto choices = choicesOf(line.print, problem);
    if (!choices) {
        err << "Folivane：" << problem << "\n";
        return 2;
    }
    pdf::PdfLibrary document;
    if (!document.loadFromFile(line.file, "")) {
        err << "Folivane：图集文件无法打开：" << line.file << "\n";
        return 1;
    }
    // No page list means every page: a 12-page document gives the range 1-12.
    const std::string pagesText =
        line.print.pages.empty() ? "1-" + std::to_string(document.pageCount()) : line.print.pages;
    const output::PageRanges pages = output::parsePageRanges(pagesText, document.pageCount());
    if (!pages.error.empty()) {
        err << "Folivane：" << pages.error << "\n";
        return 2;
    }
    const std::string code = output::codeFromFileName(line.file);
    // A target writes the sheets to a file instead of a printer, and its status line goes to out
    // or err by success.
    if (!line.print.target.empty()) {
        const output::SheetsFile written =
            output::printSheetsToFile(line.file, code, pages.pages, *choices, line.print.target);
        (written.ok ? out : err) << written.status << "\n";
        return written.ok ? 0 : 1;
    }
    const output::PrintResult result =
        output::printSheets(line.file, code, pages.pages, pagesText, *choices);
    const bool sent = result.outcome == output::PrintOutcome::Sent;
    (sent ? out : err) << output::printStatus(result) << "\n";
    return sent ? 0 : 1;
}

} // namespace app
