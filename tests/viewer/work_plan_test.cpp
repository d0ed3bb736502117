#include "viewer/render_cache.h"
#include "viewer/tile_geometry.h"
#include "viewer/work_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <set>

using namespace viewer;

namespace {

constexpr pdf::PageSize a3Lying{1191, 842};

ViewState viewOf(pdf::PageSize page, FitMode fit = FitMode::Page, double zoom = 1) {
    ViewState view;
    view.page = page;
    view.viewWidth = 1280;
    view.viewHeight = 800;
    view.fit = fit;
    view.zoom = zoom;
    return clampScroll(view);
}

std::vector<JobKind> kindsOf(const std::vector<WorkKey>& jobs) {
    std::vector<JobKind> kinds;
    for (const WorkKey& job : jobs)
        kinds.push_back(job.kind);
    return kinds;
}

// A cache answering for the keys it was given.
struct FakeCache {
    std::map<WorkKey, PageImage> images;
    PageImage operator()(const WorkKey& key) const {
        const auto found = images.find(key);
        return found == images.end() ? nullptr : found->second;
    }
    void add(const WorkKey& key) { images[key] = std::make_shared<const pdf::PixelImage>(); }
};

long areaOf(const std::vector<pdf::PixelArea>& parts) {
    return std::accumulate(parts.begin(), parts.end(), 0L, [](long sum, const pdf::PixelArea& a) {
        return sum + static_cast<long>(a.width) * a.height;
    });
}

} // namespace

// The page shown is read first, alone in the foreground: its size is known as its reading
// begins and the view's pieces are asked for then. Its preview waits behind; its neighbours are
// read and previewed after.
TEST(WorkPlan, APageNotYetReadIsReadFirstThenPreviewedThenItsNeighbours) {
    struct Case {
        int page, pageCount;
        std::vector<int> thumbnails;
        std::vector<int> pagesAsked; // in order, each read then previewed
    };
    for (const Case& c : {Case{1, 5, {}, {1, 2}}, Case{3, 5, {}, {3, 4, 2}}, Case{5, 5, {}, {5, 4}},
                          Case{1, 1, {}, {1}}, Case{2, 9, {8, 9}, {2, 3, 1, 8, 9}}}) {
        SCOPED_TRACE(c.page);
        PlanInput input;
        input.shown = {7, c.page, false};
        input.pageCount = c.pageCount;
        input.view = viewOf({});
        input.thumbnailPages = c.thumbnails;
        const WorkPlan plan = planWork(input);
        EXPECT_EQ(plan.foreground, 1u); // the page shown: read
        std::vector<WorkKey> expected;
        for (int page : c.pagesAsked) {
            expected.push_back({7, page, JobKind::Record});
            expected.push_back({7, page, JobKind::Preview});
        }
        EXPECT_EQ(plan.jobs, expected);
    }
    PlanInput none;
    none.pageCount = 5;
    EXPECT_TRUE(planWork(none).jobs.empty()); // no page shown
}

TEST(WorkPlan, ThePreviewIsWaitedForZoomedInAndDrawnAfterTheViewNearItsSize) {
    for (const double zoom : {0.0, 4.0}) { // 0: fit page
        SCOPED_TRACE(zoom);
        PlanInput input;
        input.shown = {1, 2, true};
        input.pageCount = 2;
        input.view = zoom > 0 ? viewOf(a3Lying, FitMode::None, zoom) : viewOf(a3Lying);
        const WorkPlan plan = planWork(input);
        const std::vector<WorkKey> foreground(
            plan.jobs.begin(), plan.jobs.begin() + static_cast<long>(plan.foreground));
        const auto kinds = kindsOf(foreground);
        ASSERT_GE(kinds.size(), 2u);
        EXPECT_EQ(kinds.front(), JobKind::Record);
        // Zoomed in, the preview stands in first; near its size it is not waited for: drawn
        // beside the view's last piece, it would slow that.
        const auto preview = std::find(kinds.begin(), kinds.end(), JobKind::Preview);
        EXPECT_EQ(preview, zoom > 0 ? kinds.begin() + 1 : kinds.end());
        // Every tile of the page shown covers part of what is seen, at the view's scale.
        const double scale = deviceScaleOf(input.view, 1);
        const auto seen = visibleDeviceArea(input.view, 1);
        for (const WorkKey& job : foreground)
            if (job.kind == JobKind::Tile) {
                EXPECT_EQ(job.scaleKey, scaleKeyOf(scale));
                const auto at = tileArea(job, a3Lying);
                EXPECT_LT(at.x, seen.x + seen.width);
                EXPECT_LT(at.y, seen.y + seen.height);
            }
        // Then the page shown's preview where it was not waited for, and the page sorted; the
        // neighbour, whose size is not known, is read and previewed only; then, zoomed in, the
        // tiles around the view; last, the page shown sorted again for the second worker apart
        // (what a page turned to next needs comes first).
        std::vector<WorkKey> background(plan.jobs.begin() + static_cast<long>(plan.foreground),
                                        plan.jobs.end());
        ASSERT_FALSE(background.empty());
        EXPECT_EQ(background.back(), (WorkKey{1, 2, JobKind::Mirror}));
        background.pop_back();
        if (zoom == 0) {
            ASSERT_FALSE(background.empty());
            EXPECT_EQ(background.front(), (WorkKey{1, 2, JobKind::Preview}));
            background.erase(background.begin());
        }
        ASSERT_GE(background.size(), 3u);
        EXPECT_EQ(std::vector<WorkKey>(background.begin(), background.begin() + 3),
                  (std::vector<WorkKey>{
                      {1, 2, JobKind::Sort}, {1, 1, JobKind::Record}, {1, 1, JobKind::Preview}}));
        EXPECT_EQ(background.size() > 3, zoom > 0);
        for (size_t i = 3; i < background.size(); ++i)
            EXPECT_EQ(std::pair(background[i].page, background[i].kind),
                      std::pair(2, JobKind::Tile));
    }
}

