#pragma once
// Measuring on a drawing: points clicked on the page (points, from its top-left), the length of
// the last segment and of the whole line, the area of the polygon they close, on paper and at
// the drawing's scale. The scale comes from the page's own measure dictionary, a preset ratio,
// or two points calibrated against a length the reader types.
#include "viewer/view_state.h"

#include <optional>
#include <string>
#include <vector>

namespace viewer {

struct DrawingScale {
    double realPerPoint = 25.4 / 72; // real millimetres for a point of paper (1:1)
    std::string label = "1:1";       // what the reader sees it rests on
    bool fromDocument = false;
};

// 1:N: a millimetre of paper stands for N millimetres.
DrawingScale ratioScale(double n);
// Two points a known real length apart (millimetres); nothing for points that coincide.
std::optional<DrawingScale> calibratedScale(Point a, Point b, double realMm);
// The ratios offered: 1:1, 1:20, 1:50, 1:100, 1:200, 1:500, 1:1000.
const std::vector<double>& presetRatios();

struct Measurement {
    double segmentPoints = 0; // the last segment
    double linePoints = 0;    // all segments
    double areaPoints = 0;    // the closed polygon, three points or more (square points)
};
Measurement measure(const std::vector<Point>& points);

// What the status line says: "线段 1250 mm（图上 12.5 mm，1:100）…".
std::string measurementText(const std::vector<Point>& points, const DrawingScale& scale);

// A remembered scale as a word ("1:100", "cal:0.352778"), and back.
std::string scaleWord(const DrawingScale& scale);
std::optional<DrawingScale> scaleOfWord(const std::string& word);

inline constexpr double mmPerPoint = 25.4 / 72;

} // namespace viewer
