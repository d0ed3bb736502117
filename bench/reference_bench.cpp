// Finding the references on a page against reading the page's text, page by page, side by side
// in one run: what the viewer adds to make a page's references links (the text read from the
// page as recorded for drawing, then scanned) against MuPDF reading the page's text from the
// document. Reports medians over the pages and their ratio.
// Usage: reference_bench [FILE.pdf] (default: a generated dense A1 atlas whose sheets carry
// references)
#include "drawings.h"
#include "pdf/pdf_library.h"
#include "references/reference_finder.h"
#include "timing.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using bench::Clock;
using bench::median;
using bench::millis;

int main(int argc, char** argv) {
    QTemporaryDir dir;
    pdf::PdfLibrary pdf;
    if (!bench::openDrawings(argc, argv, dir, 12, pdf))
        return 1;
    // Codes as a catalogue of a few thousand atlases holds them, those the sheets name among them.
    references::KnownCodes known;
    for (const char* code :
         {"22G101-1", "22G101-2", "22G101-3", "16G101-3", "12J201", "22G614-1", "02R110"})
        known.add(code);
    for (int series = 0; series < 3000; ++series)
        known.add(std::to_string(10 + series % 15) + (series % 2 ? "J" : "SG") +
                  std::to_string(100 + series % 900) + "-" + std::to_string(series % 7 + 1));

    std::vector<double> reading, recordedReading, finding;
    size_t links = 0, chars = 0;
    std::printf("page  chars  read-text-ms  text-from-record-ms  find-ms  links\n");
    for (int page = 1; page <= pdf.pageCount(); ++page) {
        auto start = Clock::now();
        const auto text = pdf.pageText(page);
        reading.push_back(millis(start));
        const auto recorded = pdf.recordPage(page);
        if (!text || !recorded)
            continue;
        start = Clock::now();
        const auto fromRecord = pdf.recordedText(*recorded->list);
        recordedReading.push_back(millis(start));
        start = Clock::now();
        const auto found = references::findReferences(*text, known, "16G101-1", pdf.pageCount());
        finding.push_back(millis(start));
        links += found.size();
        chars += text->chars.size();
        std::printf("%4d  %5zu  %12.2f  %19.2f  %7.3f  %5zu\n", page, text->chars.size(),
                    reading.back(), recordedReading.back(), finding.back(), found.size());
    }
    const double read = median(reading), find = median(finding);
    std::printf("summary: pages=%d chars=%zu links=%zu read-text-ms=%.2f "
                "text-from-record-ms=%.2f find-ms=%.3f find/read=%.3fx\n",
                pdf.pageCount(), chars, links, read, median(recordedReading), find,
                read > 0 ? find / read : 0.0);
    return 0;
}