// What the view newly shows is drawn as pieces covering exactly that, none twice; a little missing
// is left to the tiles.
// A page's first view is cut where the page drawn before weighed: its dense upper half in a band
// less high than the rest, the two covering the view exactly.
TEST(WorkPlan, AFirstViewIsCutWhereThePageBeforeWeighed) {
    const ShownPage shown{1, 1, true};
    const ViewState fitted = viewOf(a3Lying);
    const FakeCache cache;
    const auto seen = visibleDeviceArea(fitted, 1);
    const std::vector<viewer::BandCost> topHeavy{{0, 0.5, 16}, {0.5, 1, 8}};
    const auto pieces = newViewPieces(shown, fitted, 1, std::cref(cache), {}, topHeavy);
    ASSERT_EQ(pieces.size(), 2u);
    const auto upper = tileArea(pieces[0], a3Lying), lower = tileArea(pieces[1], a3Lying);
    EXPECT_EQ(std::pair(upper.x, upper.width), std::pair(seen.x, seen.width));
    EXPECT_EQ(std::pair(lower.x, lower.width), std::pair(seen.x, seen.width));
    EXPECT_EQ(upper.y, seen.y);
    EXPECT_EQ(lower.y, upper.y + upper.height);
    EXPECT_EQ(lower.y + lower.height, seen.y + seen.height);
    EXPECT_NEAR(upper.height, seen.height * 0.375, 1);
}

