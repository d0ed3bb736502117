/*
 * Renders pages through PdfLibrary and keeps the results in a byte-bounded list, most recently
 * used first, keyed by document generation and page. One worker thread drains queue_, which
 * prefetch fills. render, on the caller's thread, checks the cache and drops the queue; it then
 * waits for the worker if the worker is on the same page, or cancels it and draws the page itself.
 * mutex_ guards all shared fields, and changed_ wakes the worker, waiting renders, stop and
 * waitIdle when the queue or the page in progress changes.
 */
#include "viewer/page_renderer.h"

namespace viewer {

PageRenderer::PageRenderer(PdfLibrary& pdf, double dpi, size_t cacheBytes)
    : pdf_(pdf), dpi_(dpi), cacheBytes_(cacheBytes) {
    try {
        // If the thread cannot start, worker_ stays unjoinable: prefetched pages are never drawn,
        // and waitIdle returns at once.
        worker_ = std::jthread([this] { work(); });
    } catch (const std::system_error&) {
        // No worker: pages are drawn when asked for, nothing ahead.
    }
}

PageRenderer::~PageRenderer() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        // Cancelling the page in progress lets the join below return without waiting for a whole
        // page.
        queue_.clear();
        if (workingCancel_)
            workingCancel_->cancel();
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

PageImage PageRenderer::findLocked(std::uint64_t generation, int page) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if (it->generation == generation && it->page == page) {
            // splice moves the hit to the front without invalidating it, keeping the list in
            // recency order.
            cache_.splice(cache_.begin(), cache_, it);
            return it->image;
        }
    return nullptr;
}

void PageRenderer::storeLocked(std::uint64_t generation, int page, PageImage image) {
    // An image larger than the whole budget is never cached, which also ensures the eviction below
    // stops before it reaches the image just added.
    if (!image || image->empty() || image->bytes() > cacheBytes_ || findLocked(generation, page))
        return;
    bytes_ += image->bytes();
    cache_.push_front({generation, page, std::move(image)});
    // For example, a 100 MB budget holding 90 MB plus a new 30 MB page drops the oldest entries
    // until at most 100 MB remain.
    while (bytes_ > cacheBytes_ && !cache_.empty()) {
        bytes_ -= cache_.back().image->bytes();
        cache_.pop_back();
    }
}

PageImage PageRenderer::render(int page) {
    const std::uint64_t generation = pdf_.generation();
    {
        std::unique_lock lock(mutex_);
        if (auto cached = findLocked(generation, page))
            return cached;
        // Pages queued ahead were chosen for another page: none of them may hold up this one.
        queue_.clear();
        if (working_ != 0 && working_ == page && workingGeneration_ == generation) {
            // The worker is drawing this page already: its result is the quickest.
            changed_.wait(lock, [&] { return working_ != page || quit_; });
            if (auto cached = findLocked(generation, page))
                return cached;
        } else if (workingCancel_) {
            workingCancel_->cancel(); // work ahead must not slow the page asked for now
        }
    }
    // The page is drawn outside the lock so prefetch and the worker can go on meanwhile; an empty
    // result is returned but not cached, so the page is tried again next time.
    auto image = std::make_shared<const RgbImage>(pdf_.renderPage(page, dpi_));
    std::lock_guard lock(mutex_);
    storeLocked(generation, page, image);
    return image;
}

void PageRenderer::prefetch(std::vector<int> pages) {
    {
        std::lock_guard lock(mutex_);
        queue_.assign(pages.begin(), pages.end());
    }
    changed_.notify_all();
}

void PageRenderer::stop() {
    std::unique_lock lock(mutex_);
    queue_.clear();
    if (workingCancel_)
        workingCancel_->cancel();
    // Without a worker, working_ stays 0 and this returns at once.
    changed_.wait(lock, [&] { return working_ == 0; });
}

void PageRenderer::clear() {
    std::lock_guard lock(mutex_);
    cache_.clear();
    bytes_ = 0;
}

void PageRenderer::waitIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return (queue_.empty() && working_ == 0) || !worker_.joinable(); });
}

size_t PageRenderer::cachedBytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

size_t PageRenderer::cachedPages() const {
    std::lock_guard lock(mutex_);
    return cache_.size();
}

void PageRenderer::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] { return quit_ || !queue_.empty(); });
        if (quit_)
            return;
        const int page = queue_.front();
        queue_.pop_front();
        const std::uint64_t generation = pdf_.generation();
        // Pages already cached and numbers below 1 are dropped without drawing.
        if (findLocked(generation, page) || page < 1)
            continue;
        RenderCancel cancel;
        working_ = page;
        workingGeneration_ = generation;
        // The cancel object lives on this stack. Others reach it only through workingCancel_ under
        // the lock, and the pointer is reset to null before the object goes out of scope.
        workingCancel_ = &cancel;
        lock.unlock();
        auto image = std::make_shared<const RgbImage>(pdf_.renderPage(page, dpi_, &cancel));
        lock.lock();
        // A cancelled or outdated drawing is thrown away rather than cached.
        if (!cancel.cancelled() && pdf_.generation() == generation)
            storeLocked(generation, page, std::move(image));
        working_ = 0;
        workingCancel_ = nullptr;
        // Wakes a render waiting on this page, as well as stop and waitIdle.
        changed_.notify_all();
    }
}

} // namespace viewer
