#include "fixtures/cups_server.h"
#include "fixtures/fixtures.h"
#include "output/page_ranges.h"
#include "output/print_job.h"
#include "pdf/pdf_library.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

using namespace output;

namespace {

constexpr double mm = pointsPerMm;

struct SheetFile {
    int pages = 0;
    std::vector<pdf::PageSize> sizes;
};
SheetFile readSheets(const std::string& path) {
    SheetFile file;
    pdf::PdfLibrary reader;
    if (!reader.loadFromFile(path, ""))
        return file;
    file.pages = reader.pageCount();
    for (int page = 1; page <= file.pages; ++page)
        file.sizes.push_back(reader.pageSize(page).value_or(pdf::PageSize{}));
    return file;
}

bool isPaper(pdf::PageSize size, const char* name) {
    const Paper paper = *paperNamed(name);
    const double w = paper.widthMm * mm, h = paper.heightMm * mm;
    return (std::abs(size.width - w) < 1 && std::abs(size.height - h) < 1) ||
           (std::abs(size.width - h) < 1 && std::abs(size.height - w) < 1);
}

// The characters of a page whose middle lies within a rectangle (points from the top-left).
std::u32string charsWithin(const pdf::PageText& text, double x0, double y0, double x1, double y1) {
    std::u32string found;
    for (const pdf::TextChar& c : text.chars) {
        const double x = (c.x0 + c.x1) / 2, y = (c.y0 + c.y1) / 2;
        if (c.code != U' ' && x > x0 && x < x1 && y > y0 && y < y1)
            found += c.code;
    }
    return found;
}

struct PrintJobs : ::testing::Test {
    static void SetUpTestSuite() {
        folder = std::make_unique<QTemporaryDir>();
        atlas = folder->path().toStdString() + "/16G101-1.pdf";
        dense = folder->path().toStdString() + "/dense.pdf";
        ASSERT_TRUE(fixtures::writeAtlasPdf(atlas, "16G101-1", 6));
        ASSERT_TRUE(fixtures::writeDenseAtlasPdf(dense, 1, 400)); // page 3: an A1 sheet
    }
    static void TearDownTestSuite() { folder.reset(); }
    std::string out(const std::string& name) const {
        return work.path().toStdString() + "/" + name;
    }
    static std::unique_ptr<QTemporaryDir> folder;
    static std::string atlas, dense;
    QTemporaryDir work;
};
std::unique_ptr<QTemporaryDir> PrintJobs::folder;
std::string PrintJobs::atlas, PrintJobs::dense;

} // namespace

// An A1 sheet at 1:1 on A4 and A3: the sheets expected, each of that paper, covering the page with
// the overlap between neighbours, each with its label; the same sheets written to a file.
TEST_F(PrintJobs, AnA1SheetAtFullSizeIsTiledOntoSmallPaper) {
    pdf::PdfLibrary document;
    ASSERT_TRUE(document.loadFromFile(dense, ""));
    const pdf::PageSize a1 = *document.pageSize(3);
    ASSERT_NEAR(std::max(a1.width, a1.height), 841 * mm, 2);
    struct Case {
        const char* paper;
        size_t sheets;
        const char* lastLabel;
    };
    for (const Case& c : {Case{"A4", 15, "16G101-1 第3页 第3行第5列"},
                          Case{"A3", 8, "16G101-1 第3页 第2行第4列"}}) {
        SCOPED_TRACE(c.paper);
        PrintChoices choices;
        choices.paper = c.paper;
        choices.scale = {false, 1.0};
        const auto placed = placeSheets(3, a1, choices, "16G101-1");
        ASSERT_EQ(placed.size(), c.sheets);
        double right = 0, bottom = 0;
        for (const pdf::SheetPlacement& sheet : placed) {
            EXPECT_TRUE(isPaper({sheet.paperWidth, sheet.paperHeight}, c.paper));
            EXPECT_EQ(sheet.scale, 1.0);
            // The part printed stays on the paper's printable area.
            EXPECT_LE(sheet.originX + sheet.areaWidth, sheet.paperWidth - 10 * mm + 1e-6);
            EXPECT_LE(sheet.originY + sheet.areaHeight, sheet.paperHeight - 10 * mm + 1e-6);
            EXPECT_EQ(sheet.label.rfind("16G101-1 第3页 第", 0), 0u) << sheet.label;
            right = std::max(right, sheet.areaX + sheet.areaWidth);
            bottom = std::max(bottom, sheet.areaY + sheet.areaHeight);
            // Every sheet but those of the last column overlaps the next by 10 mm.
            for (const pdf::SheetPlacement& other : placed) {
                if (std::abs(other.areaY - sheet.areaY) < 1e-6 && other.areaX > sheet.areaX &&
                    other.areaX < sheet.areaX + sheet.areaWidth) {
                    EXPECT_NEAR(sheet.areaX + sheet.areaWidth - other.areaX, 10 * mm, 1e-6);
                }
            }
        }
        EXPECT_NEAR(right, a1.width, 1e-6);
        EXPECT_NEAR(bottom, a1.height, 1e-6);
        EXPECT_EQ(placed.back().label, c.lastLabel);

        const SheetsFile written =
            printSheetsToFile(dense, "16G101-1", {3}, choices, out(std::string(c.paper) + ".pdf"));
        ASSERT_TRUE(written.ok) << written.status;
        EXPECT_EQ(written.sheets, static_cast<int>(c.sheets));
        const SheetFile file = readSheets(out(std::string(c.paper) + ".pdf"));
        ASSERT_EQ(file.pages, static_cast<int>(c.sheets));
        for (const pdf::PageSize& size : file.sizes)
            EXPECT_TRUE(isPaper(size, c.paper)) << size.width << " x " << size.height;
        // The label is printed in words a reader finds again.
        pdf::PdfLibrary sheets;
        ASSERT_TRUE(sheets.loadFromFile(out(std::string(c.paper) + ".pdf"), ""));
        std::u32string last;
        for (const pdf::TextChar& ch : sheets.pageText(file.pages).value_or(pdf::PageText{}).chars)
            if (ch.code != U' ') // the reader's spacing is its own guess
                last += ch.code;
        const QString label = QString::fromStdString(c.lastLabel).remove(' ');
        EXPECT_NE(last.find(label.toStdU32String()), std::u32string::npos)
            << QString::fromStdU32String(last.substr(last.size() > 40 ? last.size() - 40 : 0))
                   .toStdString();
    }
}

