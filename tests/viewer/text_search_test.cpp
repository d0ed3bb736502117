#include "fixtures/fixtures.h"
#include "viewer/text_finder.h"
#include "viewer/text_search.h"
#include "viewer/text_selection.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

using namespace viewer;

namespace {

// Two lines of Latin text, a word broken between them, a word hyphenated over two more lines,
// and a line of Chinese in the viewer's built-in CJK font.
std::string writeTextPdf(const std::string& folder) {
    const std::string path = folder + "/text.pdf";
    const std::string content = "BT /F1 12 Tf 72 720 Td (Lap splice of rein) Tj ET\n"
                                "BT /F1 12 Tf 72 700 Td (forcement bars, LAP 2) Tj ET\n"
                                "BT /F1 12 Tf 72 620 Td (Minimum anchor-) Tj ET\n"
                                "BT /F1 12 Tf 72 600 Td (age of bars) Tj ET\n"
                                "BT /F2 12 Tf 72 660 Td <" +
                                fixtures::ucs2Hex("锚固长度") + "> Tj ET\n";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << "
        "/Font << /F1 5 0 R /F2 6 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
    for (std::string& font : fixtures::chineseFontObjects(6))
        objects.push_back(std::move(font));
    EXPECT_TRUE(fixtures::writePdfObjects(path, objects));
    return path;
}

// The text of that page, as the PDF layer reads it.
pdf::PageText textOfTheTextPdf() {
    QTemporaryDir dir;
    pdf::PdfLibrary pdf;
    EXPECT_TRUE(pdf.loadFromFile(writeTextPdf(dir.path().toStdString()), ""));
    return pdf.pageText(1).value_or(pdf::PageText{});
}

} // namespace

TEST(TextSearch, ChineseLatinAndWordsBrokenOverLines) {
    const pdf::PageText text = textOfTheTextPdf();
    ASSERT_FALSE(text.chars.empty());
    struct Case {
        const char* query;
        size_t hits;
        size_t boxesOfFirst; // lines the first hit spans
    };
    for (const Case& c : {Case{"lap", 2, 1}, Case{"ＬＡＰ", 2, 1}, Case{"reinforcement", 1, 2},
                          Case{"splice of", 1, 1}, Case{"锚固长度", 1, 1}, Case{"固长", 1, 1},
                          Case{"钢筋", 0, 0}, Case{"  ", 0, 0}}) {
        const auto hits = findInPageText(text, c.query);
        ASSERT_EQ(hits.size(), c.hits) << c.query;
        if (c.hits) {
            EXPECT_EQ(hits[0].size(), c.boxesOfFirst) << c.query;
        }
    }
    // Boxes are in points from the top-left: the first line stands 122 points from the top.
    const auto lap = findInPageText(text, "Lap");
    ASSERT_EQ(lap.size(), 2u);
    const Rect first = lap[0].front();
    EXPECT_NEAR(first.x, 72, 2);
    EXPECT_GT(first.y + first.height, 842 - 720 - 4);
    EXPECT_LT(first.y, 842 - 720);
    EXPECT_GT(first.width, 10);

    // A hyphenated word is marked line by line: a box on each line, neither over both.
    const auto anchorage = findInPageText(text, "anchorage");
    ASSERT_EQ(anchorage.size(), 1u);
    ASSERT_EQ(anchorage[0].size(), 2u);
    for (const Rect& box : anchorage[0])
        EXPECT_LT(box.height, 20) << box.y; // the lines stand 20 points apart
    EXPECT_LT(anchorage[0][0].y + anchorage[0][0].height, anchorage[0][1].y + 4);
    EXPECT_LT(anchorage[0][1].x, anchorage[0][0].x); // the second line starts at the margin
}

// Text read from a recorded page (while the document reads other pages) is the page's text.
TEST(TextSearch, ARecordedPageGivesThePagesText) {
    QTemporaryDir dir;
    pdf::PdfLibrary pdf;
    ASSERT_TRUE(pdf.loadFromFile(writeTextPdf(dir.path().toStdString()), ""));
    const auto fromPage = pdf.pageText(1);
    const auto recorded = pdf.recordPage(1);
    ASSERT_TRUE(fromPage && recorded);
    const auto fromRecord = pdf.recordedText(*recorded->list);
    ASSERT_TRUE(fromRecord);
    ASSERT_EQ(fromRecord->chars.size(), fromPage->chars.size());
    ASSERT_GT(fromPage->chars.size(), 40u);
    for (size_t i = 0; i < fromPage->chars.size(); ++i) {
        const pdf::TextChar &a = fromPage->chars[i], &b = fromRecord->chars[i];
        EXPECT_EQ(a.code, b.code) << i;
        EXPECT_EQ(a.lineEnd, b.lineEnd) << i;
        EXPECT_NEAR(a.x0, b.x0, 0.01) << i;
        EXPECT_NEAR(a.y1, b.y1, 0.01) << i;
    }
}

TEST(TextFinder, HitsInDocumentOrderFromThePageShown) {
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/atlas.pdf";
    ASSERT_TRUE(fixtures::writeAtlasPdf(file, "16G101-1", 4)); // cover, contents, four sheets
    pdf::PdfLibrary pdf;
    ASSERT_TRUE(pdf.loadFromFile(file, ""));
    TextFinder finder(pdf);
    finder.start("锚固长度", 4);
    finder.waitFinished();
    const auto hits = finder.hits();
    ASSERT_EQ(hits.size(), 4u); // the notes of every sheet
    for (size_t i = 0; i < hits.size(); ++i)
        EXPECT_EQ(hits[i].page, static_cast<int>(i) + 3);
    EXPECT_EQ(finder.hitsOn(5).size(), 1u);
    EXPECT_TRUE(finder.hitsOn(1).empty());
    finder.start("no such words", 1);
    finder.waitFinished();
    EXPECT_TRUE(finder.hits().empty());
    finder.start("", 1);
    EXPECT_TRUE(finder.finished());
}

// A drag selects from the character nearest where it began to the one nearest where it ends, in
// the page's text order, and copies with the line breaks; a page without text selects nothing.
TEST(TextSelection, ADragSelectsInTextOrderAcrossLines) {
    const pdf::PageText text = textOfTheTextPdf();
    ASSERT_FALSE(text.chars.empty());
    const auto splice = findInPageText(text, "splice");
    const auto bars = findInPageText(text, "bars");
    ASSERT_EQ(splice.size(), 1u);
    ASSERT_FALSE(bars.empty());
    const Rect s = splice[0].front(), b = bars[0].front();
    const Point from{s.x + 1, s.y + s.height / 2};         // on the "s"
    const Point to{b.x + b.width - 1, b.y + b.height / 2}; // on the last "s" of "bars"
    for (const auto& [start, end] : {std::pair{from, to}, std::pair{to, from}}) { // either way
        const auto range = selectedRange(text, start, end);
        ASSERT_TRUE(range);
        EXPECT_EQ(selectedText(text, *range), "splice of rein\nforcement bars");
        EXPECT_EQ(selectionBoxes(text, *range).size(), 2u);
    }
    const auto all = wholePage(text);
    ASSERT_TRUE(all);
    EXPECT_EQ(selectedText(text, *all).rfind("Lap splice of rein\nforcement", 0), 0u);
    EXPECT_FALSE(selectedRange(pdf::PageText{}, from, to));
}
