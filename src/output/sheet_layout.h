#pragma once
// How an area of a page is laid on paper: whole on one sheet (fitted, or at a scale that fits),
// or, where the scale asks for more than a sheet, cut into sheets that overlap, in rows and
// columns, as drawing offices print an A1 sheet on A4 or A3.
#include <optional>
#include <string>
#include <vector>

namespace output {

struct Paper {
    std::string name;
    double widthMm = 0, heightMm = 0; // upright
};
// A4, A3, A2, A1, A0 and Letter.
const std::vector<Paper>& standardPapers();
std::optional<Paper> paperNamed(const std::string& name);

// Fit: the area as large as the paper takes. Factor: the drawing at that scale of its size as
// plotted (1 = 1:1, 0.5 = 50 %).
struct PrintScale {
    bool fit = true;
    double factor = 1;
};

struct AreaPoints { // points, from the page's top-left
    double x = 0, y = 0, width = 0, height = 0;
};

struct SheetPlan {
    bool landscape = false;
    int columns = 0, rows = 0;
    double scale = 1; // paper points per page point
    struct Sheet {
        int row = 0, column = 0;
        AreaPoints area; // of the page, printed on this sheet from its printable corner
    };
    std::vector<Sheet> sheets; // row by row
};

struct SheetOptions {
    std::optional<bool> landscape; // nothing: whichever takes fewer sheets
    double overlapMm = 10;         // shared by neighbouring sheets
    double marginMm = 10;          // kept blank on every side (printers cannot print there)
    bool tile = true;              // false: one sheet, the middle of the area that fits on it
};

// The sheets `area` is printed on; no sheet for an empty area or paper.
SheetPlan planSheets(AreaPoints area, const Paper& paper, PrintScale scale,
                     const SheetOptions& options = {});

inline constexpr double pointsPerMm = 72 / 25.4;

} // namespace output