// A region is printed alone, where it belongs on the sheet: the characters within the printed
// part of the sheet are exactly those of the region, each where the scale puts it.
TEST_F(PrintJobs, ARegionPrintsOnlyTheRegion) {
    pdf::PdfLibrary document;
    ASSERT_TRUE(document.loadFromFile(atlas, ""));
    const auto source = document.pageText(3);
    ASSERT_TRUE(source && !source->chars.empty());
    // The region: around the sheet's title, top-left of the drawing.
    const pdf::TextChar& first = source->chars.front();
    const AreaPoints region{first.x0 - 20, first.y0 - 20, 200, 60};
    const std::u32string inRegion =
        charsWithin(*source, region.x, region.y, region.x + region.width, region.y + region.height);
    ASSERT_FALSE(inRegion.empty());
    ASSERT_LT(inRegion.size(), source->chars.size()); // the page has more than the region

    PrintChoices choices;
    choices.area = region;
    const auto placed = placeSheets(3, *document.pageSize(3), choices, "16G101-1");
    ASSERT_EQ(placed.size(), 1u);
    const pdf::SheetPlacement& sheet = placed[0];
    const SheetsFile written =
        printSheetsToFile(atlas, "16G101-1", {3}, choices, out("region.pdf"));
    ASSERT_TRUE(written.ok) << written.status;
    pdf::PdfLibrary printed;
    ASSERT_TRUE(printed.loadFromFile(out("region.pdf"), ""));
    ASSERT_EQ(printed.pageCount(), 1);
    const auto text = printed.pageText(1);
    ASSERT_TRUE(text);
    const double x0 = sheet.originX, y0 = sheet.originY;
    EXPECT_EQ(charsWithin(*text, x0, y0, x0 + region.width * sheet.scale,
                          y0 + region.height * sheet.scale),
              inRegion);
    EXPECT_GT(sheet.scale, 2); // fitted to A4, the region is enlarged
    // The first character lands where the region's scale and place put it.
    for (const pdf::TextChar& c : text->chars)
        if (c.code == first.code) {
            EXPECT_NEAR(c.x0, x0 + (first.x0 - region.x) * sheet.scale, 2);
            EXPECT_NEAR(c.y0, y0 + (first.y0 - region.y) * sheet.scale, 2);
            break;
        }
}

