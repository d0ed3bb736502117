/*
 * Works out how a rectangle of a PDF page, given in points, is cut onto sheets of paper. For one
 * orientation, planFor derives the printable room, the scale (fitted or fixed), the number of rows
 * and columns, and each sheet's part of the area. planSheets calls it for a fixed orientation, or
 * for both and picks one. standardPapers and paperNamed give the known paper sizes in millimetres,
 * portrait.
 */
#include "output/sheet_layout.h"

#include <algorithm>
#include <cmath>

namespace output {
namespace {

// The paper's printable width and height in points, upright or turned.
std::pair<double, double> printable(const Paper& paper, bool landscape, double marginMm) {
    // A margin is taken from both sides, and negative room is clamped to 0, which planFor treats
    // as "no sheets".
    const double width = (landscape ? paper.heightMm : paper.widthMm) - 2 * marginMm;
    const double height = (landscape ? paper.widthMm : paper.heightMm) - 2 * marginMm;
    return {std::max(width, 0.0) * pointsPerMm, std::max(height, 0.0) * pointsPerMm};
}

// How many sheets of `room` cover `length`, each after the first moving on by `room - overlap`.
int sheetsAlong(double length, double room, double overlap) {
    // Length 1000, room 400 and overlap 100 give step 300 and ceil(600 / 300) + 1 = 3 sheets,
    // covering 0–400, 300–700 and 600–1000. The small tolerances keep rounding from adding a
    // sheet.
    if (length <= room + 1e-6)
        return 1;
    // With room 400 and overlap 300, the step is 200, not 100.
    const double step = std::max(room - overlap, room / 2); // an overlap never halves a sheet
    return static_cast<int>(std::ceil((length - room) / step - 1e-9)) + 1;
}

SheetPlan planFor(AreaPoints area, const Paper& paper, PrintScale scale, bool landscape,
                  const SheetOptions& options) {
    SheetPlan plan;
    plan.landscape = landscape;
    const auto [roomWidth, roomHeight] = printable(paper, landscape, options.marginMm);
    // An empty area or paper with no printable room gives a plan with no sheets.
    if (!(area.width > 0 && area.height > 0 && roomWidth > 0 && roomHeight > 0))
        return plan;
    // A fitted area of 800 × 600 in room of 500 × 700 gets scale min(0.625, 1.167) = 0.625. A
    // fixed factor is floored at 1e-3 so the divisions below stay finite.
    plan.scale = scale.fit ? std::min(roomWidth / area.width, roomHeight / area.height)
                           : std::max(scale.factor, 1e-3);
    const double printedWidth = area.width * plan.scale, printedHeight = area.height * plan.scale;
    const double overlap = options.overlapMm * pointsPerMm;
    if (!options.tile) {
        // Without tiling, the single sheet holds the centred part of the area that fits: area
        // width 1000 at scale 1 with room 500 starts 250 points in.
        const double holdsX = std::min(area.width, roomWidth / plan.scale);
        const double holdsY = std::min(area.height, roomHeight / plan.scale);
        plan.columns = plan.rows = 1;
        plan.sheets.push_back({0,
                               0,
                               {area.x + (area.width - holdsX) / 2,
                                area.y + (area.height - holdsY) / 2, holdsX, holdsY}});
        return plan;
    }
    plan.columns = sheetsAlong(printedWidth, roomWidth, overlap);
    plan.rows = sheetsAlong(printedHeight, roomHeight, overlap);
    // In page points: what a sheet holds and how far the next one moves on.
    const double holdsX = roomWidth / plan.scale, holdsY = roomHeight / plan.scale;
    // These steps use the same room/2 floor as sheetsAlong, so the count of sheets and their
    // positions agree.
    const double stepX = std::max(roomWidth - overlap, roomWidth / 2) / plan.scale;
    const double stepY = std::max(roomHeight - overlap, roomHeight / 2) / plan.scale;
    for (int row = 0; row < plan.rows; ++row)
        for (int column = 0; column < plan.columns; ++column) {
            // The last sheet in each row or column is trimmed to the area's far edge.
            const double x = area.x + column * stepX, y = area.y + row * stepY;
            plan.sheets.push_back({row,
                                   column,
                                   {x, y, std::min(holdsX, area.x + area.width - x),
                                    std::min(holdsY, area.y + area.height - y)}});
        }
    return plan;
}

} // namespace

// Sizes are in millimetres with the shorter side as width.
const std::vector<Paper>& standardPapers() {
    static const std::vector<Paper> papers = {{"A4", 210, 297},  {"A3", 297, 420},
                                              {"A2", 420, 594},  {"A1", 594, 841},
                                              {"A0", 841, 1189}, {"Letter", 215.9, 279.4}};
    return papers;
}

// Names must match exactly, including case.
std::optional<Paper> paperNamed(const std::string& name) {
    for (const Paper& paper : standardPapers())
        if (paper.name == name)
            return paper;
    return std::nullopt;
}

// A fitted plan chooses whichever orientation prints larger, and an unfitted, untiled one chooses
// whichever single sheet holds more of the area. A tiled one chooses whichever needs fewer sheets.
// Every tie goes to upright.
SheetPlan planSheets(AreaPoints area, const Paper& paper, PrintScale scale,
                     const SheetOptions& options) {
    if (options.landscape)
        return planFor(area, paper, scale, *options.landscape, options);
    // Whichever way takes fewer sheets; fitted, whichever prints larger; upright on a tie.
    const SheetPlan upright = planFor(area, paper, scale, false, options);
    const SheetPlan turned = planFor(area, paper, scale, true, options);
    if (scale.fit)
        return turned.scale > upright.scale ? turned : upright;
    if (!options.tile) { // one sheet either way: the one that holds more of the area
        const auto held = [](const SheetPlan& plan) {
            return plan.sheets.empty() ? 0.0
                                       : plan.sheets[0].area.width * plan.sheets[0].area.height;
        };
        return held(turned) > held(upright) + 1e-6 ? turned : upright;
    }
    return turned.sheets.size() < upright.sheets.size() ? turned : upright;
}

} // namespace output
