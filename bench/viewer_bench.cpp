// Page display in a 1280 x 800 view against baselines measured side by side in one run, page by
// page. The same work: the plainest viewer, MuPDF on one thread drawing exactly the view shown
// (opening, loading and drawing the fitted view of a page never shown; drawing the view's area at
// a new zoom, or the newly seen strip after a pan, from a page read before). And the older one:
// MuPDF opening, loading and drawing the page whole at 200 DPI. Reports first pixels and a sharp
// view of a page never shown, zoom steps about a point, a pan at 400 %, the next page after
// prefetch, and peak memory paging through sheets while zooming on each; each step taken five
// times a page, the median kept. Usage:
// viewer_bench [FILE.pdf [FIRST-PAGE]] (default: a generated dense A1 atlas, from its first sheet).
#include "app/application.h"
#include "fixtures/fixtures.h"
#include "plain_viewer.h"
#include "timing.h"
#include "ui/page_canvas.h"
#include "util/memory_policy.h"
#include "util/thread_scheduling.h"
#include "viewer/tile_geometry.h"
#include "viewer/work_plan.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::millis;

// The peak resident memory since the last reset (Linux keeps it per process; writing 5 to
// clear_refs starts it again from what is resident now), so the peak of one activity is measured
// apart from the baseline's own buffers.
void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
long peakRssMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The longest time the window's thread did not serve its events while the meter ran: a timer of
// a millisecond on that thread, and the longest gap between its ticks.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void resume() {
        last_ = Clock::now();
        timer_.start();
    }
    void pause() {
        tick();
        timer_.stop();
    }
    double longest() const { return longest_; }
    // The step the bench takes now, and the one the longest wait came in.
    void setStep(const char* step) { step_ = step; }
    const char* longestStep() const { return longestStep_; }

private:
    void tick() {
        const auto now = Clock::now();
        const double waited = std::chrono::duration<double, std::milli>(now - last_).count();
        if (waited > longest_) {
            longest_ = waited;
            longestStep_ = step_;
        }
        last_ = now;
    }
    QTimer timer_;
    Clock::time_point last_;
    double longest_ = 0;
    const char* step_ = "";
    const char* longestStep_ = "";
};

// Serves the window's events until `done`, as the running program's event loop would: it sleeps
// until the workers report; the time it took.
double untilDone(Clock::time_point start, const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return millis(start);
}

// Lets the workers finish what they were given, and what finishing it makes the window ask for
// (the pages beside the one shown are drawn once their size is known).
void settle(viewer::AtlasViewer& viewer) {
    for (int round = 0; round < 4; ++round) {
        viewer.tiles().waitIdle();
        QCoreApplication::processEvents();
    }
}

double baselineMillis(const std::string& file, int page) {
    const auto start = Clock::now();
    pdf::PdfLibrary pdf;
    if (!pdf.loadFromFile(file, ""))
        return -1;
    const auto recorded = pdf.recordPage(page);
    if (!recorded)
        return -1;
    const double scale = 200.0 / 72;
    const pdf::PixelImage image =
        pdf.drawRecorded(*recorded->list, scale,
                         {0, 0, static_cast<int>(recorded->size.width * scale + 0.999),
                          static_cast<int>(recorded->size.height * scale + 0.999)},
                         0);
    return image.empty() ? -1 : millis(start);
}

// What the view shows, at the scale it is drawn.
struct ViewArea {
    double scale = 0;
    pdf::PixelArea area;
};
ViewArea viewAreaOf(const viewer::ViewState& view) {
    return {viewer::deviceScaleOf(view, 1.0), viewer::visibleDeviceArea(view, 1.0)};
}

// The times of one step taken several times; -1 where one was not measured.
using Rounds = std::vector<double>;
double measuredMedian(const Rounds& times) {
    return std::find(times.begin(), times.end(), -1.0) != times.end() ? -1 : median(times);
}

// A row against the plain viewer: its times, and ours over them, page by page.
struct SameWorkRow {
    std::vector<double> ours, plain, ratios;
    void add(double oursMillis, double plainMillis) {
        ours.push_back(oursMillis);
        plain.push_back(plainMillis);
        if (plainMillis > 0)
            ratios.push_back(oursMillis / plainMillis);
    }
};

int pageCountOf(const std::string& file) {
    pdf::PdfLibrary pdf;
    return pdf.loadFromFile(file, "") ? pdf.pageCount() : 0;
}

} // namespace

