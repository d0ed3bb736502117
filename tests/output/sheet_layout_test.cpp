/*
 * Table-driven cases check three routines: parsePageRanges turns typed page lists, including
 * full-width digits and Chinese separators, into ordered unique pages or an error; planSheets cuts
 * a drawing area into a grid of overlapping sheets of a named paper at a fixed or fitted scale;
 * and parseScale reads ratio or percent text into a factor. The helper expectCoveredWithOverlap
 * checks any plan's grid: sheets stored row by row, neighbours overlapping by the overlap divided
 * by the scale, and the grid running from the area's origin to its far corner.
 */
#include "output/page_ranges.h"
#include "output/print_job.h"
#include "output/sheet_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace output;

TEST(PageRanges, AsReadersWriteThem) {
    struct Case {
        const char* text;
        std::vector<int> pages;
        const char* errorStart; // nullptr: no error
    };
    for (const Case& c : {
             Case{"3", {3}, nullptr},
             Case{"3,5-8", {3, 5, 6, 7, 8}, nullptr},
             Case{"８－１０", {8, 9, 10}, nullptr}, // full width, from an input method
             Case{"1、 2；4", {1, 2, 4}, nullptr},  // Chinese separators and blanks
             Case{"6-", {6, 7, 8, 9, 10}, nullptr},
             Case{"-2", {1, 2}, nullptr},
             Case{"2,2,1-3,", {2, 1, 3}, nullptr}, // each page once, in the order written
             Case{"", {}, "没有填写要打印的页码"},
             Case{"0", {}, "页码“0”超出了图集的页数（共10页）"},
             Case{"9-11", {}, "页码“9-11”超出了图集的页数（共10页）"},
             Case{"5-3", {}, "页码范围无法识别：“5-3”"},
             Case{"abc", {}, "页码范围无法识别：“abc”"},
         }) {
        // The atlas has 10 pages, which bounds every case: "6-" runs to 10, "-2" starts at 1, and
        // "0" or "9-11" falls outside.
        const PageRanges ranges = parsePageRanges(c.text, 10);
        EXPECT_EQ(ranges.pages, c.pages) << c.text;
        if (c.errorStart)
            EXPECT_EQ(ranges.error.rfind(c.errorStart, 0), 0u) << c.text << ": " << ranges.error;
        else
            EXPECT_EQ(ranges.error, "") << c.text;
    }
}

namespace {

constexpr double mm = pointsPerMm;
// An A1 sheet lying landscape, 841 by 594 mm, in points from the origin.
const AreaPoints a1Lying{0, 0, 841 * mm, 594 * mm};

// Every point of the area is on a sheet, and sheets beside each other share the overlap.
void expectCoveredWithOverlap(const SheetPlan& plan, const AreaPoints& area, double overlap) {
    // The count must equal rows × columns, since the neighbour lookups below index the row-major
    // vector directly.
    ASSERT_EQ(plan.sheets.size(), static_cast<size_t>(plan.rows * plan.columns));
    for (const SheetPlan::Sheet& sheet : plan.sheets) {
        EXPECT_GT(sheet.area.width, 0);
        EXPECT_GT(sheet.area.height, 0);
        if (sheet.column + 1 < plan.columns) {
            const auto& next =
                plan.sheets[static_cast<size_t>(sheet.row * plan.columns + sheet.column + 1)];
            // The overlap is measured on paper, so on the drawing it spans overlap / scale: 10 mm
            // at scale 0.5 covers 20 mm of drawing.
            EXPECT_NEAR(sheet.area.x + sheet.area.width - next.area.x, overlap / plan.scale, 1e-6);
        }
        if (sheet.row + 1 < plan.rows) {
            const auto& below =
                plan.sheets[static_cast<size_t>((sheet.row + 1) * plan.columns + sheet.column)];
            EXPECT_NEAR(sheet.area.y + sheet.area.height - below.area.y, overlap / plan.scale,
                        1e-6);
        }
    }
    // The last sheet is the bottom-right one, so its far edges must reach the area's right and
    // bottom edges.
    const auto& last = plan.sheets.back();
    EXPECT_NEAR(last.area.x + last.area.width, area.x + area.width, 1e-6);
    EXPECT_NEAR(last.area.y + last.area.height, area.y + area.height, 1e-6);
    EXPECT_EQ(plan.sheets.front().area.x, area.x);
    EXPECT_EQ(plan.sheets.front().area.y, area.y);
}

} // namespace

