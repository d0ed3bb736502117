#include "fixtures/fixtures.h"
#include "pdf/pdf_library.h"
#include "viewer/tile_renderer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

struct AtlasFiles : ::testing::Test {
    static void SetUpTestSuite() {
        folder = new QTemporaryDir; // one set of files for the suite
        const std::string dir = folder->path().toStdString();
        ASSERT_TRUE(fixtures::writeAtlasPdf(dir + "/atlas.pdf", "16G101-1", 4));
        std::ifstream in(dir + "/atlas.pdf", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(dir + "/truncated.pdf", std::ios::binary)
            << bytes.substr(0, bytes.size() / 3);
        std::ofstream(dir + "/text.pdf") << "not a pdf at all";
        ASSERT_TRUE(fixtures::writeAtlasPdf(dir + "/locked.pdf", "16G101-1", 4, "secret"));
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    static std::string file(const std::string& name) {
        return folder->path().toStdString() + "/" + name;
    }
    static QTemporaryDir* folder;
};
QTemporaryDir* AtlasFiles::folder = nullptr;

// A generated atlas of drawing sheets of `strokes` strokes each, opened.
struct DenseAtlas {
    DenseAtlas(int sheets, int strokes) {
        const std::string path = dir.path().toStdString() + "/dense.pdf";
        loaded = fixtures::writeDenseAtlasPdf(path, sheets, strokes) && pdf.loadFromFile(path, "");
    }
    QTemporaryDir dir;
    pdf::PdfLibrary pdf;
    bool loaded = false;
};

} // namespace

TEST_F(AtlasFiles, NestedOutlineIsListedInOrderWithItsDepths) {
    pdf::PdfLibrary pdf;
    ASSERT_TRUE(pdf.loadFromFile(file("atlas.pdf"), ""));
    EXPECT_EQ(pdf.pageCount(), 6);
    std::vector<std::tuple<std::string, int, int>> outline;
    for (const pdf::OutlineEntry& entry : pdf.outline())
        outline.emplace_back(entry.title, entry.page, entry.depth);
    const std::vector<std::tuple<std::string, int, int>> expected{{"封面", 1, 0},
                                                                  {"目录", 2, 0},
                                                                  {"一、制图规则", 3, 0},
                                                                  {"1. 一般构造要求", 3, 1},
                                                                  {"2. 钢筋锚固与搭接", 4, 1},
                                                                  {"二、构造详图", 5, 0},
                                                                  {"1. 梁配筋构造", 5, 1},
                                                                  {"节点大样", 5, 2},
                                                                  {"2. 柱配筋构造", 6, 1}};
    EXPECT_EQ(outline, expected);
}

TEST_F(AtlasFiles, PagesOfDifferentSizesRenderAtTheirResolution) {
    pdf::PdfLibrary pdf;
    ASSERT_TRUE(pdf.loadFromFile(file("atlas.pdf"), ""));
    const auto cover = pdf.renderPage(1, 200);
    EXPECT_EQ(cover.width, 1654); // A4 portrait at 200 DPI
    EXPECT_EQ(cover.height, 2339);
    const auto sheet = pdf.renderPage(3, 100);
    EXPECT_EQ(sheet.width, 1654);  // A3 landscape at 100 DPI
    EXPECT_EQ(sheet.height, 1170); // partial pixel rows count
    // Not white all over: the drawing is there, in both bands.
    auto inked = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < sheet.width * 3; ++x)
                if (sheet.pixels[static_cast<size_t>(y) * sheet.stride + x] < 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(0, sheet.height / 2));
    EXPECT_TRUE(inked(sheet.height / 2, sheet.height));
    for (int page : {0, -1, 7, 1000})
        EXPECT_TRUE(pdf.renderPage(page, 200).empty()) << page;
}

TEST_F(AtlasFiles, FilesThatDoNotOpenLeaveThePreviousDocument) {
    for (const char* name : {"missing.pdf", "truncated.pdf", "text.pdf", "locked.pdf"}) {
        SCOPED_TRACE(name);
        pdf::PdfLibrary pdf;
        if (std::string(name) != "truncated.pdf") { // nothing loaded before: none now
            EXPECT_FALSE(pdf.loadFromFile(file(name), "wrong"));
            EXPECT_EQ(pdf.pageCount(), 0);
            EXPECT_EQ(pdf.documentPath(), "");
        }
        ASSERT_TRUE(pdf.loadFromFile(file("atlas.pdf"), ""));
        const int pages = pdf.pageCount();
        const size_t entries = pdf.outline().size();
        const auto generation = pdf.generation();
        const bool opened = pdf.loadFromFile(file(name), "");
        if (std::string(name) == "truncated.pdf" && opened) {
            // MuPDF may repair a cut file; then whatever pages it finds must render or fail
            // cleanly.
            for (int page = 1; page <= pdf.pageCount(); ++page)
                pdf.renderPage(page, 50);
            continue;
        }
        EXPECT_FALSE(opened);
        EXPECT_EQ(pdf.pageCount(), pages);
        EXPECT_EQ(pdf.outline().size(), entries);
        EXPECT_EQ(pdf.generation(), generation); // pages drawn before are still good
        EXPECT_EQ(pdf.documentPath(), file("atlas.pdf"));
        EXPECT_FALSE(pdf.renderPage(1, 50).empty());
    }
    pdf::PdfLibrary pdf;
    EXPECT_TRUE(pdf.loadFromFile(file("locked.pdf"), "secret"));
    EXPECT_EQ(pdf.pageCount(), 6);
}

