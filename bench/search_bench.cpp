// Full-text search on a generated library: N atlases (1,000 by default) of 60 pages of Chinese
// text each. Reports the indexer's throughput against MuPDF's own text extraction of the same
// pages (in this process, one thread), the median query time over a list of words, and, in a
// 300-page atlas, the first hit found against extracting all of its text.
// Usage: search_bench [ATLASES]
#include "fixtures/fixtures.h"
#include "pdf/pdf_library.h"
#include "search/library_index.h"
#include "timing.h"
#include "viewer/text_finder.h"

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::millis;

const std::vector<std::string> words = {
    "锚固长度", "梁上部纵筋", "箍筋加密区", "搭接长度", "保护层厚度", "抗震等级",
    "框架柱",   "剪力墙",     "板底钢筋",   "基础底板", "混凝土强度", "钢筋直径",
    "构造要求", "施工缝",     "后浇带",     "预埋件",   "吊筋",       "拉筋",
    "附加箍筋", "悬挑梁",     "楼梯平台",   "独立基础", "条形基础",   "桩承台"};

// An atlas of `pages` pages, each with lines of construction words; with `markEvery`, every
// such page also holds the word "定位轴线" (for the find-in-atlas figure).
void writeTextAtlas(const std::string& path, int pages, std::mt19937& random, int markEvery) {
    std::string kids;
    for (int p = 0; p < pages; ++p)
        kids += std::to_string(6 + 2 * p) + " 0 R ";
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                            std::to_string(pages) + " >>"};
    for (std::string& font : fixtures::chineseFontObjects(3))
        objects.push_back(std::move(font));
    for (int p = 0; p < pages; ++p) {
        std::string content;
        for (int line = 0; line < 30; ++line) {
            std::string text = std::to_string(line + 1) + ". ";
            for (int w = 0; w < 5; ++w)
                text += words[random() % words.size()] + "，";
            if (markEvery > 0 && (p + 1) % markEvery == 0 && line == 15)
                text += "定位轴线";
            content += "BT /F1 11 Tf 40 " + std::to_string(800 - line * 25) + " Td <" +
                       fixtures::ucs2Hex(text) + "> Tj ET\n";
        }
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " +
                          std::to_string(7 + 2 * p) +
                          " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                          content + "\nendstream");
    }
    fixtures::writePdfObjects(path, objects);
}

} // namespace

int main(int argc, char** argv) {
    const int atlases = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    constexpr int pagesEach = 60;
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    std::mt19937 random(7);
    std::vector<std::string> files;
    std::ofstream list(folder + "/list.txt");
    for (int i = 0; i < atlases; ++i) {
        files.push_back(folder + "/atlas" + std::to_string(i) + ".pdf");
        writeTextAtlas(files.back(), pagesEach, random, 0);
        list << files.back() << "\t" << i << "G101\t图集" << i << "\n";
    }
    list.close();
    const double pages = static_cast<double>(atlases) * pagesEach;

    // MuPDF's own text extraction of the same pages: the floor of indexing.
    auto start = Clock::now();
    size_t characters = 0;
    for (const std::string& file : files) {
        pdf::PdfLibrary pdf;
        pdf.loadFromFile(file, "");
        for (int page = 1; page <= pdf.pageCount(); ++page)
            if (const auto text = pdf.pageText(page))
                characters += text->chars.size();
    }
    const double extractMs = millis(start);

    const std::string index = folder + "/fulltext.db";
    start = Clock::now();
    const std::string command = "'" FOLIVANE_BINARY_DIR "/bin/folivane-indexer' '" + index +
                                "' < '" + folder + "/list.txt' > /dev/null";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "the indexer failed\n");
        return 1;
    }
    const double indexMs = millis(start);
    start = Clock::now();
    std::system(command.c_str()); // nothing changed: every file is skipped
    const double againMs = millis(start);

    search::LibraryIndex library;
    library.open(index);
    std::vector<double> queries;
    size_t hits = 0;
    for (const std::string& word : words) {
        start = Clock::now();
        const auto results = library.find(word, 200);
        queries.push_back(millis(start));
        hits += results.atlases.size();
    }

    // Find in one 300-page atlas whose word stands on every 20th page, from page 1.
    const std::string big = folder + "/big.pdf";
    writeTextAtlas(big, 300, random, 20);
    pdf::PdfLibrary pdf;
    pdf.loadFromFile(big, "");
    start = Clock::now();
    for (int page = 1; page <= pdf.pageCount(); ++page)
        pdf.pageText(page);
    const double extractAllMs = millis(start);
    pdf::PdfLibrary fresh; // texts not yet read
    fresh.loadFromFile(big, "");
    viewer::TextFinder finder(fresh);
    std::atomic<bool> found{false};
    Clock::time_point firstHit;
    finder.setOnProgress([&] {
        if (!found && !finder.hits().empty()) {
            firstHit = Clock::now();
            found = true;
        }
    });
    // As in the program: the atlas was opened (and the finder made ready) before the reader
    // searches.
    finder.prepare();
    while (!finder.prepared())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    start = Clock::now();
    finder.start("定位轴线", 1);
    finder.waitFinished();
    const double firstHitMs =
        found ? std::chrono::duration<double, std::milli>(firstHit - start).count() : -1;

    std::printf("library: %d atlases x %d pages (%zu characters)\n", atlases, pagesEach,
                characters);
    std::printf("MuPDF text extraction alone: %.0f ms (%.0f pages/s)\n", extractMs,
                pages / extractMs * 1e3);
    std::printf("indexer: %.0f ms (%.0f pages/s), ratio %.2fx; a second run with nothing changed "
                "%.0f ms\n",
                indexMs, pages / indexMs * 1e3, indexMs / extractMs, againMs);
    std::printf("query: median %.1f ms, max %.1f ms over %zu words (%zu atlases found)\n",
                median(queries), *std::max_element(queries.begin(), queries.end()), words.size(),
                hits);
    std::printf("find in a 300-page atlas: first hit %.1f ms, all text %.0f ms, ratio %.3fx (%zu "
                "hits)\n",
                firstHitMs, extractAllMs, firstHitMs / extractAllMs, finder.hits().size());
    std::printf("summary: index-ratio=%.2fx query-ms=%.1f find-first-hit=%.3fx\n",
                indexMs / extractMs, median(queries), firstHitMs / extractAllMs);
    return 0;
}
