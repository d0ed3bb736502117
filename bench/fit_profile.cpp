// Where the time of a page never shown goes, sharp at fit in a 1280 x 800 view, page by page:
// the plain viewer's first view (open, load, draw the view straight from the page) beside the
// parts of ours: opening, recording the page, drawing the fitted view from the record on one
// thread and in two bands on two threads. And two ways of sharing the work that were weighed:
// the view in four stripes taken in turn by the two threads, and recording overlapped with
// drawing (one thread records and then draws the lower half from the record while the other
// draws the upper half straight from a second copy of the document). FOLIVANE_BENCH_THIN_LINES=off
// draws hairlines as the page says, else at least a pixel wide as the viewer does at first. And a
// view zoomed in to 200 % and 800 % about the sheet's middle: the whole record drawn on one thread
// (the plain viewer's work) beside the page sorted by place drawn in two bands, from one record
// and from two records of two openings of the file (as the viewer's two workers draw). And what two
// threads drawing from one record lose to each other: MuPDF guards every reference count with
// one lock, which both pass for each item they walk; the fitted view's halves drawn side by side
// from one record, from two records of two documents opened apart (each its own MuPDF context
// family, locks and all), and each half alone. The second thread lives for the whole run, as
// the viewer's workers do, not a thread started for each drawing. Usage:
// fit_profile [FILE.pdf [FIRST-PAGE]] (default: the generated dense A1 atlas)
#include "drawings.h"
#include "pdf/pdf_library.h"
#include "plain_viewer.h"
#include "timing.h"
#include "util/serial_worker.h"

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using bench::Clock;
using bench::median;
using bench::millis;