TEST(BoundedDpi, HugePagesAreDrawnAtALowerResolution) {
    EXPECT_DOUBLE_EQ(pdf::boundedDpi({595, 842}, 200, pdf::PdfLibrary::maxPixels), 200);
    const double dpi = pdf::boundedDpi({14173, 14173}, 200, pdf::PdfLibrary::maxPixels); // 5 m
    EXPECT_LT(dpi, 200);
    EXPECT_LE(14173 * dpi / 72 * 14173 * dpi / 72, pdf::PdfLibrary::maxPixels);
}

TEST(TileGeometry, TilesCoverTheAreaMiddleFirstAndStopAtThePageEdge) {
    constexpr int t = viewer::tileSize;
    const pdf::PageSize page{5.5 * t, 3.25 * t}; // points; drawn at scale 1
    const auto tiles = viewer::tilesCovering(1, 2, 1.0, {t / 2, t * 7 / 8, t + t / 4, t / 2});
    ASSERT_EQ(tiles.size(), 2u * 2u); // columns 0-1, rows 0-1
    EXPECT_EQ(tiles[0].column, 1);    // the tile nearest the area's middle first
    EXPECT_EQ(tiles[0].row, 1);
    for (const auto& tile : tiles) {
        EXPECT_EQ(tile.page, 2);
        EXPECT_EQ(tile.kind, viewer::JobKind::Tile);
    }
    struct Case {
        int column, row;
        int width, height;
    };
    for (const Case& c : {Case{0, 0, t, t}, Case{5, 3, t / 2, t / 4}, Case{6, 0, 0, t}}) {
        const auto area = viewer::tileArea(
            {1, 1, viewer::JobKind::Tile, viewer::scaleKeyOf(1.0), c.column, c.row}, page);
        EXPECT_EQ(area.x, c.column * t);
        EXPECT_EQ(area.y, c.row * t);
        EXPECT_EQ(area.width, c.width) << c.column;
        EXPECT_EQ(area.height, c.height) << c.row;
    }
    EXPECT_TRUE(viewer::tilesCovering(1, 1, 1.0, {0, 0, 0, 10}).empty());
}

// Red, green or blue (0, 1, 2) of a pixel, whichever way the image keeps them.
static int channel(const pdf::PixelImage& image, int x, int y, int colour) {
    const bool rgb = image.format == pdf::PixelFormat::Rgb;
    return image.pixels[y * image.stride + x * image.bytesPerPixel() + (rgb ? colour : 2 - colour)];
}

TEST_F(AtlasFiles, TilesAreDrawnOffTheCallersThreadWithinTheBound) {
    pdf::PdfLibrary pdf;
    ASSERT_TRUE(pdf.loadFromFile(file("atlas.pdf"), ""));
    const auto generation = pdf.generation();
    const size_t bound = 64u << 20;
    viewer::TileRenderer renderer(pdf, bound);
    std::vector<viewer::WorkKey> jobs = {{generation, 3, viewer::JobKind::Record},
                                         {generation, 3, viewer::JobKind::Preview}};
    const double scale = 2.0; // 144 DPI: an A3 sheet is 2382 x 1684 device pixels
    for (const auto& tile : viewer::tilesCovering(generation, 3, scale, {0, 0, 2382, 1684}))
        jobs.push_back(tile);
    renderer.request(jobs);
    renderer.waitIdle();
    const auto size = renderer.recordedSize(generation, 3);
    ASSERT_TRUE(size);
    EXPECT_NEAR(size->width, 1191, 1); // A3 lying
    const auto preview = renderer.cachedImage({generation, 3, viewer::JobKind::Preview});
    ASSERT_TRUE(preview);
    EXPECT_EQ(std::max(preview->width, preview->height), viewer::previewLongestSide);
    EXPECT_LE(renderer.cachedBytes(), bound);
    {
        // A small cache keeps to its bound, dropping the least recently used.
        const size_t small = 3u << 20;
        viewer::TileRenderer bounded(pdf, small);
        bounded.request(jobs);
        bounded.waitIdle();
        EXPECT_GT(bounded.cachedBytes(), 0u);
        EXPECT_LE(bounded.cachedBytes(), small);
    }
    EXPECT_FALSE(renderer.drawingThreads().empty());
    EXPECT_FALSE(renderer.drawingThreads().count(std::this_thread::get_id()));

    // Every tile, whether drawn alone or cut from neighbours drawn together, and a view of any
    // place and size, even one running off the page, match the same area of the page drawn at
    // once.
    const auto middle = viewer::tilesCovering(generation, 3, scale, {1100, 800, 1, 1})[0];
    const viewer::WorkKey view{
        generation, 3, viewer::JobKind::ViewPiece, middle.scaleKey, 1901, 333, 700, 500};
    renderer.request({middle, view});
    renderer.waitIdle();
    const pdf::PixelImage whole = pdf.renderPage(3, 144);
    ASSERT_EQ(whole.width, 2382);
    auto drawn = viewer::tilesCovering(generation, 3, scale, {0, 0, 2382, 1684});
    drawn.push_back(view);
    for (const auto& key : drawn) {
        const auto tile = renderer.cachedImage(key);
        ASSERT_TRUE(tile);
        const auto place = viewer::tileArea(key, *size);
        ASSERT_EQ(tile->width, place.width);
        ASSERT_EQ(tile->height, place.height);
        long differing = 0;
        for (int y = 0; y < tile->height; ++y)
            for (int x = 0; x < tile->width; ++x)
                for (int colour = 0; colour < 3; ++colour)
                    differing += std::abs(channel(*tile, x, y, colour) -
                                          channel(whole, place.x + x, place.y + y, colour)) > 48;
        // Thin lines may be widened.
        EXPECT_LT(differing, tile->width * tile->height * 3 / 100) << key.column << "," << key.row;
    }
}

