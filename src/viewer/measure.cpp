/*
 * Turns clicked page points into lengths and an area, and turns scales into labels and stored
 * words and back. A DrawingScale carries real millimetres per point of paper, built by ratioScale
 * or calibratedScale. measure sums the geometry in points, and measurementText multiplies those
 * points by the scale and by mmPerPoint to show real and paper sizes side by side. scaleWord and
 * scaleOfWord write a scale as a short word and read it back, checking the preset ratios first.
 */
#include "viewer/measure.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace viewer {
namespace {

std::string number(double value) {
    char text[32];
    // Whole numbers where they are large, a decimal or two where they are small.
    const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : 2;
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "1:100"; a calibrated ratio off a whole number keeps a decimal ("1:37.5").
std::string ratioLabel(double n) {
    char text[32];
    // A ratio within 0.05 of a whole number is printed whole, so 100.02 gives "1:100" and 37.5
    // gives "1:37.5".
    std::snprintf(text, sizeof text, std::abs(n - std::round(n)) < 0.05 ? "1:%.0f" : "1:%.1f", n);
    return text;
}

} // namespace

DrawingScale ratioScale(double n) {
    // A paper millimetre is 1/mmPerPoint points, so N real millimetres per paper millimetre is
    // mmPerPoint*N per point; 1:100 gives about 35.28.
    return {mmPerPoint * n, ratioLabel(n), false};
}

std::optional<DrawingScale> calibratedScale(Point a, Point b, double realMm) {
    const double paper = std::hypot(b.x - a.x, b.y - a.y);
    // The negated comparisons also reject NaN, and a paper distance of 0.01 point or less would
    // give a huge or infinite ratio.
    if (!(paper > 0.01) || !(realMm > 0) || !std::isfinite(realMm))
        return std::nullopt;
    const double perPoint = realMm / paper;
    // For example, 1000 mm typed over 100 mm of paper (283.46 points) gives 3.528 mm per point, a
    // ratio of 10, labelled "1:10".
    return DrawingScale{perPoint, "校准 " + ratioLabel(perPoint / mmPerPoint), false};
}

const std::vector<double>& presetRatios() {
    static const std::vector<double> ratios = {1, 20, 50, 100, 200, 500, 1000};
    return ratios;
}

Measurement measure(const std::vector<Point>& points) {
    Measurement m;
    for (size_t i = 1; i < points.size(); ++i) {
        // This is overwritten on each pass, so it ends as the last segment; with fewer than two
        // points both lengths stay 0.
        m.segmentPoints = std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
        m.linePoints += m.segmentPoints;
    }
    if (points.size() >= 3) { // the shoelace formula over the closed polygon
        double twice = 0;
        // The modulo joins the last point back to the first. For (0,0), (10,0), (10,10), (0,10)
        // the sum is 200, giving 100 square points; the absolute value makes the winding direction
        // irrelevant.
        for (size_t i = 0; i < points.size(); ++i) {
            const Point& p = points[i];
            const Point& q = points[(i + 1) % points.size()];
            twice += p.x * q.y - q.x * p.y;
        }
        m.areaPoints = std::abs(twice) / 2;
    }
    return m;
}

std::string measurementText(const std::vector<Point>& points, const DrawingScale& scale) {
    if (points.size() < 2)
        return "测量：点击下一个点（" + scale.label + "）";
    const Measurement m = measure(points);
    const auto length = [&](double pointsLong) {
        return number(pointsLong * scale.realPerPoint) + " mm（图上 " +
               number(pointsLong * mmPerPoint) + " mm）";
    };
    std::string text = "线段 " + length(m.segmentPoints);
    if (points.size() > 2) {
        text += "；折线 " + length(m.linePoints);
        // Area scales with the square of the length factor.
        const double real = m.areaPoints * scale.realPerPoint * scale.realPerPoint;
        // Real areas of 1e6 mm² or more, a square metre, are shown in m².
        text += "；面积 " + (real >= 1e6 ? number(real / 1e6) + " m²" : number(real) + " mm²") +
                "（图上 " + number(m.areaPoints * mmPerPoint * mmPerPoint) + " mm²）";
    }
    return text + "，比例 " + scale.label;
}

std::string scaleWord(const DrawingScale& scale) {
    char text[48];
    // Seventeen significant digits let scaleOfWord read back the same double.
    std::snprintf(text, sizeof text, "cal:%.17g", scale.realPerPoint);
    // A scale whose label equals a preset's label, and that did not come from the document, is
    // stored as that label; any other scale falls back to the "cal:" word.
    for (double n : presetRatios())
        if (!scale.fromDocument && scale.label == ratioLabel(n))
            return ratioLabel(n);
    return text;
}

std::optional<DrawingScale> scaleOfWord(const std::string& word) {
    for (double n : presetRatios())
        if (word == ratioLabel(n))
            return ratioScale(n);
    // After the four-character prefix, the whole rest must parse as a positive finite number, or
    // nothing is returned.
    if (word.rfind("cal:", 0) == 0) {
        double perPoint = 0;
        const char* begin = word.data() + 4;
        const char* end = word.data() + word.size();
        const auto [at, error] = std::from_chars(begin, end, perPoint);
        if (error == std::errc() && at == end && perPoint > 0 && std::isfinite(perPoint))
            return DrawingScale{perPoint, "校准 " + ratioLabel(perPoint / mmPerPoint), false};
    }
    return std::nullopt;
}

} // namespace viewer
