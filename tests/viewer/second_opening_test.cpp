// The document opened a second time, for the second worker to draw from records of its own:
// the same file only, under the first opening's generation, and pictures alike either way.
#include "fixtures/fixtures.h"
#include "pdf/pdf_library.h"
#include "viewer/tile_geometry.h"
#include "viewer/tile_renderer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool samePixels(const pdf::PixelImage& a, const pdf::PixelImage& b) {
    return a.size == b.size && a.size > 0 &&
           std::memcmp(a.pixels.get(), b.pixels.get(), a.size) == 0;
}

// Writes a different atlas to `path` the way an editor saving over it would: a new file renamed
// into its place.
bool replaceWithOtherAtlas(const std::string& path) {
    const std::string written = path + ".new";
    return fixtures::writeAtlasPdf(written, "05R502", 4) &&
           std::rename(written.c_str(), path.c_str()) == 0;
}

// The same file rewritten in place, longer.
bool rewriteInPlace(const std::string& path) {
    std::ofstream(path, std::ios::binary | std::ios::app) << "\n% saved again\n";
    return true;
}

} // namespace

// Opened again, the document is the same: its pages, its generation, a page drawn alike to the
// pixel, a locked one with its password. A file replaced or rewritten since the first opening is
// not opened in its place; nor is anything where the first opening holds nothing.
TEST(SecondOpening, IsTheSameDocumentOrNone) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/atlas.pdf";
    const std::string locked = dir.path().toStdString() + "/locked.pdf";
    ASSERT_TRUE(fixtures::writeAtlasPdf(path, "16G101-1", 4));
    ASSERT_TRUE(fixtures::writeAtlasPdf(locked, "16G101-1", 4, "secret"));
    {
        pdf::PdfLibrary first, second;
        EXPECT_FALSE(second.loadSameAs(first)); // nothing loaded
        ASSERT_TRUE(first.loadFromFile(path, ""));
        ASSERT_TRUE(first.loadFromFile(locked, "secret"));
        ASSERT_TRUE(second.loadSameAs(first));
        EXPECT_EQ(second.generation(), first.generation());
        EXPECT_EQ(second.pageCount(), first.pageCount());
        EXPECT_EQ(second.documentPath(), locked);
        const auto mine = first.recordPage(3);
        const auto theirs = second.recordPage(3);
        ASSERT_TRUE(mine && theirs);
        EXPECT_EQ(theirs->generation, first.generation());
        const pdf::PixelArea area{100, 80, 500, 300};
        EXPECT_TRUE(samePixels(first.drawRecorded(*mine->list, 1.5, area, 0),
                               second.drawRecorded(*theirs->list, 1.5, area, 0)));
    }
    struct Change {
        const char* what;
        bool (*apply)(const std::string&);
    };
    for (const Change& change : {Change{"replaced", replaceWithOtherAtlas},
                                 Change{"rewritten in place", rewriteInPlace}}) {
        SCOPED_TRACE(change.what);
        ASSERT_TRUE(fixtures::writeAtlasPdf(path, "16G101-1", 4));
        pdf::PdfLibrary first, second;
        ASSERT_TRUE(first.loadFromFile(path, ""));
        ASSERT_TRUE(change.apply(path));
        EXPECT_FALSE(second.loadSameAs(first));
        EXPECT_NE(second.generation(), first.generation());
        EXPECT_EQ(second.pageCount(), 0);
    }
}