// What the reader waited for drawn, the work around it waits for the window to show it (the
// window's thread needs a processor for that): till the window says so, or for a frame's time
// when it says nothing.
TEST_F(AtlasFiles, WorkAroundWaitsTillTheWindowShowsWhatWasWaitedFor) {
    pdf::PdfLibrary pdf;
    ASSERT_TRUE(pdf.loadFromFile(file("atlas.pdf"), ""));
    const auto generation = pdf.generation();
    const auto tiles = viewer::tilesCovering(generation, 3, 2.0, {0, 0, 2382, 1684});
    const viewer::WorkKey view{
        generation, 3, viewer::JobKind::ViewPiece, tiles[0].scaleKey, 100, 100, 700, 500};
    std::vector<viewer::WorkKey> jobs{{generation, 3, viewer::JobKind::Record}, view};
    jobs.insert(jobs.end(), tiles.begin(), tiles.end());
    for (const bool windowSays : {true, false}) {
        SCOPED_TRACE(windowSays);
        viewer::TileRenderer renderer(pdf, 256u << 20);
        if (windowSays)
            renderer.setShowWithin(std::chrono::hours(1)); // however slow this machine
        renderer.request(jobs, 2);
        if (windowSays) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!renderer.waitingForWindow() && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            ASSERT_TRUE(renderer.waitingForWindow());
            EXPECT_TRUE(renderer.cachedImage(view));
            for (const auto& tile : tiles)
                EXPECT_FALSE(renderer.cachedImage(tile)) << tile.column << "," << tile.row;
            renderer.foregroundShown();
            EXPECT_FALSE(renderer.waitingForWindow());
        }
        renderer.waitIdle();
        for (const auto& tile : tiles)
            EXPECT_TRUE(renderer.cachedImage(tile)) << tile.column << "," << tile.row;
        if (windowSays) {
            // A new view whose pictures are all drawn already (a page drawn ahead and turned
            // to): the work around waits for the window to show it all the same; the same view
            // asked for again once shown is not held up again.
            const std::vector<viewer::WorkKey> drawnAhead{view,
                                                          {generation, 2, viewer::JobKind::Record}};
            renderer.request(drawnAhead, 1);
            EXPECT_TRUE(renderer.waitingForWindow());
            EXPECT_FALSE(renderer.recordedSize(generation, 2));
            renderer.foregroundShown();
            renderer.request(drawnAhead, 1);
            EXPECT_FALSE(renderer.waitingForWindow());
            renderer.waitIdle();
            EXPECT_TRUE(renderer.recordedSize(generation, 2));
        }
        // Work the reader waits for again is not held up.
        renderer.request({{generation, 4, viewer::JobKind::Record}}, 1);
        renderer.waitIdle();
        EXPECT_TRUE(renderer.recordedSize(generation, 4));
    }
}

