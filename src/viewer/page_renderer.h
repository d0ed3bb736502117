#pragma once
// Rendered pages of the loaded document: a cache bounded in bytes, and a worker thread that
// renders the pages a reader is likely to ask for next.
#include "viewer/pdf_library.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace viewer {

using PageImage = std::shared_ptr<const RgbImage>;

class PageRenderer {
public:
    PageRenderer(PdfLibrary& pdf, double dpi, size_t cacheBytes);
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    // The page at the renderer's resolution: from the cache, from the worker if it is drawing
    // that very page, or drawn now. An empty image when the page cannot be drawn.
    PageImage render(int page);
    // Replaces the pages waiting to be drawn ahead; pages already cached are skipped.
    void prefetch(std::vector<int> pages);
    // Stops the work ahead and waits for it; call before the document changes.
    void stop();
    // Forgets every page (the document changed).
    void clear();
    // Waits until no work is waiting or under way (benchmarks and tests).
    void waitIdle();

    size_t cachedBytes() const;
    size_t cachedPages() const;

private:
    struct Entry {
        std::uint64_t generation;
        int page;
        PageImage image;
    };
    PageImage findLocked(std::uint64_t generation, int page);
    void storeLocked(std::uint64_t generation, int page, PageImage image);
    void work();

    PdfLibrary& pdf_;
    const double dpi_;
    const size_t cacheBytes_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Entry> cache_; // most recently used first
    size_t bytes_ = 0;
    std::deque<int> queue_;
    int working_ = 0; // page the worker draws now, 0 for none
    std::uint64_t workingGeneration_ = 0;
    RenderCancel* workingCancel_ = nullptr;
    bool quit_ = false;
    std::jthread worker_;
};

} // namespace viewer