// With two workers, the page shown is sorted again from the second opening and the second worker
// draws from it: every piece of a view alike to the pixel with what one worker alone draws. A
// file replaced on disk since it was opened, by a sheet of the same size, is not opened again:
// nothing of it is ever drawn in place of the sheet shown.
TEST(SecondOpening, TheSecondWorkerDrawsTheSameSheetFromItsOwnOpening) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/dense.pdf";
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced on disk" : "unchanged");
        ASSERT_TRUE(fixtures::writeDenseAtlasPdf(path, 1, 20000));
        pdf::PdfLibrary pdf;
        ASSERT_TRUE(pdf.loadFromFile(path, ""));
        if (replaced) {
            const std::string other = path + ".new";
            ASSERT_TRUE(fixtures::writeDenseAtlasPdf(other, 1, 3000));
            ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
        }
        const auto generation = pdf.generation();
        const int page = 3;
        const std::vector<viewer::WorkKey> reading{{generation, page, viewer::JobKind::Record},
                                                   {generation, page, viewer::JobKind::Sort},
                                                   {generation, page, viewer::JobKind::Mirror}};
        // A view at 200 % in eight pieces, asked for once the page is read and sorted both ways.
        const int key = viewer::scaleKeyOf(2.0);
        std::vector<viewer::WorkKey> pieces;
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 4; ++column)
                pieces.push_back({generation, page, viewer::JobKind::ViewPiece, key,
                                  1800 + column * 320, 1200 + row * 400, 320, 400});
        viewer::TileRenderer two(pdf, 256u << 20, 2), one(pdf, 256u << 20, 1);
        for (viewer::TileRenderer* renderer : {&two, &one}) {
            renderer->request(reading);
            renderer->waitIdle();
            renderer->request(pieces);
            renderer->waitIdle();
        }
        EXPECT_EQ(two.drawsApart(generation, page), !replaced);
        EXPECT_FALSE(one.drawsApart(generation, page));
        for (const viewer::WorkKey& piece : pieces) {
            const auto apart = two.cachedImage(piece), alone = one.cachedImage(piece);
            ASSERT_TRUE(apart && alone);
            EXPECT_TRUE(samePixels(*apart, *alone)) << piece.column << "," << piece.row;
        }
        // Forgotten with everything else when the document changes.
        two.clear();
        EXPECT_FALSE(two.drawsApart(generation, page));
    }
}

// A page whose drawing spans it all (lines from edge to edge, as a plot's may) does not sort; it
// is read a second time all the same, and drawn alike from either reading.
TEST(SecondOpening, APageThatDoesNotSortIsReadASecondTimeAsItIs) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/spanning.pdf";
    std::string lines = "0.5 w\n";
    for (int line = 0; line < 3000; ++line)
        lines += "0 " + std::to_string(line % 900) + " m 1200 " + std::to_string(900 - line % 900) +
                 " l S\n";
    ASSERT_TRUE(fixtures::writePdfObjects(
        path,
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1200 900] /Contents 4 0 R >>",
         "<< /Length " + std::to_string(lines.size()) + " >>\nstream\n" + lines + "\nendstream"}));
    pdf::PdfLibrary pdf;
    ASSERT_TRUE(pdf.loadFromFile(path, ""));
    const auto generation = pdf.generation();
    const int key = viewer::scaleKeyOf(2.0);
    std::vector<viewer::WorkKey> pieces;
    for (int row = 0; row < 4; ++row)
        pieces.push_back(
            {generation, 1, viewer::JobKind::ViewPiece, key, 600, 400 + row * 200, 1000, 200});
    viewer::TileRenderer two(pdf, 256u << 20, 2), one(pdf, 256u << 20, 1);
    for (viewer::TileRenderer* renderer : {&two, &one}) {
        renderer->request({{generation, 1, viewer::JobKind::Record},
                           {generation, 1, viewer::JobKind::Sort},
                           {generation, 1, viewer::JobKind::Mirror}});
        renderer->waitIdle();
        renderer->request(pieces);
        renderer->waitIdle();
    }
    const auto recorded = two.recordedPage(generation, 1);
    ASSERT_TRUE(recorded);
    EXPECT_FALSE(recorded->sorted);
    EXPECT_TRUE(two.drawsApart(generation, 1));
    for (const viewer::WorkKey& piece : pieces) {
        const auto apart = two.cachedImage(piece), alone = one.cachedImage(piece);
        ASSERT_TRUE(apart && alone);
        EXPECT_TRUE(samePixels(*apart, *alone)) << piece.row;
    }
}