// The bands of a page's first view, drawn across the whole page before it is sorted, tell how
// long each took, for the next page's first view to be cut by; a part of the page zoomed into
// does not.
TEST_F(AtlasFiles, AFirstViewsBandsAreTimedForTheNextPage) {
    pdf::PdfLibrary pdf;
    ASSERT_TRUE(pdf.loadFromFile(file("atlas.pdf"), ""));
    const auto generation = pdf.generation();
    const auto size = pdf.pageSize(3);
    ASSERT_TRUE(size);
    const double scale = 1.0;
    const int key = viewer::scaleKeyOf(scale);
    const pdf::PixelArea page = viewer::pageArea(*size, scale);
    const int half = page.height / 2;
    viewer::TileRenderer renderer(pdf, 256u << 20);
    renderer.request(
        {{generation, 3, viewer::JobKind::Record},
         {generation, 3, viewer::JobKind::ViewPiece, key, 0, 0, page.width, half},
         {generation, 3, viewer::JobKind::ViewPiece, key, 0, half, page.width, page.height - half},
         {generation, 4, viewer::JobKind::Record},
         {generation, 4, viewer::JobKind::ViewPiece, key, 10, 0, 100, 100}},
        5);
    renderer.waitIdle();
    auto costs = renderer.firstViewCosts(generation, 5);
    ASSERT_EQ(costs.size(), 2u) << "page 3's bands, not page 4's part";
    std::sort(costs.begin(), costs.end(),
              [](const viewer::BandCost& a, const viewer::BandCost& b) { return a.top < b.top; });
    EXPECT_DOUBLE_EQ(costs[0].top, 0);
    EXPECT_NEAR(costs[0].bottom, 0.5, 0.01);
    EXPECT_DOUBLE_EQ(costs[0].bottom, costs[1].top);
    EXPECT_DOUBLE_EQ(costs[1].bottom, 1);
    EXPECT_GT(costs[0].millis + costs[1].millis, 0);
}

// A page whose record is too large to sort (more than an eighth of the cache) is walked whole for
// every part drawn of it, however long it is kept; one that can be sorted, or is not read yet,
// is not said to be.
TEST_F(AtlasFiles, ARecordTooLargeToSortIsSaidToBeWalkedWhole) {
    pdf::PdfLibrary pdf;
    ASSERT_TRUE(pdf.loadFromFile(file("atlas.pdf"), ""));
    const auto generation = pdf.generation();
    // Read once first: what the page shares with others (its fonts) is kept by the library
    // and counts in the first reading only.
    ASSERT_TRUE(pdf.recordPage(3));
    size_t bytes = 0; // of the page's record as the renderer keeps it
    {
        viewer::TileRenderer renderer(pdf, 256u << 20);
        renderer.request({{generation, 3, viewer::JobKind::Record}});
        renderer.waitIdle();
        const auto recorded = renderer.recordedPage(generation, 3);
        ASSERT_TRUE(recorded);
        bytes = recorded->bytes;
    }
    struct Case {
        const char* what;
        size_t cacheBytes;
        bool read, sorted, walkedWhole;
    };
    for (const Case& c : {
             Case{"a small cache", bytes * 4, true, false, true},
             Case{"a large cache", bytes * 64, true, true, false},
             Case{"not read", bytes * 4, false, false, false},
         }) {
        SCOPED_TRACE(c.what);
        viewer::TileRenderer renderer(pdf, c.cacheBytes);
        EXPECT_FALSE(renderer.walksWholeRecord(generation, 3));
        if (c.read) {
            renderer.request(
                {{generation, 3, viewer::JobKind::Record}, {generation, 3, viewer::JobKind::Sort}});
            renderer.waitIdle();
        }
        const auto kept = renderer.recordedPage(generation, 3);
        EXPECT_EQ(kept != nullptr, c.read);
        EXPECT_EQ(kept && kept->sorted, c.sorted);
        EXPECT_EQ(renderer.walksWholeRecord(generation, 3), c.walkedWhole);
    }
}

// Work for a page nobody looks at any more is dropped when another page is asked for.
TEST_F(AtlasFiles, TurningThePageDropsStaleWork) {
    pdf::PdfLibrary pdf;
    ASSERT_TRUE(pdf.loadFromFile(file("atlas.pdf"), ""));
    const auto generation = pdf.generation();
    viewer::TileRenderer renderer(pdf, 256u << 20);
    const double scale = 8.0; // many tiles
    auto pageJobs = [&](int page) {
        std::vector<viewer::WorkKey> jobs = {{generation, page, viewer::JobKind::Record}};
        for (const auto& tile : viewer::tilesCovering(generation, page, scale, {0, 0, 9528, 6736}))
            jobs.push_back(tile);
        return jobs;
    };
    const auto third = pageJobs(3);
    renderer.request(third);
    renderer.request(pageJobs(4));
    renderer.waitIdle();
    int drawnOfThird = 0;
    for (const auto& job : third)
        drawnOfThird += job.kind == viewer::JobKind::Tile && renderer.cachedImage(job) != nullptr;
    EXPECT_LE(drawnOfThird, 4); // at most what the workers had under way
    EXPECT_TRUE(renderer.cachedImage(pageJobs(4).back()));
}

