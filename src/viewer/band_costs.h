#pragma once
// How long the bands of a page's first view took to draw, and where to cut the next page's first
// view so that its bands take about as long each. A page's first view is drawn from its record
// before anything is known of where its drawing lies; the pages of a document tend to lie out
// alike (a plot's title block and notes in one place, the dense drawing in one part), so the
// page drawn before tells where the next one's drawing weighs.
#include <cstdint>
#include <vector>

namespace viewer {

// A band across a page, drawn: its top and bottom as shares of the page's height, and the
// processor time it took.
struct BandCost {
    double top = 0, bottom = 0;
    double millis = 0;
};

// The cuts that split the part of a page from `top` to `bottom` (shares of its height) into
// `bands` taking about as long each by `costs`: `bands - 1` shares of the page's height, in
// order. Where `costs` say nothing, the drawing counts as spread like the rest; with no costs
// the bands are equal. A cut stays within a quarter of the part's height of where equal bands
// would cut it: another page's drawing may lie elsewhere.
std::vector<double> balancedCuts(const std::vector<BandCost>& costs, double top, double bottom,
                                 int bands);

class BandCosts {
public:
    // A band of `page`'s first view drawn, the whole page's width across.
    void add(std::uint64_t generation, int page, BandCost cost);
    // What to cut `page`'s first view by: the bands of the page of the document measured last
    // before it, or its own where no other page's are known.
    std::vector<BandCost> forPage(std::uint64_t generation, int page) const;

private:
    struct PageCosts {
        int page = 0;
        std::vector<BandCost> bands;
    };
    std::uint64_t generation_ = 0;
    PageCosts last_, beforeLast_;
};

} // namespace viewer