int main(int argc, char** argv) {
    // As the program does.
    util::mapLargeBuffersApart();
    util::scheduleAsWindowThread();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config; // a new user's settings: the default atlas at start
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("XDG_CACHE_HOME", config.path().toUtf8());
    QApplication qtApp(argc, argv);
    QTemporaryDir folder;
    std::string file = folder.path().toStdString() + "/16G101-1.pdf";
    if (argc > 1) {
        file = argv[1];
    } else if (!fixtures::writeDenseAtlasPdf(file, 52, 30000)) {
        std::fprintf(stderr, "cannot write the drawings\n");
        return 1;
    }
    const int pages = pageCountOf(file);
    if (pages < 2) {
        std::fprintf(stderr, "%s: not a PDF of two pages or more\n", file.c_str());
        return 1;
    }
    // The generated atlas's sheets start on page 3; in another file, where its drawings start.
    const int first = std::clamp(argc > 2 ? std::atoi(argv[2]) : (pages > 4 ? 3 : 1), 1, pages - 1);
    const int last = std::min(pages, first + 5); // each page measured and the next one shown

    app::Application application(app::buildSettings(folder.path().toStdString()));
    application.start(false);
    QWidget* window = application.mainWindow();
    viewer::AtlasViewer& viewer = application.atlasViewer();
    ui::PageCanvas* canvas = viewer.canvas();
    window->show();
    window->resize(window->width() + 1280 - canvas->viewSize().width(),
                   window->height() + 800 - canvas->viewSize().height());
    QCoreApplication::processEvents();
    std::optional<viewer::OpenResult> opened;
    viewer.open(file, std::nullopt, [&](viewer::OpenResult result) { opened = result; });
    while (!opened)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (*opened != viewer::OpenResult::Opened) {
        std::fprintf(stderr, "%s: cannot be opened\n", file.c_str());
        return 1;
    }
    // Hairlines at least a pixel wide (平滑显示图纸) as the reader has them, on at first; the
    // baselines draw them alike, so each draws the very pixels the viewer shows.
    // FOLIVANE_BENCH_THIN_LINES=off measures both without.
    if (qgetenv("FOLIVANE_BENCH_THIN_LINES") == "off")
        viewer.setThinLineEnhancement(false);
    const float minLineWidth = viewer.thinLineEnhancement() ? 1.0f : 0.0f;
    std::printf("file %s, %d pages, view %dx%d, thin-line enhancement %s\n", file.c_str(), pages,
                canvas->viewSize().width(), canvas->viewSize().height(),
                viewer.thinLineEnhancement() ? "on" : "off");

    std::vector<double> baseline, firstPixels, sharpFit, zoom200, zoom800, panShown, panSharp, next;
    SameWorkRow sameFit, sameZoom200, sameZoom800, samePan;
    StallMeter stalls; // runs while the window serves the reader, not during the baseline
    // The bench's own work on the window's thread (its waits for the workers, the baselines)
    // is no stall of the program's: not metered.
    auto unmetered = [&](const std::function<void()>& work) {
        stalls.pause();
        work();
        stalls.resume();
    };
    auto settleUnmetered = [&] { unmetered([&] { settle(viewer); }); };
    // Each step is taken `rounds` times on a page, by ours and by the plain viewer alike, and
    // the medians kept: a single step of a few milliseconds is at the mercy of the machine.
    constexpr int rounds = 5;
    // Sharp on the screen: drawn, and painted by the window.
    auto pageSharp = [&] { return viewer.sharpOnScreen(); };
    // The view at `zoom` (0: the page fitted) with its pictures drawn again: what the next step
    // draws is not there yet, and the workers are idle.
    auto freshView = [&](double zoom) {
        viewer.tiles().dropPictures();
        if (zoom > 0)
            viewer.setZoom(zoom);
        else
            viewer.setFit(viewer::FitMode::Page);
        unmetered([&] {
            untilDone(Clock::now(), pageSharp);
            settle(viewer);
        });
    };
    for (int page = first; page < last; ++page) {
        // The baseline alone on the machine: not beside the workers drawing the page turned to.
        settle(viewer);
        baseline.push_back(baselineMillis(file, page));
        stalls.resume();
        Rounds fitFirst, fitSharp, plainFit;
        stalls.setStep("a page never shown");
        for (int round = 0; round < rounds; ++round) {
            settleUnmetered();
            viewer.setFit(viewer::FitMode::Page);
            viewer.tiles().clear();
            const auto start = Clock::now();
            viewer.showPage(page); // never shown before: nothing of it read
            fitFirst.push_back(untilDone(start, [&] { return viewer.pageDrawn(); }));
            fitSharp.push_back(untilDone(start, pageSharp));
            unmetered([&] {
                settle(viewer); // the plain viewer draws with the workers idle
                const ViewArea fitted = viewAreaOf(viewer.view());
                plainFit.push_back(bench::plainFirstViewMillis(file, page, fitted.scale,
                                                               fitted.area, minLineWidth));
            });
        }
        firstPixels.push_back(median(fitFirst));
        sharpFit.push_back(median(fitSharp));
        sameFit.add(median(fitSharp), measuredMedian(plainFit));
        std::optional<bench::PlainRecordedPage> plainPage;
        unmetered([&] { plainPage.emplace(file, page); });

        // Zoom steps about the view's middle, from a sharp view.
        auto zoomStep = [&](double from, double to, std::vector<double>& ours, SameWorkRow& row) {
            Rounds times, plain;
            for (int round = 0; round < rounds; ++round) {
                freshView(from);
                const auto start = Clock::now();
                viewer.setZoom(to);
                times.push_back(untilDone(start, pageSharp));
                unmetered([&] {
                    settle(viewer);
                    const ViewArea zoomed = viewAreaOf(viewer.view());
                    plain.push_back(plainPage->drawMillis(zoomed.scale, zoomed.area, minLineWidth));
                });
            }
            ours.push_back(median(times));
            row.add(median(times), measuredMedian(plain));
        };
        stalls.setStep("zoom");
        zoomStep(0, 2, zoom200, sameZoom200);
        zoomStep(2, 8, zoom800, sameZoom800);

        // A pan at 400 % by the view's width: the frame after it, and the view sharp.
        stalls.setStep("pan");
        viewer.setZoom(4);
        unmetered([&] { untilDone(Clock::now(), pageSharp); });
        auto* across = canvas->horizontalScrollBar();
        const int panFrom = across->value();
        Rounds frames, times, plain;
        for (int round = 0; round < rounds; ++round) {
            across->setValue(panFrom);
            freshView(4);
            const ViewArea beforePan = viewAreaOf(viewer.view());
            const auto start = Clock::now();
            across->setValue(panFrom + canvas->viewSize().width());
            canvas->viewport()->repaint(); // the frame after the pan, drawn from what is there
            frames.push_back(millis(start));
            times.push_back(untilDone(start, pageSharp));
            unmetered([&] {
                settle(viewer);
                // A plain viewer draws what the pan uncovered.
                const ViewArea afterPan = viewAreaOf(viewer.view());
                double plainMillis = 0;
                for (const pdf::PixelArea& strip :
                     viewer::uncoveredParts(afterPan.area, {beforePan.area})) {
                    const double stripMillis =
                        plainPage->drawMillis(afterPan.scale, strip, minLineWidth);
                    if (stripMillis < 0) {
                        plainMillis = -1; // not measured
                        break;
                    }
                    plainMillis += stripMillis;
                }
                plain.push_back(plainMillis);
            });
        }
        panShown.push_back(median(frames));
        panSharp.push_back(median(times));
        samePan.add(median(times), measuredMedian(plain));

        stalls.setStep("next page");
        viewer.setFit(viewer::FitMode::Page);
        untilDone(Clock::now(), pageSharp);
        settleUnmetered(); // the reader looks at the page; the next one is drawn meanwhile
        const auto start = Clock::now();
        viewer.showPage(page + 1);
        next.push_back(untilDone(start, pageSharp));
        stalls.pause();
        // Each page's rows, ours against the plain viewer's: a median hides which page lags.
        std::printf("page %d: fit %.1f/%.1f ms, 200%% %.1f/%.1f, 800%% %.1f/%.1f, pan %.1f/%.1f\n",
                    page, sameFit.ours.back(), sameFit.plain.back(), sameZoom200.ours.back(),
                    sameZoom200.plain.back(), sameZoom800.ours.back(), sameZoom800.plain.back(),
                    samePan.ours.back(), samePan.plain.back());
    }
    // Another atlas asked for while a page never read is being read: the window goes on.
    const std::string other = folder.path().toStdString() + "/other.pdf";
    fixtures::writeAtlasPdf(other, "05R502", 3);
    stalls.setStep("another atlas opened while a page is read");
    for (int round = 0; round < 3; ++round) {
        viewer.tiles().clear();
        stalls.resume();
        const size_t readings = viewer.tiles().recordingsStarted();
        viewer.showPage(last);
        untilDone(Clock::now(), [&] { return viewer.tiles().recordingsStarted() > readings; });
        std::optional<viewer::OpenResult> back;
        viewer.open(other);
        viewer.open(file, viewer::Place{last, viewer::FitMode::Page, 1, {}},
                    [&](viewer::OpenResult result) { back = result; });
        untilDone(Clock::now(), [&] { return back.has_value() && viewer.pageDrawn(); });
        stalls.pause();
    }
    const double base = median(baseline);
    auto ratio = [&](const std::vector<double>& values) { return median(values) / base; };
    std::printf("same work, one thread (median): fitted view of a new page %.1f ms, view at 200%% "
                "%.1f ms, at 800%% %.1f ms, strip after a pan %.1f ms\n",
                median(sameFit.plain), median(sameZoom200.plain), median(sameZoom800.plain),
                median(samePan.plain));
    std::printf(
        "against the same work (median of pages): fit sharp %.3fx, 200%% %.3fx, 800%% %.3fx, "
        "pan %.3fx\n",
        median(sameFit.ratios), median(sameZoom200.ratios), median(sameZoom800.ratios),
        median(samePan.ratios));
    std::printf("baseline (open, load, draw whole at 200 DPI, one thread): %.1f ms\n", base);
    std::printf("first pixels at fit page: %.1f ms (%.3fx)\n", median(firstPixels),
                ratio(firstPixels));
    std::printf("fit page sharp:           %.1f ms (%.3fx)\n", median(sharpFit), ratio(sharpFit));
    std::printf("zoom to 200%% sharp:       %.1f ms (%.3fx)\n", median(zoom200), ratio(zoom200));
    std::printf("zoom to 800%% sharp:       %.1f ms (%.3fx)\n", median(zoom800), ratio(zoom800));
    std::printf("pan at 400%%: shown %.2f ms, sharp %.1f ms (%.3fx)\n", median(panShown),
                median(panSharp), ratio(panSharp));
    std::printf("next page after prefetch: %.1f ms (%.3fx)\n", median(next), ratio(next));

    // Memory: every sheet, zoomed to 400 % and sharp, then on.
    resetPeakRss();
    for (int page = 1; page <= std::min(pages, 50); ++page) {
        viewer.showPage(page);
        viewer.setZoom(4);
        untilDone(Clock::now(), pageSharp);
    }
    const long peak = peakRssMiB();
    std::printf("peak memory after paging through %d pages zoomed: %ld MiB (cache bound %zu MiB)\n",
                std::min(pages, 50), peak, viewer.tiles().cacheLimit() >> 20);
    // Starting on a remembered atlas against starting on the default one: the same drawing
    // under another name, remembered at its first page; each start until that page is drawn.
    const std::string defaultAtlas = folder.path().toStdString() + "/16G101-1.pdf";
    if (file != defaultAtlas)
        std::filesystem::copy_file(file, defaultAtlas);
    std::filesystem::copy_file(file, folder.path().toStdString() + "/remembered.pdf");
    auto startMillis = [&](bool remembered) {
        QTemporaryDir user;
        qputenv("XDG_CONFIG_HOME", user.path().toUtf8());
        if (remembered) {
            app::UserState state;
            state.addRecentAtlas(folder.path().toStdString() + "/remembered.pdf");
            state.setPlace(folder.path().toStdString() + "/remembered.pdf",
                           {1, viewer::FitMode::Page, 1, {}});
        }
        auto settings = app::buildSettings(folder.path().toStdString());
        settings.indexFile.clear();
        const auto begin = Clock::now();
        app::Application started(settings);
        started.start(false);
        return untilDone(begin, [&] { return started.atlasViewer().pageDrawn(); });
    };
    std::vector<double> startDefault, startRemembered;
    for (int round = 0; round < 5; ++round) {
        startDefault.push_back(startMillis(false));
        startRemembered.push_back(startMillis(true));
    }
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    std::printf("start until the first page is drawn: default atlas %.1f ms, remembered atlas %.1f "
                "ms (%.2fx)\n",
                median(startDefault), median(startRemembered),
                median(startRemembered) / median(startDefault));
    std::printf("longest wait of the window's thread: %.1f ms (%s)\n", stalls.longest(),
                stalls.longestStep());
    std::printf("summary: first-pixels=%.3fx sharp-fit=%.3fx zoom=%.3fx pan=%.3fx next=%.3fx "
                "peak-mib=%ld start-remembered=%.2fx same-fit=%.3fx same-zoom=%.3fx "
                "same-pan=%.3fx pan-frame-ms=%.1f stall-ms=%.1f\n",
                ratio(firstPixels), ratio(sharpFit), std::max(ratio(zoom200), ratio(zoom800)),
                ratio(panSharp), ratio(next), peak, median(startRemembered) / median(startDefault),
                median(sameFit.ratios),
                std::max(median(sameZoom200.ratios), median(sameZoom800.ratios)),
                median(samePan.ratios), median(panShown), stalls.longest());
    return 0;
}