// A page slow to read is glimpsed, from what was read so far, by a worker waiting for it while
// the reader waits for that page; a page read ahead for later is not.
TEST(Glimpses, APageTheReaderWaitsForIsGlimpsedWhileItIsRead) {
    DenseAtlas atlas(1, 80000);
    ASSERT_TRUE(atlas.loaded);
    pdf::PdfLibrary& pdf = atlas.pdf;
    const auto generation = pdf.generation();
    // The glimpse is taken a quarter into the reading as timed here, whatever this machine's
    // speed: some of the page has been read by then, not all of it.
    const auto readStarted = std::chrono::steady_clock::now();
    ASSERT_TRUE(pdf.recordPage(3));
    const auto glimpseAfter = (std::chrono::steady_clock::now() - readStarted) / 4;
    auto inked = [](const pdf::PixelImage& image) {
        long count = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                count += channel(image, x, y, 0) < 128;
        return count;
    };
    struct Case {
        size_t foreground;
        bool glimpsed;
    };
    for (const Case& c : {Case{2, true}, Case{0, false}}) {
        std::mutex seen;
        viewer::PageImage glimpse; // the preview takes its place once drawn: caught as it comes
        viewer::TileRenderer renderer(pdf, 256u << 20); // its workers stop before the two above
        renderer.setGlimpseAfter(glimpseAfter);
        renderer.setOnReady([&] {
            std::lock_guard lock(seen);
            if (!glimpse)
                glimpse = renderer.cachedImage({generation, 3, viewer::JobKind::Glimpse});
        });
        renderer.request(
            {{generation, 3, viewer::JobKind::Record}, {generation, 3, viewer::JobKind::Preview}},
            c.foreground);
        renderer.waitIdle();
        const auto preview = renderer.cachedImage({generation, 3, viewer::JobKind::Preview});
        ASSERT_TRUE(preview);
        EXPECT_FALSE(renderer.cachedImage({generation, 3, viewer::JobKind::Glimpse}));
        std::lock_guard lock(seen);
        ASSERT_EQ(glimpse != nullptr, c.glimpsed) << c.foreground;
        if (!glimpse)
            continue;
        EXPECT_EQ(glimpse->width, preview->width);
        EXPECT_EQ(glimpse->height, preview->height);
        EXPECT_GT(inked(*glimpse), 0);
        EXPECT_LT(inked(*glimpse), inked(*preview)); // part of the page only
    }
}

// How long a page takes to read is its reading's own time: a page read while the document was
// busy elsewhere (a print reading a heavy sheet) does not make the document's pages look slow, and
// the next page is not glimpsed and read twice for it.
TEST(Glimpses, APageThatWaitedForTheDocumentStillCountsAsQuickToRead) {
    DenseAtlas atlas(1, 80000);
    ASSERT_TRUE(atlas.loaded);
    pdf::PdfLibrary& pdf = atlas.pdf;
    const auto generation = pdf.generation();
    viewer::TileRenderer renderer(pdf, 256u << 20);
    renderer.request({{generation, 1, viewer::JobKind::Record}}, 1);
    renderer.waitIdle();
    ASSERT_TRUE(renderer.readsQuickly(generation)); // the cover, read alone
    // The dense sheet read on another thread holds the document from before the cover's
    // second reading begins (its size is heard inside the reading) till it is read whole.
    renderer.clear();
    std::promise<void> holding;
    std::thread busy([&] {
        bool told = false;
        pdf.recordPage(3, nullptr, [&](pdf::PageSize) {
            if (!std::exchange(told, true))
                holding.set_value();
        });
    });
    holding.get_future().wait();
    const auto asked = std::chrono::steady_clock::now();
    renderer.request({{generation, 1, viewer::JobKind::Record}}, 1);
    renderer.waitIdle();
    busy.join();
    const auto held = std::chrono::steady_clock::now() - asked;
    EXPECT_TRUE(renderer.recordedSize(generation, 1));
    EXPECT_TRUE(renderer.readsQuickly(generation));
    if (held < std::chrono::milliseconds(40)) // 0.2 s here
        GTEST_SKIP() << "the dense sheet read too quickly on this machine to hold the cover's "
                        "reading up longer than a quick reading takes";
}

// A page's size is heard as its reading begins, before anything of it is kept: the window plans
// the view's pieces while the page is read.
TEST(Glimpses, APagesSizeIsKnownBeforeItsReadingEnds) {
    DenseAtlas atlas(1, 80000);
    ASSERT_TRUE(atlas.loaded);
    const auto generation = atlas.pdf.generation();
    viewer::TileRenderer renderer(atlas.pdf, 256u << 20);
    renderer.setGlimpseAfter(std::chrono::hours(1));
    std::mutex seen;
    std::optional<pdf::PageSize> firstHeard;
    size_t keptWhenHeard = SIZE_MAX;
    renderer.setOnReady([&] {
        std::lock_guard lock(seen);
        if (keptWhenHeard == SIZE_MAX) {
            firstHeard = renderer.recordedSize(generation, 3);
            keptWhenHeard = renderer.cachedBytes();
        }
    });
    renderer.request({{generation, 3, viewer::JobKind::Record}}, 1);
    renderer.waitIdle();
    std::lock_guard lock(seen);
    ASSERT_TRUE(firstHeard);
    EXPECT_EQ(keptWhenHeard, 0u);
    const auto read = renderer.recordedSize(generation, 3);
    ASSERT_TRUE(read);
    EXPECT_EQ(firstHeard->width, read->width);
    EXPECT_EQ(firstHeard->height, read->height);
    EXPECT_GT(renderer.cachedBytes(), 0u);
}

