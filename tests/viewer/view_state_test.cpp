#include "fixtures/fixtures.h"
#include "pdf/pdf_library.h"
#include "viewer/page_stack.h"
#include "viewer/place_history.h"
#include "viewer/view_state.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace viewer;

namespace {

ViewState viewOf(pdf::PageSize page, double width = 1280, double height = 800) {
    ViewState view;
    view.page = page;
    view.viewWidth = width;
    view.viewHeight = height;
    view.screenDpi = 96;
    return view;
}

constexpr pdf::PageSize a1Lying{2384, 1684};

} // namespace

TEST(ViewState, ZoomAboutAPointKeepsThatPointUnderIt) {
    struct Case {
        double from, to;
        Point anchor;
    };
    for (const Case& c : {Case{1, 2, {640, 400}}, Case{1, 8, {10, 10}}, Case{2, 1, {1200, 700}},
                          Case{4, 16, {333, 555}}, Case{8, 2, {0, 0}}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        ViewState view = zoomAbout(viewOf(a1Lying), c.from, {640, 400});
        view.scrollX += 123; // somewhere inside the sheet
        view.scrollY += 45;
        view = clampScroll(view);
        const Point before = pagePointAt(view, c.anchor);
        const ViewState zoomed = zoomAbout(view, c.to, c.anchor);
        EXPECT_DOUBLE_EQ(effectiveZoom(zoomed), c.to);
        const Point after = pagePointAt(zoomed, c.anchor);
        EXPECT_NEAR(after.x, before.x, 1e-6);
        EXPECT_NEAR(after.y, before.y, 1e-6);
    }
}

TEST(ViewState, ZoomStaysWithinFitPageAndTheLargestStep) {
    const ViewState view = viewOf(a1Lying);
    EXPECT_DOUBLE_EQ(effectiveZoom(zoomAbout(view, 0.01, {0, 0})), fitPageZoom(view));
    EXPECT_DOUBLE_EQ(effectiveZoom(zoomAbout(view, 1000, {0, 0})), maxZoom);
    EXPECT_GE(maxZoom, 16); // at least 1600 %
    ViewState stepped = zoomAbout(view, 1, {640, 400});
    stepped = stepZoom(stepped, 1, {640, 400});
    EXPECT_DOUBLE_EQ(effectiveZoom(stepped), 1.25);
    stepped = stepZoom(stepZoom(stepped, -1, {640, 400}), -1, {640, 400});
    EXPECT_DOUBLE_EQ(effectiveZoom(stepped), 0.75);
}

TEST(ViewState, FitModesOnPortraitLandscapeAndRotatedPages) {
    struct Case {
        const char* name;
        pdf::PageSize page;
        bool widthBinds; // in fit page, whether the width limits the zoom
    };
    for (const Case& c : {Case{"A4 standing", {595, 842}, false}, Case{"A1 lying", a1Lying, false},
                          Case{"long strip", {3000, 300}, true}}) {
        SCOPED_TRACE(c.name);
        ViewState view = viewOf(c.page);
        const double scale = pixelsPerPoint(view);
        const double usedWidth = c.page.width * scale, usedHeight = c.page.height * scale;
        EXPECT_LE(usedWidth, 1280 - 2 * pageMargin + 1e-6);
        EXPECT_LE(usedHeight, 800 - 2 * pageMargin + 1e-6);
        EXPECT_NEAR(c.widthBinds ? usedWidth : usedHeight,
                    c.widthBinds ? 1280 - 2 * pageMargin : 800 - 2 * pageMargin, 1e-6);
        const Point origin = pageOrigin(view); // centred
        EXPECT_NEAR(origin.x * 2 + usedWidth, 1280, 1e-6);
        EXPECT_NEAR(origin.y * 2 + usedHeight, 800, 1e-6);

        view = withFit(view, FitMode::Width);
        EXPECT_NEAR(c.page.width * pixelsPerPoint(view), 1280 - 2 * pageMargin, 1e-6);
        EXPECT_EQ(zoomText(view), "适合宽度");
        // Resizing refits.
        view = withViewSize(view, 640, 400);
        EXPECT_NEAR(c.page.width * pixelsPerPoint(view), 640 - 2 * pageMargin, 1e-6);
    }
}

// A page turned by its /Rotate entry fits as it is seen, not as it is stored.
TEST(ViewState, RotatedPagesFitAsTheyAreSeen) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/rotated.pdf";
    ASSERT_TRUE(fixtures::writePdfObjects(
        path, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2384 1684] /Rotate 90 >>"}));
    pdf::PdfLibrary pdf;
    ASSERT_TRUE(pdf.loadFromFile(path, ""));
    const auto recorded = pdf.recordPage(1);
    ASSERT_TRUE(recorded);
    EXPECT_NEAR(recorded->size.width, 1684, 1);
    EXPECT_NEAR(recorded->size.height, 2384, 1);
    const ViewState view = viewOf(recorded->size);
    EXPECT_NEAR(recorded->size.height * pixelsPerPoint(view), 800 - 2 * pageMargin, 1e-6);
}

TEST(ViewState, ANewPageOpensInTheFitModeOrAtTheZoomFromItsTopLeft) {
    ViewState view = zoomAbout(viewOf(a1Lying), 4, {640, 400});
    view.scrollX = 5000;
    view.scrollY = 3000;
    const ViewState next = withPage(view, {595, 842});
    EXPECT_DOUBLE_EQ(effectiveZoom(next), 4);
    EXPECT_EQ(next.scrollX, 0);
    EXPECT_EQ(next.scrollY, 0);
    const ViewState fitted = withPage(withFit(view, FitMode::Page), {595, 842});
    EXPECT_EQ(fitted.fit, FitMode::Page);
}

// The next sheet of the same size shows the same corner at the same zoom; another size, or a
// fitted view, starts from the top-left as before.
TEST(ViewState, TurningToASheetOfTheSameSizeKeepsTheOffset) {
    ViewState view = zoomAbout(viewOf(a1Lying), 4, {640, 400});
    view = scrolledTo(view, {1500, 900});
    const Point seen = viewCorner(view);
    struct Case {
        pdf::PageSize next;
        bool keeps;
    };
    for (const Case& c : {Case{a1Lying, true}, Case{{2384.3, 1683.8}, true},
                          Case{{1684, 2384}, false}, Case{{595, 842}, false}}) {
        const ViewState next = turnedTo(view, c.next);
        EXPECT_DOUBLE_EQ(effectiveZoom(next), effectiveZoom(view));
        const Point corner = viewCorner(next);
        if (c.keeps) {
            EXPECT_NEAR(corner.x, seen.x, 1e-6);
            EXPECT_NEAR(corner.y, seen.y, 1e-6);
        } else {
            EXPECT_EQ(next.scrollX, 0) << c.next.width;
            EXPECT_EQ(next.scrollY, 0) << c.next.width;
        }
    }
}

// Zoomed to a rectangle: the rectangle fills the view in one direction and lies within it,
// centred; a rectangle smaller than the largest zoom can show is shown at that zoom.
TEST(ViewState, ZoomToARectangleShowsThatRectangle) {
    for (const Rect box : {Rect{100, 200, 400, 150}, Rect{2000, 1500, 300, 180},
                           Rect{0, 0, 2384, 1684}, Rect{1000, 800, 2, 2}}) {
        const ViewState view = zoomedToArea(viewOf(a1Lying), box);
        EXPECT_EQ(view.fit, FitMode::None);
        const double scale = pixelsPerPoint(view);
        const Point origin = pageOrigin(view);
        const double left = origin.x + box.x * scale, top = origin.y + box.y * scale;
        const double right = left + box.width * scale, bottom = top + box.height * scale;
        if (effectiveZoom(view) < maxZoom) {
            // Within the view, and filling it across or down (the page's edge may hold it back).
            EXPECT_GE(left, -0.5) << box.x;
            EXPECT_GE(top, -0.5) << box.x;
            EXPECT_LE(right, view.viewWidth + 0.5) << box.x;
            EXPECT_LE(bottom, view.viewHeight + 0.5) << box.x;
            EXPECT_GT(
                std::max(box.width * scale / view.viewWidth, box.height * scale / view.viewHeight),
                0.97)
                << box.x;
        } else {
            EXPECT_NEAR((left + right) / 2, view.viewWidth / 2, 1) << box.x;
        }
    }
}

TEST(ZoomText, ParsesEntriesAndTypedNumbers) {
    struct Case {
        const char* text;
        bool valid;
        FitMode fit;
        double zoom;
    };
    for (const Case& c :
         {Case{"适合页面", true, FitMode::Page, 1}, Case{"适合宽度", true, FitMode::Width, 1},
          Case{"200%", true, FitMode::None, 2}, Case{"150", true, FitMode::None, 1.5},
          Case{"３００％", true, FitMode::None, 3}, Case{" 12.5 % ", true, FitMode::None, 0.125},
          Case{"abc", false, FitMode::None, 0}, Case{"0", false, FitMode::None, 0},
          Case{"-50%", false, FitMode::None, 0}, Case{"", false, FitMode::None, 0}}) {
        const auto choice = parseZoomText(c.text);
        ASSERT_EQ(choice.has_value(), c.valid) << c.text;
        if (choice) {
            EXPECT_EQ(choice->fit, c.fit) << c.text;
            EXPECT_DOUBLE_EQ(choice->zoom, c.zoom) << c.text;
        }
    }
    EXPECT_EQ(zoomText(zoomAbout(viewOf(a1Lying), 8, {0, 0})), "800%");
}

// Places from settings, the command line or another start are made ones the document has.
TEST(Place, PagesAndZoomsAreBroughtWithinTheDocument) {
    struct Case {
        Place asked;
        int pageCount;
        Place kept;
    };
    const double nan = std::nan("");
    for (const Case& c :
         {Case{{50, FitMode::Page, 1, {}}, 7, {7, FitMode::Page, 1, {}}},
          Case{{0, FitMode::None, 2, {}}, 7, {1, FitMode::None, 2, {}}},
          Case{{-3, FitMode::Width, 1, {}}, 7, {1, FitMode::Width, 1, {}}},
          Case{{3, FitMode::None, nan, {}}, 7, {3, FitMode::None, 1, {}}},
          Case{{3, FitMode::None, std::numeric_limits<double>::infinity(), {}},
               7,
               {3, FitMode::None, 1, {}}},
          Case{{3, FitMode::None, -2, {}}, 7, {3, FitMode::None, 1, {}}},
          Case{{3, FitMode::None, 1e9, {}}, 7, {3, FitMode::None, maxZoom, {}}},
          Case{{3, FitMode::Page, 1, {}}, 0, {1, FitMode::Page, 1, {}}},
          Case{{2, FitMode::None, 2, {nan, -5}}, 7, {2, FitMode::None, 2, {0, 0}}},
          Case{{2, FitMode::None, 2, {40, 1e12}}, 7, {2, FitMode::None, 2, {40, 1e12}}}}) {
        const Place kept = placeWithin(c.asked, c.pageCount);
        EXPECT_EQ(kept.page, c.kept.page);
        EXPECT_EQ(kept.fit, c.kept.fit);
        EXPECT_EQ(kept.zoom, c.kept.zoom);
        EXPECT_EQ(kept.corner.x, c.kept.corner.x);
        EXPECT_EQ(kept.corner.y, c.kept.corner.y);
    }
    // A corner past the page's end scrolls as far as the view goes, no further.
    ViewState zoomed = viewOf(a1Lying);
    zoomed.fit = FitMode::None;
    zoomed.zoom = 2;
    const ViewState far = scrolledTo(zoomed, {40, 1e12});
    EXPECT_EQ(far.scrollY, clampScroll([&] {
                               ViewState end = zoomed;
                               end.scrollY = 1e18;
                               return end;
                           }())
                               .scrollY);
    EXPECT_NEAR(viewCorner(far).x, 40, 1e-9);
    // Within the page, a corner comes back as it went.
    const Point corner = viewCorner(scrolledTo(zoomed, {123.5, 456.25}));
    EXPECT_NEAR(corner.x, 123.5, 1e-9);
    EXPECT_NEAR(corner.y, 456.25, 1e-9);
    EXPECT_EQ(viewCorner(viewOf(a1Lying)).x, 0); // the whole page in view: its corner
    // A view given a zoom that is no number still shows the page at a size.
    ViewState view = viewOf(a1Lying);
    view.fit = FitMode::None;
    view.zoom = nan;
    EXPECT_TRUE(std::isfinite(pixelsPerPoint(view)));
    EXPECT_GT(pixelsPerPoint(view), 0);
    EXPECT_TRUE(std::isfinite(zoomAbout(view, nan, {0, 0}).zoom));
}

// Pages one under another: a gap between them, each centred across the widest; the page at a
// height (the one below a gap), the pages between two heights; a page's own view at the stack's
// zoom, placed where the stack puts it.
TEST(PageStack, PagesLieOneUnderAnother) {
    const pdf::PageSize a3{1191, 842}, a4{595, 842};
    const PageStack stack({a3, std::nullopt, a4}, a3); // the second not read yet: as assumed
    ASSERT_EQ(stack.pageCount(), 3);
    const double gap = PageStack::gap;
    EXPECT_EQ(stack.size(), (pdf::PageSize{1191, 3 * 842 + 2 * gap}));
    EXPECT_EQ(stack.pageCorner(1), (Point{0, 0}));
    EXPECT_EQ(stack.pageCorner(2), (Point{0, 842 + gap}));
    EXPECT_EQ(stack.pageCorner(3), (Point{(1191 - 595) / 2.0, 2 * (842 + gap)}));
    struct Case {
        double y;
        int page;
    };
    for (const Case& c : {Case{-50, 1}, Case{0, 1}, Case{841, 1}, Case{842 + gap / 2, 2},
                          Case{842 + gap, 2}, Case{2 * 842 + 2 * gap, 3}, Case{1e9, 3}})
        EXPECT_EQ(stack.pageAt(c.y), c.page) << c.y;
    EXPECT_EQ(stack.pagesBetween(800, 900), (std::vector<int>{1, 2}));
    EXPECT_EQ(stack.pagesBetween(900, 1000), (std::vector<int>{2}));
    EXPECT_EQ(stack.pagesBetween(0, 1e9), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(PageStack().pagesBetween(0, 100).empty());

    // The third page's view: the stack's scale, its corner where the stack puts it.
    ViewState whole = viewOf(stack.size());
    whole.fit = FitMode::Width;
    whole.fitPage = a3;
    whole.scrollY = 900;
    const ViewState third = viewOfStackedPage(whole, stack, 3);
    EXPECT_DOUBLE_EQ(pixelsPerPoint(third), pixelsPerPoint(whole));
    const Point stackOrigin = pageOrigin(whole);
    const double scale = pixelsPerPoint(whole);
    EXPECT_DOUBLE_EQ(pageOrigin(third).x, stackOrigin.x + (1191 - 595) / 2.0 * scale);
    EXPECT_DOUBLE_EQ(pageOrigin(third).y, stackOrigin.y + 2 * (842 + gap) * scale);
    // Fit width fits the page asked for, not the stack.
    EXPECT_DOUBLE_EQ(effectiveZoom(whole), fitWidthZoom(viewOf(a3)));
}

// Jumps are remembered, page turns and scrolling are not; back and forward go between the places
// jumped from and to; a new jump after going back drops what lay forward.
TEST(PlaceHistory, BackAndForwardThroughJumps) {
    PlaceHistory history;
    const auto at = [](const char* file, int page, double y = 0) {
        return HistoryPlace{file, {page, FitMode::None, 2, {0, y}}};
    };
    history.moved(at("a.pdf", 1));
    history.moved(at("a.pdf", 2));      // the next page: no jump
    history.moved(at("a.pdf", 2, 300)); // scrolled
    history.moved(at("a.pdf", 15));     // the outline: a jump from page 2, scrolled
    history.moved(at("b.pdf", 3));      // another atlas
    EXPECT_FALSE(history.canGoForward());
    auto back = history.back();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->file, "a.pdf");
    EXPECT_EQ(back->place.page, 15);
    history.moved(at("a.pdf", 15)); // arriving there is no jump
    back = history.back();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->place.page, 2);
    EXPECT_EQ(back->place.corner.y, 300); // where it was on the page
    EXPECT_FALSE(history.back());
    auto forward = history.forward();
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->place.page, 15);
    history.moved(at("a.pdf", 40)); // a new jump: what lay forward goes
    EXPECT_FALSE(history.canGoForward());
    EXPECT_EQ(history.back()->place.page, 15);
}
