/*
 * Builds print sheets for pages of a PDF file and hands them to CUPS or writes them to a file.
 * placeSheets clips the requested area to the page, asks planSheets how to cut it onto the chosen
 * paper, and turns each planned sheet into a placement in paper points with origin, label and
 * overlap edges. writePrintSheets hands placeSheets to pdf::writeSheets as the per-page layout
 * callback. printSheets checks printer, pages and paper first, then writes the sheets into a
 * temporary folder and submits them; printSheetsToFile writes the same sheets to a target path.
 * parseScale reads the scale text a reader types.
 */
#include "output/print_job.h"

#include "output/cups_options.h"
#include "util/text_fold.h"
#include "util/utf8.h"

#include <cups/cups.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace output {
namespace {

// A folder only this user reads, removed with what is in it when the job has been handed over.
class PrivateFolder {
public:
    // mkdtemp replaces the trailing XXXXXX in place and creates the directory readable only by its
    // owner; if the temp path or mkdtemp fails, path_ stays empty, which callers test for.
    PrivateFolder() {
        std::error_code failed;
        std::string pattern =
            (std::filesystem::temp_directory_path(failed) / "folivane-print-XXXXXX").string();
        if (!failed && mkdtemp(pattern.data()))
            path_ = pattern;
    }
    // The folder and everything in it are removed when the object goes out of scope; errors are
    // ignored so the destructor cannot throw.
    ~PrivateFolder() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The paper's name as the print system knows it.
std::string mediaName(const Paper& paper) {
    // Standard sizes pass through by name, while any other size becomes a custom media name
    // rounded to whole millimetres: 210.4 × 297.6 mm gives "Custom.210x298mm".
    if (paperNamed(paper.name))
        return paper.name;
    return "Custom." + std::to_string(int(std::lround(paper.widthMm))) + "x" +
           std::to_string(int(std::lround(paper.heightMm))) + "mm";
}

} // namespace

// Accepts a standard name, or "WxHmm" with both sides between 10 and 5000 mm. For example,
// "297x210mm" is read as width 297, height 210 and unit "mm", and it is stored with the shorter
// side as widthMm.
std::optional<Paper> choicePaper(const std::string& name) {
    if (auto standard = paperNamed(name))
        return standard;
    double width = 0, height = 0;
    char unit[3] = {};
    if (std::sscanf(name.c_str(), "%lfx%lf%2s", &width, &height, unit) == 3 &&
        std::string(unit) == "mm" && width >= 10 && height >= 10 && width <= 5000 && height <= 5000)
        return Paper{name, std::min(width, height), std::max(width, height)};
    return std::nullopt;
}

// Returns no placements when the paper name cannot be read, so such a page contributes no sheets.
std::vector<pdf::SheetPlacement> placeSheets(int page, pdf::PageSize size,
                                             const PrintChoices& choices,
                                             const std::string& atlasCode) {
    std::vector<pdf::SheetPlacement> placed;
    const auto paper = choicePaper(choices.paper);
    if (!paper)
        return placed;
    AreaPoints area{0, 0, size.width, size.height};
    if (choices.area) { // the part asked for, kept within the page
        const double x0 = std::clamp(choices.area->x, 0.0, size.width);
        const double y0 = std::clamp(choices.area->y, 0.0, size.height);
        // Clamping each far edge to at least its near edge keeps the width and height
        // non-negative: on a 595-point-wide page, x = 500 with width 200 becomes x 500 with width
        // 95.
        const double x1 = std::clamp(choices.area->x + choices.area->width, x0, size.width);
        const double y1 = std::clamp(choices.area->y + choices.area->height, y0, size.height);
        area = {x0, y0, x1 - x0, y1 - y0};
    }
    SheetOptions options;
    options.landscape = choices.landscape;
    options.overlapMm = std::max(choices.overlapMm, 0.0);
    options.tile = choices.tile;
    const SheetPlan plan = planSheets(area, *paper, choices.scale, options);
    // planSheets may choose landscape when choices.landscape is empty, so the paper's sides are
    // swapped according to the plan's decision, not the request.
    const double paperWidth = (plan.landscape ? paper->heightMm : paper->widthMm) * pointsPerMm;
    const double paperHeight = (plan.landscape ? paper->widthMm : paper->heightMm) * pointsPerMm;
    const double margin = options.marginMm * pointsPerMm;
    const bool tiled = plan.sheets.size() > 1;
    const double overlap = options.overlapMm * pointsPerMm;
    for (const SheetPlan::Sheet& sheet : plan.sheets) {
        pdf::SheetPlacement placement;
        placement.paperWidth = paperWidth;
        placement.paperHeight = paperHeight;
        placement.areaX = sheet.area.x;
        placement.areaY = sheet.area.y;
        placement.areaWidth = sheet.area.width;
        placement.areaHeight = sheet.area.height;
        placement.scale = plan.scale;
        // Tiled sheets start at the margin so that neighbouring sheets line up edge to edge after
        // trimming.
        placement.originX = margin;
        placement.originY = margin;
        if (!tiled) { // one sheet: in the middle of the paper
            // With paper 600 points wide and a part 200 points wide printed at scale 2, the origin
            // is (600 - 400) / 2 = 100.
            placement.originX = (paperWidth - sheet.area.width * plan.scale) / 2;
            placement.originY = (paperHeight - sheet.area.height * plan.scale) / 2;
        }
        placement.marks = tiled && choices.marks;
        // Marks and labels appear only when the page is cut into more than one sheet; rows and
        // columns in the label count from 1, and an empty atlas code leaves no leading space.
        if (placement.marks) {
            placement.label = atlasCode + (atlasCode.empty() ? "" : " ") + "第" +
                              std::to_string(page) + "页 第" + std::to_string(sheet.row + 1) +
                              "行第" + std::to_string(sheet.column + 1) + "列";
            // Where the next sheet's part begins, measured from this sheet's far edge.
            if (sheet.column + 1 < plan.columns)
                placement.overlapEdges.insert(placement.overlapEdges.end(), {2, overlap});
            // Only sheets with a next row get this pair, so the last row carries none.
            if (sheet.row + 1 < plan.rows)
                placement.overlapEdges.insert(placement.overlapEdges.end(), {3, overlap});
        }
        placed.push_back(std::move(placement));
    }
    return placed;
}

// The callback captures `choices` and `atlasCode` by reference, so it relies on them outliving the
// pdf::writeSheets call, which they do here.
SheetsMade writePrintSheets(const std::string& file, const std::string& atlasCode,
                            const std::vector<int>& pages, const PrintChoices& choices,
                            const std::string& outputPath,
                            const std::function<bool(int)>& progress) {
    SheetsMade made;
    made.paper = choices.paper;
    made.writing = pdf::writeSheets(
        file, pages,
        [&](int page, pdf::PageSize size) { return placeSheets(page, size, choices, atlasCode); },
        outputPath, progress);
    return made;
}

// Checks run in a fixed order, and the first failure decides the outcome: printer, then pages,
// then paper and temporary folder, then writing, cancellation and submission. The default printer
// is queried only when no printer was named. result.printer is filled before any check, so every
// status line can name it.
PrintResult printSheets(const std::string& file, const std::string& atlasCode,
                        const std::vector<int>& pages, const std::string& pagesText,
                        const PrintChoices& choices, const std::function<bool(int)>& progress) {
    PrintResult result;
    result.pages = pagesText;
    result.paper = choices.paper;
    const std::optional<std::string> printer =
        choices.printer.empty() ? defaultPrinter() : std::optional(choices.printer);
    result.printer = printer.value_or("");
    if (!printer) {
        result.outcome = PrintOutcome::NoPrinter;
        return result;
    }
    if (pages.empty()) {
        result.outcome = PrintOutcome::PageNotInDocument;
        return result;
    }
    const auto paper = choicePaper(choices.paper);
    // The folder, and with it the sheets file, lives until this function returns, which is after
    // submitFile has handed the file to CUPS.
    PrivateFolder folder;
    if (folder.path().empty() || !paper) {
        result.outcome = PrintOutcome::SheetsNotMade;
        // Only one of the two causes is reported; when both fail, the unreadable paper wins.
        result.reason = paper ? "没有可写的临时文件夹" : "纸张无法识别：" + choices.paper;
        return result;
    }
    const std::string sheetsFile = folder.path() + "/sheets.pdf";
    const SheetsMade made = writePrintSheets(file, atlasCode, pages, choices, sheetsFile, progress);
    result.sheets = made.writing.sheets;
    if (made.writing.cancelled) {
        result.outcome = PrintOutcome::Cancelled;
        return result;
    }
    // A write that reports success but produced no sheets is still treated as nothing to print.
    if (!made.writing.ok || made.writing.sheets == 0) {
        result.outcome = PrintOutcome::SheetsNotMade;
        result.reason = made.writing.error;
        return result;
    }
    CupsOptions options;
    // Copies are kept within 1 to 999: 0 becomes 1, and 5000 becomes 999.
    options.add("copies", std::to_string(std::clamp(choices.copies, 1, 999)));
    options.add("media", mediaName(*paper));
    options.add("print-scaling", "none"); // the sheets are made to the paper's size already
    submitFile(result, *printer, sheetsFile, options);
    return result;
}

// Unlike printSheets, no printer is needed and no temporary folder is used: the sheets go straight
// to `target`.
SheetsFile printSheetsToFile(const std::string& file, const std::string& atlasCode,
                             const std::vector<int>& pages, const PrintChoices& choices,
                             const std::string& target, const std::function<bool(int)>& progress) {
    SheetsFile written;
    if (!choicePaper(choices.paper)) {
        written.status = "纸张无法识别：" + choices.paper;
        return written;
    }
    const SheetsMade made = writePrintSheets(file, atlasCode, pages, choices, target, progress);
    written.sheets = made.writing.sheets;
    // ok is set only when the write succeeded and produced at least one sheet, matching the
    // SheetsNotMade test in printSheets.
    written.ok = made.writing.ok && made.writing.sheets > 0;
    if (made.writing.cancelled)
        written.status = "打印已取消，没有写入" + target + "。";
    else if (!written.ok)
        written.status = "打印图纸无法写入" + target +
                         (made.writing.error.empty() ? "。" : "（" + made.writing.error + "）。");
    else
        written.status = "已把" + std::to_string(made.writing.sheets) + "张" + choices.paper +
                         "打印图纸写入" + target;
    return written;
}

std::string codeFromFileName(const std::string& file) {
    // stem() strips only the last extension, so "/maps/a.b.pdf" gives "a.b".
    return std::filesystem::path(file).stem().string();
}

} // namespace output