// A page being read that no work asks for any more (the reader turned past it) stops being read;
// a page still asked for, if only ahead, is read to the end.
TEST(Reading, APageNobodyAsksForStopsBeingRead) {
    DenseAtlas atlas(2, 200000);
    ASSERT_TRUE(atlas.loaded);
    pdf::PdfLibrary& pdf = atlas.pdf;
    const auto generation = pdf.generation();
    const viewer::WorkKey third{generation, 3, viewer::JobKind::Record};
    const viewer::WorkKey fourth{generation, 4, viewer::JobKind::Record};
    struct Case {
        bool stillAsked;
    };
    for (const Case& c : {Case{false}, Case{true}}) {
        viewer::TileRenderer renderer(pdf, 256u << 20, 1);
        renderer.request({third});
        while (renderer.recordingsStarted() == 0) // the reading is under way
            std::this_thread::yield();
        renderer.request(c.stillAsked ? std::vector{fourth, third} : std::vector{fourth});
        renderer.waitIdle();
        EXPECT_EQ(renderer.recordedSize(generation, 3).has_value(), c.stillAsked);
        EXPECT_TRUE(renderer.recordedSize(generation, 4));
    }
}

TEST_F(AtlasFiles, PagesTheDocumentDoesNotHaveGiveNothing) {
    pdf::PdfLibrary pdf;
    ASSERT_TRUE(pdf.loadFromFile(file("atlas.pdf"), ""));
    viewer::TileRenderer renderer(pdf, 64u << 20);
    const auto generation = pdf.generation();
    renderer.request(
        {{generation, 9, viewer::JobKind::Preview}, {generation, 0, viewer::JobKind::Preview}});
    renderer.waitIdle();
    EXPECT_FALSE(renderer.recordedSize(generation, 9));
    EXPECT_FALSE(renderer.cachedImage({generation, 9, viewer::JobKind::Preview}));
    EXPECT_EQ(renderer.cachedBytes(), 0u);
}

TEST(HostilePdfs, OpenOrNotButNeverCrash) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    ASSERT_EQ(std::system(("/usr/bin/python3 '" FOLIVANE_SOURCE_DIR
                           "/tests/fixtures/make_hostile_pdfs.py' '" +
                           folder + "'")
                              .c_str()),
              0);
    // Over 300 characters, with blanks, quotes and Chinese.
    const std::string longFolder = folder + "/" + std::string(120, 'a') + " 图集 O'Brien";
    const std::string longName = longFolder + "/" + std::string(150, 'b') + " \"引号\".pdf";
    ASSERT_GT(longName.size(), 300u);
    std::filesystem::create_directories(longFolder);
    ASSERT_TRUE(fixtures::writeAtlasPdf(folder + "/plain.pdf", "16G101-1", 1));
    std::filesystem::rename(folder + "/plain.pdf", longName);
    struct Case {
        std::string file;
        int pages;         // after loading
        bool pageOneDraws; // at 200 DPI
    };
    for (const Case& c : {Case{"no-pages.pdf", 0, false}, Case{"five-metres.pdf", 1, true},
                          Case{"javascript.pdf", 1, true},
                          Case{"zero-size.pdf", 1, true} /* given a default size */,
                          Case{"negative-count.pdf", 0, false}, Case{longName, 3, true}}) {
        SCOPED_TRACE(c.file);
        pdf::PdfLibrary pdf;
        // A file without a readable page is a damaged atlas: not opened.
        EXPECT_EQ(pdf.loadFromFile(c.file.front() == '/' ? c.file : folder + "/" + c.file, ""),
                  c.pages > 0);
        EXPECT_EQ(pdf.pageCount(), c.pages);
        const auto image = pdf.renderPage(1, 200);
        EXPECT_EQ(!image.empty(), c.pageOneDraws);
        EXPECT_LE(static_cast<std::int64_t>(image.width) * image.height,
                  pdf::PdfLibrary::maxPixels);
    }
}