TEST(WorkPlan, PiecesCoverWhatTheViewNewlyShowsExactlyOnce) {
    const ShownPage shown{1, 1, true};
    const ViewState zoomed = viewOf(a3Lying, FitMode::None, 4);
    ViewState scrolled = zoomed;
    scrolled.scrollX += 300; // a strip newly seen
    ViewState nudged = zoomed;
    nudged.scrollX += 20; // a sliver: the tiles come as fast
    ViewState slanted = scrolled;
    slanted.scrollY += 10; // a strip and a sliver along it
    struct Case {
        const char* what;
        ViewState view;
        bool zoomedDrawnBefore; // the pieces of `zoomed` asked for and drawn
        long missing;           // device pixels the new pieces cover, at least
        long sliver;            // and at most this many more
        size_t atLeast, atMost; // pieces
        int perView = piecesPerView;
    };
    const auto seenArea = [](const ViewState& view) {
        const auto seen = visibleDeviceArea(view, 1);
        return static_cast<long>(seen.width) * seen.height;
    };
    for (const Case& c : {
             Case{"a new page at fit", viewOf(a3Lying), false, seenArea(viewOf(a3Lying)), 0, 2, 4},
             Case{"a new zoom", zoomed, false, seenArea(zoomed), 0, 2, 4},
             Case{"a new zoom in one piece", zoomed, false, seenArea(zoomed), 0, 1, 1, 1},
             Case{"the same view again", zoomed, true, 0, 0, 0, 0},
             Case{"scrolled", scrolled, true, 300L * visibleDeviceArea(zoomed, 1).height, 0, 1, 2},
             Case{"nudged", nudged, true, 0, 0, 0, 0},
             // The sliver along the strip is left to the tiles, whichever way the parts fall.
             Case{"scrolled on a slant", slanted, true,
                  300L * (visibleDeviceArea(zoomed, 1).height - 10), 3000, 1, 2},
         }) {
        SCOPED_TRACE(c.what);
        FakeCache cache;
        std::vector<WorkKey> asked;
        if (c.zoomedDrawnBefore)
            for (const WorkKey& piece : newViewPieces(shown, zoomed, 1, std::cref(cache), {})) {
                cache.add(piece);
                asked.push_back(piece);
            }
        const auto pieces = newViewPieces(shown, c.view, 1, std::cref(cache), asked, {}, c.perView);
        EXPECT_GE(pieces.size(), c.atLeast);
        EXPECT_LE(pieces.size(), c.atMost);
        std::vector<pdf::PixelArea> areas;
        for (const WorkKey& piece : pieces)
            areas.push_back(tileArea(piece, a3Lying));
        EXPECT_GE(areaOf(areas), c.missing);
        EXPECT_LE(areaOf(areas), c.missing + c.sliver);
        // Bands across the part they cover, on a sheet lying wide too.
        const auto seen = visibleDeviceArea(c.view, 1);
        if (!c.zoomedDrawnBefore) {
            for (const auto& at : areas)
                EXPECT_EQ(std::pair(at.x, at.width), std::pair(seen.x, seen.width));
        }
        // Inside the view, apart from one another and from what was there: together they
        // cover the view exactly once.
        for (const WorkKey& piece : asked)
            areas.push_back(tileArea(piece, a3Lying));
        long inView = 0; // counted twice where two overlap
        for (const auto& at : areas)
            inView += areaOf({at}) - areaOf(uncoveredParts(at, {seen}));
        EXPECT_EQ(inView + areaOf(uncoveredParts(seen, areas)),
                  static_cast<long>(seen.width) * seen.height);
    }

    // Planned right after the page is read; tiles only where no piece covers the view.
    FakeCache cache;
    PlanInput input;
    input.shown = shown;
    input.pageCount = 1;
    input.view = zoomed;
    input.viewPieces = newViewPieces(shown, zoomed, 1, std::cref(cache), {});
    const WorkPlan plan = planWork(input);
    const std::vector<WorkKey> foreground(plan.jobs.begin(),
                                          plan.jobs.begin() + static_cast<long>(plan.foreground));
    const auto kinds = kindsOf(foreground);
    EXPECT_EQ(std::vector<JobKind>(kinds.begin(), kinds.begin() + 2),
              (std::vector<JobKind>{JobKind::Record, JobKind::Preview}));
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), JobKind::ViewPiece),
              static_cast<long>(input.viewPieces.size()));
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), JobKind::Tile), 0);
    // Around the view, after it, the tiles a scroll by a view's width or height will want,
    // those across the view's edge too.
    const std::set<WorkKey> planned(plan.jobs.begin(), plan.jobs.end());
    for (const auto& [dx, dy] : {std::pair{1.0, 0.0}, {-1.0, 0.0}, {0.0, 1.0}, {0.0, -1.0}}) {
        ViewState next = zoomed;
        next.scrollX += dx * zoomed.viewWidth;
        next.scrollY += dy * zoomed.viewHeight;
        next = clampScroll(next);
        for (const WorkKey& tile :
             tilesCovering(1, 1, deviceScaleOf(next, 1), visibleDeviceArea(next, 1)))
            if (!uncoveredParts(tileArea(tile, a3Lying), {visibleDeviceArea(zoomed, 1)}).empty()) {
                EXPECT_TRUE(planned.count(tile)) << dx << "," << dy;
            }
    }
}

TEST(WorkPlan, APageIsSharpWhenItsTilesOrPiecesCoverTheView) {
    const ShownPage shown{3, 1, true};
    const ViewState view = viewOf(a3Lying, FitMode::None, 2);
    const double scale = deviceScaleOf(view, 1);
    const auto seen = visibleDeviceArea(view, 1);
    const auto tiles = tilesCovering(3, 1, scale, seen);
    FakeCache cache;
    EXPECT_EQ(areaOf(unsharpParts(view, 1, sharpPieces(shown, view, 1, {}, std::cref(cache)))),
              static_cast<long>(seen.width) * seen.height);
    for (size_t i = 1; i < tiles.size(); ++i)
        cache.add(tiles[i]);
    const auto missing = unsharpParts(view, 1, sharpPieces(shown, view, 1, {}, std::cref(cache)));
    const auto first = tileArea(tiles[0], a3Lying);
    // What is missing is the first tile's part of the view.
    EXPECT_EQ(areaOf(missing), areaOf({first}) - areaOf(uncoveredParts(first, {seen})));
    cache.add(tiles[0]);
    EXPECT_TRUE(unsharpParts(view, 1, sharpPieces(shown, view, 1, {}, std::cref(cache))).empty());
    // Tiles of another document or scale are not this view's.
    FakeCache other;
    for (const WorkKey& tile : tilesCovering(2, 1, scale, seen))
        other.add(tile);
    EXPECT_TRUE(sharpPieces(shown, view, 1, {}, std::cref(other)).empty());
}