// An A1 drawing at 1:1 cut into A4 or A3 sheets (10 mm margins, 10 mm overlap), whole on A0,
// fitted on one A4 sheet, at 50 % on A3, and a region of it.
TEST(SheetLayout, AnA1SheetOnSmallerPaper) {
    struct Case {
        const char* paper;
        PrintScale scale;
        AreaPoints area;
        size_t sheets;
        int columns, rows;
        bool landscape;
    };
    // The A4 1:1 counts match a 190 × 277 mm printable part: five columns stepping 180 mm reach
    // 4×180+190 = 910 ≥ 841 mm, and three rows stepping 267 mm reach 811 ≥ 594 mm.
    for (const Case& c :
         {Case{"A4", {false, 1}, a1Lying, 15, 5, 3, false},
          Case{"A3", {false, 1}, a1Lying, 8, 4, 2, false},
          Case{"A3", {false, 0.5}, a1Lying, 2, 2, 1, false},
          Case{"A4", {true, 1}, a1Lying, 1, 1, 1, true},
          Case{"A0", {false, 1}, a1Lying, 1, 1, 1, true},
          Case{"A4", {false, 1}, {100 * mm, 50 * mm, 150 * mm, 200 * mm}, 1, 1, 1, false}}) {
        SCOPED_TRACE(std::string(c.paper) + (c.scale.fit ? " fit" : " scaled"));
        const SheetPlan plan = planSheets(c.area, *paperNamed(c.paper), c.scale);
        EXPECT_EQ(plan.sheets.size(), c.sheets);
        EXPECT_EQ(plan.columns, c.columns);
        EXPECT_EQ(plan.rows, c.rows);
        EXPECT_EQ(plan.landscape, c.landscape);
        expectCoveredWithOverlap(plan, c.area, 10 * mm);
        // Fitting uses turned A4 (297 mm wide): for a1Lying, 277/841 ≈ 0.329 and 190/594 ≈ 0.320,
        // so the scale is 0.320.
        if (c.scale.fit) // the whole area on the printable part of the turned sheet
            EXPECT_NEAR(plan.scale,
                        std::min((297 - 20) * mm / c.area.width, (210 - 20) * mm / c.area.height),
                        1e-9);
        else
            EXPECT_EQ(plan.scale, c.scale.factor);
    }
    // An empty area gives no sheets, and B5 is not a paper paperNamed knows.
    EXPECT_TRUE(planSheets({}, *paperNamed("A4"), {}).sheets.empty());
    EXPECT_FALSE(paperNamed("B5"));
}

TEST(PrintScale, AsReadersWriteIt) {
    struct Case {
        const char* text;
        std::optional<double> factor;
    };
    // "a:b" gives a/b and a bare number is a percent; a zero divisor, a missing part, 0% and 2000%
    // all give no factor.
    for (const Case& c :
         {Case{"1:1", 1.0}, Case{"1:2", 0.5}, Case{"2:1", 2.0}, Case{"50%", 0.5}, Case{"50", 0.5},
          Case{"１：５０", 0.02}, Case{"1：2", 0.5}, Case{"75％", 0.75}, Case{"1:0", std::nullopt},
          Case{"3:", std::nullopt}, Case{"0%", std::nullopt}, Case{"2000%", std::nullopt},
          Case{"abc", std::nullopt}, Case{"", std::nullopt}})
        EXPECT_EQ(parseScale(c.text), c.factor) << c.text;
}