// A FIFO, a device or a folder named like an atlas is refused at once: none can block or loop.
TEST_F(AtlasFiles, OnlyRegularFilesAreOpened) {
    const std::string fifo = file("pipe.pdf"), folderNamedPdf = file("folder.pdf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folderNamedPdf);
    pdf::PdfLibrary pdf;
    ASSERT_TRUE(pdf.loadFromFile(file("atlas.pdf"), ""));
    const auto generation = pdf.generation();
    for (const std::string& path : {fifo, std::string("/dev/zero"), folderNamedPdf}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(pdf::isRegularFile(path));
        EXPECT_FALSE(pdf.loadFromFile(path, ""));
        EXPECT_EQ(pdf.generation(), generation);
        EXPECT_EQ(pdf.documentPath(), file("atlas.pdf"));
    }
    std::filesystem::remove(fifo);
    std::filesystem::remove(folderNamedPdf);
}

// Forgetting everything stops a page being read without waiting for it, and nothing it read is
// kept; forgetting the pictures keeps the pages read, which are drawn again without reading.
TEST(Reading, ForgettingStopsReadingAndPicturesAloneKeepThePages) {
    DenseAtlas atlas(1, 200000);
    ASSERT_TRUE(atlas.loaded);
    pdf::PdfLibrary& pdf = atlas.pdf;
    const auto generation = pdf.generation();
    const std::vector<viewer::WorkKey> jobs{{generation, 3, viewer::JobKind::Record},
                                            {generation, 3, viewer::JobKind::Preview}};
    {
        viewer::TileRenderer renderer(pdf, 256u << 20, 1);
        renderer.request(jobs, 0);
        while (renderer.recordingsStarted() == 0)
            std::this_thread::yield();
        renderer.clear();
        renderer.waitIdle();
        EXPECT_FALSE(renderer.recordedSize(generation, 3));
        EXPECT_FALSE(renderer.cachedImage(jobs[1]));
    }
    viewer::TileRenderer renderer(pdf, 256u << 20);
    renderer.request(jobs, 0);
    renderer.waitIdle();
    ASSERT_TRUE(renderer.cachedImage(jobs[1]));
    renderer.dropPictures();
    EXPECT_FALSE(renderer.cachedImage(jobs[1]));
    EXPECT_TRUE(renderer.recordedSize(generation, 3));
    renderer.request(jobs, 0);
    renderer.waitIdle();
    EXPECT_TRUE(renderer.cachedImage(jobs[1]));
    EXPECT_EQ(renderer.recordingsStarted(), 1u); // drawn again from the page read
}

// A page whose reading takes more than the whole cache is still drawn, and read once.
TEST(Reading, APageLargerThanTheCacheIsDrawnAndReadOnce) {
    DenseAtlas atlas(1, 30000);
    ASSERT_TRUE(atlas.loaded);
    pdf::PdfLibrary& pdf = atlas.pdf;
    const auto generation = pdf.generation();
    const size_t bound = 1u << 20; // the preview fits, the page's reading does not
    viewer::TileRenderer renderer(pdf, bound);
    const std::vector<viewer::WorkKey> jobs{{generation, 3, viewer::JobKind::Record},
                                            {generation, 3, viewer::JobKind::Preview}};
    for (int asked = 0; asked < 3; ++asked) {
        renderer.request(jobs);
        renderer.waitIdle();
    }
    EXPECT_TRUE(renderer.recordedSize(generation, 3));
    EXPECT_TRUE(renderer.cachedImage(jobs[1]));
    EXPECT_LE(renderer.cachedBytes(), bound);
    EXPECT_EQ(renderer.recordingsStarted(), 1u);
}

namespace {

// A page of small marks all over, a clipped part, long lines, a filled block and a line of
// text, on a page whose origin is not at 0,0; `rotate` turns it.
std::string drawingPage(const std::string& contents, int rotate) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [100 200 1300 1100] /Rotate " +
           std::to_string(rotate) + " /Contents " + contents +
           " 0 R /Resources << /Font << /F1 5 0 R >> >> >>";
}
std::string stream(const std::string& content) {
    return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream";
}
std::string placedDrawing() {
    // Marks smaller than the cells' margins, filled (a fill's bounds are exact), so that a
    // cell missing its margin misses some.
    std::string drawing;
    for (int x = 110; x < 1290; x += 7)
        for (int y = 210; y < 1090; y += 6)
            drawing += std::to_string(x) + " " + std::to_string(y) + " 2 2 re f\n";
    drawing += "q 380 420 510 330 re W n 0 0 1 RG 3 w 100 200 m 1300 1100 l S "
               "100 1100 m 1300 200 l S Q\n"
               "1 0 0 rg 700 300 200 150 re f\n"
               "BT /F1 30 Tf 401 607 Td (Sorted by place) Tj ET\n";
    return drawing;
}
// Lines from edge to edge, every one through every part of the page.
std::string spanningDrawing() {
    std::string spanning = "0.5 w\n";
    for (int line = 0; line < 3000; ++line)
        spanning += "100 " + std::to_string(200 + line % 900) + " m 1300 " +
                    std::to_string(1100 - line % 900) + " l S\n";
    return spanning;
}

} // namespace

