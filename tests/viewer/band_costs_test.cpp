#include "viewer/band_costs.h"

#include <gtest/gtest.h>

#include <vector>

using viewer::balancedCuts;
using viewer::BandCost;
using viewer::BandCosts;

// A part of a page cut where the drawing measured before weighs half each side, within a quarter
// of the part's height of the middle.
TEST(BandCuts, CutWhereTheDrawingWeighsHalfWithinLimits) {
    const std::vector<BandCost> topHeavy{{0, 0.5, 16}, {0.5, 1, 8}};
    struct Case {
        const char* what;
        std::vector<BandCost> costs;
        double top, bottom;
        int bands;
        std::vector<double> cuts;
    };
    for (const Case& c : {
             Case{"nothing known", {}, 0, 1, 2, {0.5}},
             Case{"nothing known, three bands", {}, 0, 1, 3, {1.0 / 3, 2.0 / 3}},
             Case{"one band", topHeavy, 0, 1, 1, {}},
             // The upper half twice as dense: 12 of 24 within the upper 0.375.
             Case{"the top weighs more", topHeavy, 0, 1, 2, {0.375}},
             // Half the weight within the top tenth: the cut no higher than a quarter down.
             Case{"all at the top", {{0, 0.1, 100}, {0.1, 1, 1}}, 0, 1, 2, {0.25}},
             Case{"all at the bottom", {{0, 0.9, 1}, {0.9, 1, 100}}, 0, 1, 2, {0.75}},
             Case{"a part within one band", topHeavy, 0.5, 1, 2, {0.75}},
             // 8 above the middle and 4 below it: 6 each side at 0.25 + 6 / 32.
             Case{"a part across both", topHeavy, 0.25, 0.75, 2, {0.4375}},
             // Where nothing was measured the drawing counts as spread like the rest.
             Case{"measured in part", {{0, 0.5, 16}}, 0, 1, 2, {0.5}},
             Case{"nothing drawn", {{0, 0.5, 0}, {0.5, 1, 0}}, 0, 1, 2, {0.5}},
         }) {
        SCOPED_TRACE(c.what);
        const auto cuts = balancedCuts(c.costs, c.top, c.bottom, c.bands);
        ASSERT_EQ(cuts.size(), c.cuts.size());
        for (size_t i = 0; i < cuts.size(); ++i)
            EXPECT_NEAR(cuts[i], c.cuts[i], 1e-9) << i;
    }
}

// A page's first view is cut by the page of the same document drawn just before it, or by its own
// bands where no other page's are known.
TEST(BandCuts, APageIsCutByThePageDrawnBeforeIt) {
    BandCosts costs;
    EXPECT_TRUE(costs.forPage(1, 3).empty());
    costs.add(1, 3, {0, 0.5, 16});
    costs.add(1, 3, {0.5, 1, 8});
    const std::vector<BandCost> third = costs.forPage(1, 4);
    ASSERT_EQ(third.size(), 2u);
    EXPECT_EQ(costs.forPage(1, 3).size(), 2u); // its own: no other page known
    EXPECT_TRUE(costs.forPage(2, 4).empty());  // another document
    costs.add(1, 4, {0, 1, 30});
    ASSERT_EQ(costs.forPage(1, 4).size(), 2u); // the page before, not its own
    EXPECT_EQ(costs.forPage(1, 4)[0].millis, 16);
    ASSERT_EQ(costs.forPage(1, 5).size(), 1u); // the last page drawn
    EXPECT_EQ(costs.forPage(1, 5)[0].millis, 30);
    // Drawn again and again, a page keeps its latest bands only.
    for (int i = 0; i < 20; ++i)
        costs.add(1, 4, {0, 1, static_cast<double>(i)});
    EXPECT_LE(costs.forPage(1, 5).size(), 8u);
    EXPECT_EQ(costs.forPage(1, 5).back().millis, 19);
    costs.add(2, 1, {0, 1, 5}); // another document: the first one's are forgotten
    EXPECT_TRUE(costs.forPage(1, 5).empty());
    EXPECT_EQ(costs.forPage(2, 2).size(), 1u);
}