TEST(TileGeometry, UncoveredPartsAreWhatTheCoversLeave) {
    const pdf::PixelArea area{0, 0, 100, 80};
    struct Case {
        std::vector<pdf::PixelArea> covers;
        long left;
    };
    for (const Case& c :
         {Case{{}, 8000}, Case{{{0, 0, 100, 80}}, 0}, Case{{{-10, -10, 200, 200}}, 0},
          Case{{{0, 0, 50, 40}}, 6000}, Case{{{25, 20, 50, 40}}, 6000},
          Case{{{0, 0, 50, 80}, {40, 0, 60, 80}}, 0}, Case{{{0, 0, 60, 80}, {40, 0, 20, 80}}, 3200},
          Case{{{200, 200, 10, 10}}, 8000}, Case{{{10, 10, 0, 50}}, 8000}}) {
        const auto parts = uncoveredParts(area, c.covers);
        EXPECT_EQ(areaOf(parts), c.left);
        for (const auto& part : parts) { // within the area, clear of every cover
            EXPECT_TRUE(part.x >= 0 && part.y >= 0 && part.x + part.width <= 100 &&
                        part.y + part.height <= 80);
            for (const auto& cover : c.covers)
                EXPECT_TRUE(areaOf(uncoveredParts(part, {cover})) == areaOf({part}) ||
                            cover.width <= 0);
        }
    }
}

TEST(TileGeometry, AWaitingViewIsSplitInStripsAndScatteredTilesJoinWithinTheShare) {
    std::set<std::pair<int, int>> view;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 6; ++column)
            view.insert({column, row});
    // Two workers: the left and the right half, whichever tile each starts from.
    EXPECT_EQ(tileBatch({1, 2}, view, 0, 2), (TileSpan{0, 0, 2, 3}));
    EXPECT_EQ(tileBatch({4, 0}, view, 0, 2), (TileSpan{3, 0, 5, 3}));
    EXPECT_EQ(tileBatch({4, 0}, view, 0, 1), (TileSpan{0, 0, 5, 3}));
    // Not a rectangle: grown about the first tile, no larger than its share.
    const std::set<std::pair<int, int>> scattered{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {5, 5}};
    const TileSpan grown = tileBatch({0, 0}, scattered, 0, 2);
    const int tiles = (grown.right - grown.left + 1) * (grown.bottom - grown.top + 1);
    EXPECT_LE(tiles, 3);
    EXPECT_GE(tiles, 2);
    for (int row = grown.top; row <= grown.bottom; ++row)
        for (int column = grown.left; column <= grown.right; ++column)
            EXPECT_TRUE(scattered.count({column, row}));
    EXPECT_EQ(tileBatch({5, 5}, {{5, 5}}, 3, 2), (TileSpan{5, 5, 5, 5}));
}

// What it drops it hands back, so the renderer lets go of it outside its lock.
TEST(RenderCache, DropsTheLeastRecentlyUsedToStayWithinItsBound) {
    RenderCache cache(100);
    auto key = [](int page) { return WorkKey{1, page, JobKind::Preview}; };
    auto keysOf = [](const RenderCache::Dropped& dropped) {
        std::vector<int> pages;
        for (const auto& entry : dropped)
            pages.push_back(entry.key.page);
        return pages;
    };
    EXPECT_TRUE(cache.store({key(1), 40, nullptr, nullptr}).empty());
    EXPECT_TRUE(cache.store({key(2), 40, nullptr, nullptr}).empty());
    ASSERT_NE(cache.find(key(1)), nullptr); // page 1 used last
    EXPECT_EQ(keysOf(cache.store({key(3), 40, nullptr, nullptr})), std::vector<int>{2});
    EXPECT_TRUE(cache.contains(key(1)));
    EXPECT_FALSE(cache.contains(key(2)));
    EXPECT_TRUE(cache.contains(key(3)));
    EXPECT_EQ(cache.bytes(), 80u);
    // Already there: kept as it was.
    EXPECT_TRUE(cache.store({key(1), 10, nullptr, nullptr}).empty());
    EXPECT_EQ(cache.bytes(), 80u);
    // Larger than the whole cache.
    EXPECT_TRUE(cache.store({key(4), 101, nullptr, nullptr}).empty());
    EXPECT_FALSE(cache.contains(key(4)));
    EXPECT_EQ(cache.bytes(), 80u);
    EXPECT_EQ(keysOf(cache.erase(key(3))), std::vector<int>{3});
    EXPECT_TRUE(cache.erase(key(3)).empty());
    EXPECT_EQ(cache.bytes(), 40u);
    EXPECT_EQ(keysOf(cache.clear()), std::vector<int>{1});
    EXPECT_EQ(cache.bytes(), 0u);
    EXPECT_EQ(cache.find(key(1)), nullptr);
}