// A page sorted by where its drawing lies draws every part as its whole record does: within a
// cell, across cells' edges and corners, off the page's edge, at a scale too small for the cells
// (drawn from the whole record), on a page whose origin is not 0,0 and on a turned page.
// Drawing that spans the whole page is not sorted: every cell would hold all of it.
TEST(SortedPages, DrawEveryPartAsTheWholeRecordDoes) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/sorting.pdf";
    ASSERT_TRUE(fixtures::writePdfObjects(
        path, {"<< /Type /Catalog /Pages 2 0 R >>",
               "<< /Type /Pages /Kids [3 0 R 6 0 R 7 0 R] /Count 3 >>", drawingPage("4", 0),
               stream(placedDrawing()), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               drawingPage("4", 90), drawingPage("8", 0), stream(spanningDrawing())}));
    pdf::PdfLibrary pdf;
    ASSERT_TRUE(pdf.loadFromFile(path, ""));
    struct Case {
        double scale;
        pdf::PixelArea area;
        bool fromFarCorner = false; // the area's place counted from the page's far corner
    };
    const Case cases[] = {
        {1.0, {20, 20, 200, 150}},           // within a cell
        {1.0, {150, 250, 200, 150}},         // across a column's and a row's edge
        {2.5, {650, 510, 420, 330}},         // across a corner of four cells
        {2.5, {-250, -200, 500, 400}, true}, // off the page's far corner
        {7.3, {2900, 3300, 640, 400}},       // zoomed in on the clipped lines and the text
        {0.4, {0, 0, 300, 200}},             // cells' margins under a few pixels: the whole record
    };
    for (int page : {1, 2}) {
        const auto recorded = pdf.recordPage(page);
        ASSERT_TRUE(recorded);
        const auto sorted = pdf.sortRecorded(*recorded);
        ASSERT_TRUE(sorted) << page;
        EXPECT_TRUE(sorted->sorted);
        EXPECT_GT(sorted->bytes, recorded->bytes);
        EXPECT_FALSE(pdf.sortRecorded(*sorted)); // sorted once
        for (Case test : cases) {
            if (test.fromFarCorner) {
                test.area.x += static_cast<int>(recorded->size.width * test.scale);
                test.area.y += static_cast<int>(recorded->size.height * test.scale);
            }
            const pdf::PixelImage whole =
                pdf.drawRecorded(*recorded->list, test.scale, test.area, 0);
            const pdf::PixelImage byPlace =
                pdf.drawRecorded(*sorted->list, test.scale, test.area, 0);
            ASSERT_EQ(whole.size, byPlace.size);
            long differing = 0, dark = 0;
            for (size_t at = 0; at < whole.size; ++at) {
                differing += std::abs(whole.pixels[at] - byPlace.pixels[at]) > 64;
                dark += whole.pixels[at] < 128;
            }
            EXPECT_GT(dark, 0) << page << " at scale " << test.scale; // something is drawn there
            // Edges may be smoothed a little differently where the cells meet.
            EXPECT_LE(differing, static_cast<long>(whole.size / 1000))
                << page << " at scale " << test.scale;
        }
    }
    const auto spans = pdf.recordPage(3);
    ASSERT_TRUE(spans);
    EXPECT_FALSE(pdf.sortRecorded(*spans));
    pdf::RenderCancel stopped;
    stopped.cancel();
    const auto recorded = pdf.recordPage(1);
    ASSERT_TRUE(recorded);
    EXPECT_FALSE(pdf.sortRecorded(*recorded, &stopped));
}

// The page the reader has is sorted once nothing is waited for, in the cache in its record's
// place; not where its record would take much of the cache.
TEST(SortedPages, ThePageShownIsSortedInTheRecordsPlace) {
    DenseAtlas atlas(1, 30000);
    ASSERT_TRUE(atlas.loaded);
    pdf::PdfLibrary& pdf = atlas.pdf;
    const auto generation = pdf.generation();
    const std::vector<viewer::WorkKey> jobs{{generation, 3, viewer::JobKind::Record},
                                            {generation, 3, viewer::JobKind::Preview},
                                            {generation, 3, viewer::JobKind::Sort}};
    for (const size_t bound : {size_t{256} << 20, size_t{16} << 20}) {
        viewer::TileRenderer renderer(pdf, bound);
        for (int asked = 0; asked < 2; ++asked) {
            renderer.request(jobs, 2);
            renderer.waitIdle();
        }
        const auto recorded = renderer.recordedPage(generation, 3);
        ASSERT_TRUE(recorded);
        EXPECT_EQ(recorded->sorted, bound > size_t{16} << 20) << bound;
        EXPECT_TRUE(renderer.cachedImage(jobs[1]));
        EXPECT_EQ(renderer.recordingsStarted(), 1u);
        EXPECT_LE(renderer.cachedBytes(), bound);
    }
}