// Printed through a private print system: a range prints exactly its pages, fitted one sheet per
// page, as the A4 paper asked for; the same job written to a file gives the same sheets.
TEST_F(PrintJobs, ARangeIsPrintedFittedOnePagePerSheet) {
    fixtures::CupsServer cups;
    ASSERT_TRUE(cups.running());
    ASSERT_TRUE(cups.addPrinter("Plotter"));
    pdf::PdfLibrary document;
    ASSERT_TRUE(document.loadFromFile(atlas, ""));
    const PageRanges ranges = parsePageRanges("4,6-7", document.pageCount());
    ASSERT_EQ(ranges.pages, (std::vector<int>{4, 6, 7}));
    PrintChoices choices;
    choices.printer = "Plotter";
    // The printer's own paper sizes, as the dialog offers them: the standard ones by name.
    const std::vector<std::string> papers = printerPapers("Plotter");
    EXPECT_NE(std::find(papers.begin(), papers.end(), "A4"), papers.end());
    EXPECT_NE(std::find(papers.begin(), papers.end(), "Letter"), papers.end());
    EXPECT_TRUE(printerPapers("Nowhere").empty());
    const PrintResult result = printSheets(atlas, "16G101-1", ranges.pages, "4,6-7", choices);
    EXPECT_EQ(printStatus(result), "第4,6-7页已发送到打印机：Plotter（共3张A4）");
    ASSERT_TRUE(cups.waitForJobs());
    const SheetFile sent = readSheets(cups.outputPath("Plotter"));
    ASSERT_EQ(sent.pages, 3);
    for (const pdf::PageSize& size : sent.sizes)
        EXPECT_TRUE(isPaper(size, "A4")) << size.width << " x " << size.height;
    // Which pages: each sheet holds its page's title and no other's.
    pdf::PdfLibrary printed;
    ASSERT_TRUE(printed.loadFromFile(cups.outputPath("Plotter"), ""));
    const std::vector<std::u32string> titles = {U"钢筋锚固与搭接", U"柱配筋构造", U"板配筋构造"};
    for (int sheet = 1; sheet <= 3; ++sheet) {
        std::u32string text;
        for (const pdf::TextChar& c : printed.pageText(sheet).value_or(pdf::PageText{}).chars)
            text += c.code;
        for (size_t t = 0; t < titles.size(); ++t)
            EXPECT_EQ(text.find(titles[t]) != std::u32string::npos, t + 1 == size_t(sheet))
                << "sheet " << sheet << ", title " << t;
    }
    const SheetsFile written =
        printSheetsToFile(atlas, "16G101-1", ranges.pages, choices, out("same.pdf"));
    ASSERT_TRUE(written.ok);
    EXPECT_EQ(readSheets(out("same.pdf")).pages, sent.pages);
}

// Every failure is told, never as success, and nothing reaches a printer or a file.
TEST_F(PrintJobs, FailuresAreTold) {
    fixtures::CupsServer cups;
    ASSERT_TRUE(cups.running());
    ASSERT_TRUE(cups.addPrinter("Closed"));
    ASSERT_TRUE(cups.rejectJobs("Closed"));
    PrintChoices choices;
    choices.printer = "Closed";
    PrintResult refused = printSheets(atlas, "16G101-1", {3}, "3", choices);
    EXPECT_EQ(refused.outcome, PrintOutcome::Refused);
    EXPECT_EQ(printStatus(refused).rfind("打印机Closed拒绝了打印任务，第3页没有打印（", 0), 0u);

    const std::string damaged = out("damaged.pdf");
    std::filesystem::copy_file(atlas, damaged);
    std::filesystem::resize_file(damaged, 300);
    const PrintResult unreadable = printSheets(damaged, "X", {1}, "1", choices);
    EXPECT_EQ(unreadable.outcome, PrintOutcome::SheetsNotMade);
    EXPECT_EQ(printStatus(unreadable).rfind("第1页的打印图纸无法生成，没有打印（", 0), 0u);

    choices.paper = "B7";
    EXPECT_EQ(printSheetsToFile(atlas, "X", {3}, choices, out("b7.pdf")).status,
              "纸张无法识别：B7");
    choices.paper = "A4";
    int cancelledAfter = 0;
    const SheetsFile cancelled =
        printSheetsToFile(atlas, "X", {3, 4, 5}, choices, out("c.pdf"), [&](int done) {
            cancelledAfter = done;
            return false;
        });
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelledAfter, 1);
    for (const char* name : {"b7.pdf", "c.pdf"})
        EXPECT_FALSE(std::filesystem::exists(out(name))) << name;
    EXPECT_TRUE(std::filesystem::is_empty(work.path().toStdString()) ||
                std::filesystem::exists(damaged)); // no partial files left beside
    for (const auto& entry : std::filesystem::directory_iterator(work.path().toStdString()))
        EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << entry.path();
    EXPECT_FALSE(std::filesystem::exists(cups.outputPath("Closed")));
}