namespace {

// Runs `there` on `second` (a thread that lives for the whole run, as the viewer's workers do)
// and `here` on this one; returns when both are done.
void both(util::SerialWorker& second, std::function<void()> there,
          const std::function<void()>& here) {
    second.post(std::move(there));
    here();
    second.postAndWait([] {}); // the jobs run in order: `there` has run
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir;
    pdf::PdfLibrary pdf;
    const auto drawings = bench::openDrawings(argc, argv, dir, 8, pdf);
    if (!drawings)
        return 1;
    const std::string& file = drawings->file;
    std::printf("open %.1f ms\n", drawings->openMillis);
    // Hairlines at least a pixel wide, as the viewer draws them at first; the plain viewer alike.
    const float minLineWidth = qgetenv("FOLIVANE_BENCH_THIN_LINES") == "off" ? 0.0f : 1.0f;
    const int first = argc > 2 ? std::atoi(argv[2]) : (pdf.pageCount() > 4 ? 3 : 1);
    std::vector<double> plain, record, one, screen, two, stripes4, overlap;
    std::vector<double> zoomWhole200, zoomBands200, zoomWhole800, zoomBands800;
    std::vector<double> zoomApart200, zoomApart800;
    std::vector<double> halvesOneRecord, halvesTwoRecords, halvesAlone;
    util::SerialWorker second;
    pdf::PdfLibrary apart; // the same file opened again: a MuPDF context family of its own
    if (!apart.loadFromFile(file, ""))
        return 1;
    auto apartContext = apart.newDrawingContext();
    std::printf("page  plain-first-view  record  draw-1-thread  draw-2-threads  record+draw2  "
                "4-stripes  overlapped\n");
    for (int page = first; page <= std::min(pdf.pageCount(), first + 5); ++page) {
        const auto size = pdf.pageSize(page);
        if (!size)
            continue;
        const double scale = std::min(1280.0 / size->width, 800.0 / size->height);
        const pdf::PixelArea area{0, 0, static_cast<int>(size->width * scale),
                                  static_cast<int>(size->height * scale)};
        plain.push_back(bench::plainFirstViewMillis(file, page, scale, area, minLineWidth));
        auto start = Clock::now();
        const auto recorded = pdf.recordPage(page);
        record.push_back(millis(start));
        if (!recorded)
            continue;
        auto context = pdf.newDrawingContext();
        // A part of a recorded page drawn with a thread's context (of the family the record was
        // made in: the PDF layer draws any record with its own family's context).
        struct Drawing {
            const pdf::DisplayList& list;
            double scale;
            pdf::PixelArea area;
            pdf::DrawingContext& context;
            pdf::PixelFormat format = pdf::PixelFormat::Bgrx;
        };
        auto draw = [&](const Drawing& drawing) {
            pdf.drawRecorded(drawing.list, drawing.scale, drawing.area, minLineWidth, nullptr,
                             &drawing.context, drawing.format);
        };
        // `here` drawn on this thread while `there` is drawn on the second; the time both took.
        auto twoAtOnce = [&](const Drawing& here, const Drawing& there) {
            const auto began = Clock::now();
            both(
                second, [&] { draw(there); }, [&] { draw(here); });
            return millis(began);
        };
        start = Clock::now();
        draw({*recorded->list, scale, area, context, pdf::PixelFormat::Rgb});
        one.push_back(millis(start));
        start = Clock::now();
        draw({*recorded->list, scale, area, context});
        screen.push_back(millis(start));
        auto helperContext = pdf.newDrawingContext(); // the second thread's
        const pdf::PixelArea top{0, 0, area.width, area.height / 2};
        const pdf::PixelArea bottom{0, area.height / 2, area.width, area.height - area.height / 2};
        two.push_back(
            twoAtOnce({*recorded->list, scale, top, context, pdf::PixelFormat::Rgb},
                      {*recorded->list, scale, bottom, helperContext, pdf::PixelFormat::Rgb}));

        constexpr int stripes = 4;
        std::atomic<int> nextStripe{0};
        auto drawStripes = [&](pdf::DrawingContext& drawing) {
            for (int stripe; (stripe = nextStripe.fetch_add(1)) < stripes;) {
                const int from = area.height * stripe / stripes;
                const int to = area.height * (stripe + 1) / stripes;
                draw({*recorded->list, scale, {0, from, area.width, to - from}, drawing});
            }
        };
        start = Clock::now();
        both(
            second, [&] { drawStripes(helperContext); }, [&] { drawStripes(context); });
        stripes4.push_back(millis(start));

        // The fitted view's halves side by side from one record, and from two records of two
        // documents opened apart (MuPDF's lock not shared); each half alone for the balance.
        if (const auto again = apart.recordPage(page)) {
            std::vector<double> oneRecord, twoRecords, topAlone, bottomAlone;
            const Drawing topHalf{*recorded->list, scale, top, context};
            for (int round = 0; round < 5; ++round) {
                oneRecord.push_back(
                    twoAtOnce(topHalf, {*recorded->list, scale, bottom, helperContext}));
                twoRecords.push_back(
                    twoAtOnce(topHalf, {*again->list, scale, bottom, apartContext}));
                start = Clock::now();
                draw(topHalf);
                topAlone.push_back(millis(start));
                start = Clock::now();
                draw({*recorded->list, scale, bottom, context});
                bottomAlone.push_back(millis(start));
            }
            halvesOneRecord.push_back(median(oneRecord));
            halvesTwoRecords.push_back(median(twoRecords));
            halvesAlone.push_back(std::max(median(topAlone), median(bottomAlone)));
            std::printf("      halves side by side: one record %.1f ms, two records %.1f ms; "
                        "alone %.1f and %.1f ms\n",
                        halvesOneRecord.back(), halvesTwoRecords.back(), median(topAlone),
                        median(bottomAlone));
        }

        {
            pdf::PdfLibrary fresh; // nothing of the page read before
            const bench::PlainOpenDocument copy(file);
            if (!fresh.loadFromFile(file, ""))
                continue;
            const int split = area.height / 2;
            start = Clock::now();
            both(
                second,
                [&] {
                    copy.drawMillis(page, scale, {0, 0, area.width, split}, minLineWidth);
                },
                [&] {
                    if (const auto again = fresh.recordPage(page))
                        fresh.drawRecorded(*again->list, scale,
                                           {0, split, area.width, area.height - split},
                                           minLineWidth);
                });
            overlap.push_back(millis(start));
        }
        // A view zoomed in about the middle of the sheet, as a zoom step draws it: the whole
        // record on one thread (the plain viewer's work) beside the sorted page in two bands, top
        // and bottom.
        const auto again = apart.recordPage(page);
        const auto sortedApart = again ? apart.sortRecorded(*again) : std::nullopt;
        if (const auto sorted = pdf.sortRecorded(*recorded); sorted && sortedApart) {
            for (const double zoom : {2.0, 8.0}) {
                const double zoomed = zoom * 96.0 / 72; // px per point at 96 DPI, as the viewer
                const pdf::PixelArea view{static_cast<int>(size->width * zoomed / 2) - 640,
                                          static_cast<int>(size->height * zoomed / 2) - 400, 1280,
                                          800};
                const pdf::PixelArea upper{view.x, view.y, 1280, 400};
                const pdf::PixelArea lower{view.x, view.y + 400, 1280, 400};
                std::vector<double> whole, bands, apartBands;
                for (int round = 0; round < 9; ++round) {
                    start = Clock::now();
                    draw({*recorded->list, zoomed, view, context});
                    whole.push_back(millis(start));
                    bands.push_back(twoAtOnce({*sorted->list, zoomed, upper, context},
                                              {*sorted->list, zoomed, lower, helperContext}));
                    // The lower band from the page read in the second opening, as the viewer's
                    // second worker draws it.
                    apartBands.push_back(
                        twoAtOnce({*sorted->list, zoomed, upper, context},
                                  {*sortedApart->list, zoomed, lower, apartContext}));
                }
                (zoom == 2 ? zoomApart200 : zoomApart800).push_back(median(apartBands));
                (zoom == 2 ? zoomWhole200 : zoomWhole800).push_back(median(whole));
                (zoom == 2 ? zoomBands200 : zoomBands800).push_back(median(bands));
            }
        }
        std::printf("%4d  %16.1f  %6.1f  %13.1f  %14.1f  %12.1f  %9.1f  %10.1f\n", page,
                    plain.back(), record.back(), one.back(), two.back(), record.back() + two.back(),
                    stripes4.back(), overlap.back());
    }
    std::printf("median: plain %.1f record %.1f draw-1 %.1f (for the screen %.1f) draw-2 %.1f "
                "4-stripes %.1f overlapped %.1f\n",
                median(plain), median(record), median(one), median(screen), median(two),
                median(stripes4), median(overlap));
    if (!halvesOneRecord.empty())
        std::printf("the fitted view's halves side by side, median: from one record %.1f ms, from "
                    "two records (two MuPDF context families) %.1f ms; the slower half alone "
                    "%.1f ms\n",
                    median(halvesOneRecord), median(halvesTwoRecords), median(halvesAlone));
    if (!zoomWhole200.empty())
        std::printf("a view zoomed in (1280 x 800, for the screen), median: at 200%% the whole "
                    "record on one thread %.2f ms, the sorted page in two bands on two threads "
                    "%.2f ms (from two openings of the file, one each: %.2f ms); at 800%% %.2f ms "
                    "and %.2f ms (%.2f ms)\n",
                    median(zoomWhole200), median(zoomBands200), median(zoomApart200),
                    median(zoomWhole800), median(zoomBands800), median(zoomApart800));
    return 0;
}
