// Page display against `mutool draw` of the same page, measured side by side in one run:
// a page never shown before, the next page after prefetching, and a page shown before.
// Also reports the peak memory while paging through a dense A1 drawing.
#include "app/application.h"
#include "fixtures/fixtures.h"

#include <QApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double millis(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double mutoolMillis(const std::string& file, int page) {
    std::vector<double> runs;
    const std::string command = "mutool draw -q -r 200 -c rgb -F pnm -o /dev/null '" + file + "' " +
                                std::to_string(page) + " 2>/dev/null";
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0)
            return -1;
        runs.push_back(millis(start));
    }
    return median(runs);
}

long peakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void measure(const char* label, const std::string& folder, int firstSheet, int lastSheet) {
    app::Application application(app::buildSettings(folder));
    application.start(false);
    viewer::AtlasViewer& viewer = application.atlasViewer();
    viewer::PageRenderer& renderer = viewer.renderer();
    const std::string file = folder + "/16G101-1.pdf";

    std::vector<double> cold, next, again, tool;
    for (int page = firstSheet; page < lastSheet; ++page) {
        tool.push_back(mutoolMillis(file, page));
        renderer.stop();
        renderer.clear();
        auto start = Clock::now();
        viewer.showPage(page); // never shown before
        cold.push_back(millis(start));
        renderer.waitIdle(); // the reader looks at the page; the next one is drawn meanwhile
        start = Clock::now();
        viewer.showPage(page + 1);
        next.push_back(millis(start));
        renderer.waitIdle();
        start = Clock::now();
        viewer.showPage(page); // shown before
        again.push_back(millis(start));
    }
    const double mutool = median(tool);
    std::printf("%-28s mutool %7.1f ms | first view %7.1f ms (%.2fx) | next %6.2f ms (%.3fx) | "
                "again %6.2f ms (%.3fx) | cache %zu MiB\n",
                label, mutool, median(cold), median(cold) / mutool, median(next),
                median(next) / mutool, median(again), median(again) / mutool,
                renderer.cachedBytes() >> 20);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApp(argc, argv);

    QTemporaryDir dense, demo;
    // Pages 3.. are A1 sheets with about 30,000 strokes and hatched sections each.
    if (!fixtures::writeDenseAtlasPdf(dense.path().toStdString() + "/16G101-1.pdf", 6, 30000) ||
        !fixtures::writeAtlasPdf(demo.path().toStdString() + "/16G101-1.pdf", "16G101-1", 8)) {
        std::fprintf(stderr, "cannot write the drawings\n");
        return 1;
    }
    measure("dense A1 sheet, 200 DPI", dense.path().toStdString(), 3, 8);
    std::printf("peak memory after paging through the A1 sheets: %ld MiB\n", peakRssMiB());
    measure("demo atlas, A3 sheets", demo.path().toStdString(), 3, 9);
    return 0;
}
