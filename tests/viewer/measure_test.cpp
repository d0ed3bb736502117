#include "fixtures/fixtures.h"
#include "pdf/pdf_library.h"
#include "viewer/measure.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace viewer;

namespace {
constexpr double mm = 72 / 25.4; // points in a millimetre of paper
} // namespace

// Lengths of the last segment and of the line, and the area of the closed polygon.
TEST(Measure, SegmentsLinesAndAreas) {
    struct Case {
        std::vector<Point> points;
        Measurement expected;
    };
    const Case cases[] = {
        {{{0, 0}}, {0, 0, 0}},
        {{{0, 0}, {30, 40}}, {50, 50, 0}},
        {{{0, 0}, {100, 0}, {100, 50}}, {50, 150, 2500}},
        {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {100, 300, 10000}},
        {{{0, 100}, {100, 100}, {100, 0}, {0, 0}}, {100, 300, 10000}}, // the other way round
    };
    for (const Case& c : cases) {
        const Measurement m = measure(c.points);
        EXPECT_DOUBLE_EQ(m.segmentPoints, c.expected.segmentPoints) << c.points.size();
        EXPECT_DOUBLE_EQ(m.linePoints, c.expected.linePoints) << c.points.size();
        EXPECT_DOUBLE_EQ(m.areaPoints, c.expected.areaPoints) << c.points.size();
    }
}

// What a measurement says, at a preset ratio and calibrated; scales read back from their words.
TEST(Measure, ScalesAndWhatTheStatusLineSays) {
    const std::vector<Point> tenCm{{0, 0}, {100 * mm, 0}};
    EXPECT_EQ(measurementText(tenCm, ratioScale(100)), "线段 10000 mm（图上 100 mm），比例 1:100");
    const std::vector<Point> square{{0, 0}, {100 * mm, 0}, {100 * mm, 100 * mm}, {0, 100 * mm}};
    EXPECT_EQ(measurementText(square, ratioScale(50)),
              "线段 5000 mm（图上 100 mm）；折线 15000 mm（图上 300 mm）；面积 25.0 m²（图上 "
              "10000 mm²），比例 1:50");
    const auto calibrated = calibratedScale({0, 0}, {100 * mm, 0}, 2500);
    ASSERT_TRUE(calibrated);
    EXPECT_EQ(calibrated->label, "校准 1:25");
    EXPECT_EQ(measurementText(tenCm, *calibrated), "线段 2500 mm（图上 100 mm），比例 校准 1:25");
    EXPECT_FALSE(calibratedScale({5, 5}, {5, 5}, 100));
    EXPECT_FALSE(calibratedScale({0, 0}, {10, 0}, 0));
    for (const DrawingScale& scale : {ratioScale(1), ratioScale(200), *calibrated}) {
        const auto back = scaleOfWord(scaleWord(scale));
        ASSERT_TRUE(back) << scaleWord(scale);
        EXPECT_NEAR(back->realPerPoint, scale.realPerPoint, 1e-9);
        EXPECT_EQ(back->label, scale.label);
    }
    EXPECT_FALSE(scaleOfWord("cal:-3"));
    EXPECT_FALSE(scaleOfWord("1:7"));
}

// A page whose viewport states its scale (1:100, in metres): the area as shown and the real
// millimetres a point stands for; a viewport in an unknown unit and a page without one: none.
TEST(Measure, ThePageSaysItsOwnScale) {
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/measured.pdf";
    ASSERT_TRUE(fixtures::writePdfObjects(
        path,
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] /VP ["
         "<< /Type /Viewport /BBox [100 100 700 500] /Measure << /Type /Measure /Subtype /RL "
         "/R (1:100) /X [<< /Type /NumberFormat /U (m) /C 0.0352778 >>] >> >>"
         "<< /Type /Viewport /BBox [720 100 800 200] /Measure << /Type /Measure /Subtype /RL "
         "/X [<< /U (furlong) /C 1 >>] >> >>] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] >>"}));
    pdf::PdfLibrary document;
    ASSERT_TRUE(document.loadFromFile(path, ""));
    const auto areas = document.measuredAreas(1);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_NEAR(areas[0].x, 100, 0.01);
    EXPECT_NEAR(areas[0].y, 95, 0.01); // from the top: 595 - 500
    EXPECT_NEAR(areas[0].width, 600, 0.01);
    EXPECT_NEAR(areas[0].height, 400, 0.01);
    EXPECT_NEAR(areas[0].realMmPerPoint, 35.2778, 1e-3);
    EXPECT_EQ(areas[0].ratio, "1:100");
    EXPECT_TRUE(document.measuredAreas(2).empty());
    EXPECT_TRUE(document.measuredAreas(3).empty());
}