namespace output {

// Accepts a ratio "drawn:real" or a percentage with an optional % sign, after dropping spaces and
// narrowing full-width characters. "1:2" gives 0.5, and "50%" and "50" both give 0.5. "1:200"
// gives 0.005, which is rejected for being below 0.01.
std::optional<double> parseScale(std::string_view text) {
    // Full-width digits, colon and percent sign from an input method read as the narrow ones.
    std::string narrow;
    for (char32_t c : util::toCodePoints(text))
        if (c != U' ' && c != U'\u3000')
            util::appendUtf8(narrow, util::narrowChar(c));
    const auto whole = [](std::string_view number) -> std::optional<double> {
        double value = 0;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), value);
        if (number.empty() || error != std::errc() || end != number.data() + number.size())
            return std::nullopt;
        return value;
    };
    std::optional<double> factor;
    // Only the first colon splits the text, so "1:2:3" fails because "2:3" is not a whole number.
    // A real side of 0 leaves the factor empty instead of dividing by zero.
    if (const size_t colon = narrow.find(':'); colon != std::string::npos) {
        const auto drawn = whole(std::string_view(narrow).substr(0, colon));
        const auto real = whole(std::string_view(narrow).substr(colon + 1));
        if (drawn && real && *real > 0)
            factor = *drawn / *real;
    } else {
        // Only one trailing % is removed; "50%%" does not parse.
        if (!narrow.empty() && narrow.back() == '%')
            narrow.pop_back();
        if (const auto percent = whole(narrow))
            factor = *percent / 100;
    }
    // Written as a negated range test, so a NaN factor is rejected as well as one outside 0.01 to
    // 16.
    if (!factor || !(*factor >= 0.01 && *factor <= 16)) // 1 % to 1600 %
        return std::nullopt;
    return factor;
}

} // namespace output
