/*
 * Runs worker threads that turn queued WorkKeys into cached page records and pictures. The window
 * calls request() with the jobs it wants, the ones it waits for first. Each pass of a worker frees
 * what the cache dropped, or pops a job, registers its RenderCancel in working_, gets the page
 * record through recordedLocked, and then sorts, mirrors, draws a batch of tiles or a view piece,
 * or draws a preview into cache_. All shared state sits under mutex_; drawing runs unlocked with
 * settings copied beforehand, and freed records and pictures pass through garbage_ so that
 * destructors run on a worker outside the lock.
 */
#include "viewer/tile_renderer.h"

#include "util/thread_clock.h"
#include "util/thread_scheduling.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace viewer {

namespace {

constexpr int workerNiceness = 4;

// Tiles are drawn as the screen keeps its pixels, so showing them converts nothing.
constexpr pdf::PixelFormat screenFormat =
    std::endian::native == std::endian::little ? pdf::PixelFormat::Bgrx : pdf::PixelFormat::Rgb;

} // namespace

// Only worker 1 draws with a second context from mirror_: mirror_ exists only with more than one
// thread, and only then is index 1 reached. If a thread cannot be started, the workers made so far
// carry on alone; with none, waitIdle() returns at once.
TileRenderer::TileRenderer(pdf::PdfLibrary& pdf, size_t cacheBytes, int threads)
    : pdf_(pdf), cache_(cacheBytes) {
    // The second opening reads only the page shown, again: it keeps little for the next.
    if (threads > 1)
        mirror_ = std::make_unique<pdf::PdfLibrary>(size_t{16} << 20);
    for (int i = 0; i < std::max(threads, 1); ++i) {
        try {
            WorkerContexts contexts{pdf_.newDrawingContext(),
                                    i == 1 ? mirror_->newDrawingContext() : pdf::DrawingContext{}};
            workers_.emplace_back(
                [this, contexts = std::move(contexts)](std::stop_token stop) mutable {
                    // Below the window's thread: when both want a processor, the window's
                    // events and frames come first.
                    util::scheduleAsWorker(workerNiceness);
                    work(stop, std::move(contexts));
                });
        } catch (const std::system_error&) {
            break;
        }
    }
}

// Cancels under the lock first so drawings under way end early, then asks the threads to stop;
// clearing workers_ joins each of them.
TileRenderer::~TileRenderer() {
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        for (const Working& working : working_)
            working.cancel->cancel();
    }
    for (auto& worker : workers_)
        worker.request_stop();
    workers_.clear(); // joins
}

void TileRenderer::setOnReady(std::function<void()> onReady) {
    std::lock_guard lock(mutex_);
    onReady_ = std::move(onReady);
}

// Workers copy these settings under the lock when a drawing begins, so a change applies only to
// drawings begun afterwards.
void TileRenderer::setMinLineWidth(float width) {
    std::lock_guard lock(mutex_);
    minLineWidth_ = width;
}

void TileRenderer::setColourMode(ColourMode mode) {
    std::lock_guard lock(mutex_);
    colourMode_ = mode;
}

void TileRenderer::setGlimpseAfter(std::chrono::steady_clock::duration after) {
    std::lock_guard lock(mutex_);
    glimpseAfter_ = after;
}

// Null when the key is not cached or its entry holds a record rather than a picture.
PageImage TileRenderer::cachedImage(const WorkKey& key) {
    std::lock_guard lock(mutex_);
    const RenderCache::Entry* entry = cache_.find(key);
    return entry ? entry->image : nullptr;
}

// Looks in three places in order: the whole record, the partial record a glimpse kept, then a
// recording under way, whose size may still be unset.
std::optional<pdf::PageSize> TileRenderer::recordedSize(std::uint64_t generation, int page) {
    std::lock_guard lock(mutex_);
    if (const auto recorded = findRecordLocked(generation, page))
        return recorded->size;
    if (const RenderCache::Entry* entry = cache_.find({generation, page, JobKind::Glimpse});
        entry && entry->recorded)
        return entry->recorded->size;
    if (const auto recording = recordings_.find({generation, page}); recording != recordings_.end())
        return recording->second->size;
    return std::nullopt;
}

std::shared_ptr<const pdf::RecordedPage> TileRenderer::recordedPage(std::uint64_t generation,
                                                                    int page) {
    std::lock_guard lock(mutex_);
    return findRecordLocked(generation, page);
}

bool TileRenderer::pageRead(std::uint64_t generation, int page) {
    std::lock_guard lock(mutex_);
    const auto recorded = findRecordLocked(generation, page); // held by the cache as well
    return recorded && recorded->complete;
}

std::pair<float, ColourMode> TileRenderer::drawingChoices() {
    std::lock_guard lock(mutex_);
    return {minLineWidth_, colourMode_};
}

std::vector<BandCost> TileRenderer::firstViewCosts(std::uint64_t generation, int page) const {
    std::lock_guard lock(mutex_);
    return firstViewCosts_.forPage(generation, page);
}

// Example: with a cache limit of 512 MiB, a record over 64 MiB is never sorted.
bool TileRenderer::tooLargeToSortLocked(const pdf::RecordedPage& recorded) const {
    // A record that fills much of the cache would crowd everything else out sorted.
    return recorded.bytes > cache_.limit() / 8;
}

// Only a complete record is sorted, and only once; never one too large or one whose sorting
// already proved not to pay.
bool TileRenderer::worthSortingLocked(const WorkKey& job, const pdf::RecordedPage& recorded) const {
    return recorded.complete && !recorded.sorted && !tooLargeToSortLocked(recorded) &&
           !unsortable_.count({job.generation, job.page});
}

bool TileRenderer::walksWholeRecord(std::uint64_t generation, int page) {
    std::lock_guard lock(mutex_);
    const auto recorded = findRecordLocked(generation, page);
    return recorded && recorded->complete && !recorded->sorted && tooLargeToSortLocked(*recorded);
}

// A Mirror job counts as done at once with a single worker. A Sort job whose page has no record
// yet is not done, so it stays queued until the page is read; after that it is done as soon as
// sorting is no longer worth it.
bool TileRenderer::doneLocked(const WorkKey& job) {
    if (job.kind == JobKind::Mirror)
        return !mirror_ || cache_.contains(job) || unmirrorable_.count({job.generation, job.page});
    if (job.kind != JobKind::Sort)
        return cache_.contains(job);
    const auto recorded = findRecordLocked(job.generation, job.page);
    return recorded && !worthSortingLocked(job, *recorded);
}

// The oversized record is checked second: it is held outside the cache, so the cache never finds
// it.
std::shared_ptr<const pdf::RecordedPage> TileRenderer::findRecordLocked(std::uint64_t generation,
                                                                        int page) {
    const WorkKey key{generation, page, JobKind::Record};
    if (const RenderCache::Entry* entry = cache_.find(key))
        return entry->recorded;
    return oversized_.key == key ? oversized_.recorded : nullptr;
}

// While a foreground job is not done, only the foreground keys count as wanted, so picture work
// under way for anything else is cancelled and the processors go to what the reader waits for;
// reading is cancelled only for pages no job asks for. The queue is then rebuilt in the given
// order, without jobs already done.
void TileRenderer::request(std::vector<WorkKey> jobs, size_t foreground) {
    {
        std::lock_guard lock(mutex_);
        foreground = std::min(foreground, jobs.size());
        const bool waiting = std::any_of(jobs.begin(), jobs.begin() + static_cast<long>(foreground),
                                         [&](const WorkKey& job) { return !doneLocked(job); });
        const std::set<WorkKey> wanted(
            jobs.begin(), jobs.begin() + static_cast<long>(waiting ? foreground : jobs.size()));
        for (const Working& working : working_)
            if (working.keys.front().kind != JobKind::Record &&
                std::none_of(working.keys.begin(), working.keys.end(),
                             [&](const WorkKey& key) { return wanted.count(key); }))
                working.cancel->cancel(); // nobody looks at it now
        // A page is read while any work asks for it, ahead or not; a page nobody asks for any
        // more (turned past, scrolled away) stops being read.
        const std::set<WorkKey> asked(jobs.begin(), jobs.end());
        for (const Working& working : working_)
            if (working.keys.front().kind == JobKind::Record && !asked.count(working.keys.front()))
                working.cancel->cancel();
        for (const auto& [page, recording] : recordings_)
            if (!asked.count({page.first, page.second, JobKind::Record})) {
                recording->unasked = true;
                recording->stop.cancel();
                recording->reread.cancel();
            }
        queue_.clear();
        for (const WorkKey& job : jobs)
            if (!doneLocked(job))
                queue_.push_back(job);
        std::set<WorkKey> asForeground(jobs.begin(), jobs.begin() + static_cast<long>(foreground));
        if (waiting) {
            showPending_ = false; // the reader waits for new work first
        } else if (!asForeground.empty() && asForeground != foreground_) {
            // A new view whose every picture is drawn already (a page drawn ahead): the window
            // shows it first, as it would a view just drawn.
            showPending_ = true;
            showBy_ = std::chrono::steady_clock::now() + showWithin_;
        }
        foreground_ = std::move(asForeground);
        // jobs.front() exists here, since foreground is above 0 only when jobs is non-empty.
        foregroundPage_ = foreground > 0 ? std::pair{jobs.front().generation, jobs.front().page}
                                         : std::pair<std::uint64_t, int>{0, 0};
    }
    // Notified after the lock is released, so woken workers do not block on it straight away.
    changed_.notify_all();
}

void TileRenderer::cancelAllLocked() {
    queue_.clear();
    for (const Working& working : working_)
        working.cancel->cancel();
    for (const auto& [page, recording] : recordings_) {
        recording->unasked = true;
        recording->stop.cancel();
        recording->reread.cancel();
    }
}

// Dropped cache entries and the previous oversized record go to garbage_, to be freed by a worker
// outside the lock; the pages known not to sort or mirror are forgotten along with the document.
void TileRenderer::clear() {
    {
        std::lock_guard lock(mutex_);
        cancelAllLocked();
        ++epoch_;
        unsortable_.clear();
        unmirrorable_.clear();
        discardLocked(cache_.clear());
        keepOversizedLocked({});
    }
    changed_.notify_all();
}

// Record, Sort and Mirror work carries on; other work under way is cancelled, and only entries
// holding a picture leave the cache, so pages already read are not read again.
void TileRenderer::dropPictures() {
    {
        std::lock_guard lock(mutex_);
        for (const Working& working : working_)
            if (working.keys.front().kind != JobKind::Record &&
                working.keys.front().kind != JobKind::Sort &&
                working.keys.front().kind != JobKind::Mirror)
                working.cancel->cancel();
        ++pictureEpoch_;
        discardLocked(
            cache_.eraseIf([](const RenderCache::Entry& entry) { return entry.image != nullptr; }));
    }
    changed_.notify_all();
}

void TileRenderer::stopReading() {
    {
        std::lock_guard lock(mutex_);
        for (const Working& working : working_)
            if (working.keys.front().kind == JobKind::Record)
                working.cancel->cancel();
        for (const auto& [page, recording] : recordings_) {
            recording->unasked = true;
            recording->stop.cancel();
            recording->reread.cancel();
        }
        std::erase_if(queue_, [](const WorkKey& key) { return key.kind == JobKind::Record; });
    }
    changed_.notify_all();
}

size_t TileRenderer::recordingsStarted() const {
    std::lock_guard lock(mutex_);
    return recordingsStarted_;
}

bool TileRenderer::readsQuickly(std::uint64_t generation) const {
    std::lock_guard lock(mutex_);
    return readsQuicklyLocked(generation);
}

bool TileRenderer::readsQuicklyLocked(std::uint64_t generation) const {
    return lastReading_.generation == generation && lastReading_.took < quickReading;
}

// The no-workers case keeps this from waiting forever when no thread could be started; garbage
// still to be freed is not waited for.
void TileRenderer::waitIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return (queue_.empty() && working_.empty()) || workers_.empty(); });
}

size_t TileRenderer::cachedBytes() const {
    std::lock_guard lock(mutex_);
    return cache_.bytes();
}

std::set<std::thread::id> TileRenderer::drawingThreads() const {
    std::lock_guard lock(mutex_);
    return drawingThreads_;
}

// Settings are copied under the lock, the drawing runs unlocked, and the lock is taken again
// before returning, so the caller holds it as before. The image comes back even when cancelled;
// the caller checks.
PageImage TileRenderer::drawPreviewLocked(std::unique_lock<std::mutex>& lock,
                                          const pdf::RecordedPage& recorded,
                                          pdf::DrawingContext& context, pdf::RenderCancel& cancel) {
    const float minLineWidth = minLineWidth_;
    const ColourMode colours = colourMode_;
    lock.unlock();
    const double scale = previewScale(recorded.size);
    const pdf::PixelArea area = pageArea(recorded.size, scale);
    pdf::PixelImage drawn = pdf_.drawRecorded(*recorded.list, scale, area, minLineWidth, &cancel,
                                              &context, screenFormat);
    applyColourMode(drawn, colours);
    auto image = std::make_shared<const pdf::PixelImage>(std::move(drawn));
    lock.lock();
    return image;
}

// The callback is copied and run with the lock released, so it may call back into the renderer,
// and a setOnReady() during the call does not destroy the function being run.
void TileRenderer::notifyReadyLocked(std::unique_lock<std::mutex>& lock) {
    if (auto ready = onReady_) {
        lock.unlock();
        ready();
        lock.lock();
    }
}

bool TileRenderer::foregroundUnderWayLocked() const {
    return std::any_of(working_.begin(), working_.end(), [&](const Working& working) {
        return std::any_of(working.keys.begin(), working.keys.end(),
                           [&](const WorkKey& key) { return foreground_.count(key) != 0; });
    });
}

bool TileRenderer::underWayLocked(const WorkKey& key) const {
    return std::any_of(working_.begin(), working_.end(), [&](const Working& working) {
        return std::find(working.keys.begin(), working.keys.end(), key) != working.keys.end();
    });
}

// Gathers `first` plus the queued tiles of its picture that are neither cached nor held by a
// worker, and counts this picture's tiles other workers hold; this worker is not in working_ yet.
// Every tile of the returned span is among those waiting. The tiles come in row-major order, front
// top-left and back bottom-right, as drawTilesLocked needs, and leave the queue so no other worker
// takes them.
std::vector<WorkKey> TileRenderer::takeNeighboursLocked(const WorkKey& first) {
    auto samePicture = [&](const WorkKey& key) {
        return key.kind == JobKind::Tile && key.generation == first.generation &&
               key.page == first.page && key.scaleKey == first.scaleKey;
    };
    std::set<std::pair<int, int>> waiting{{first.column, first.row}}; // columns and rows
    for (const WorkKey& key : queue_)
        if (samePicture(key) && !cache_.contains(key) && !underWayLocked(key))
            waiting.insert({key.column, key.row});
    size_t underWay = 0;
    for (const Working& working : working_)
        underWay += static_cast<size_t>(
            std::count_if(working.keys.begin(), working.keys.end(), samePicture));
    const TileSpan span = tileBatch({first.column, first.row}, waiting, underWay, workers_.size());
    std::vector<WorkKey> tiles;
    for (int row = span.top; row <= span.bottom; ++row)
        for (int column = span.left; column <= span.right; ++column)
            tiles.push_back(
                {first.generation, first.page, JobKind::Tile, first.scaleKey, column, row});
    std::erase_if(queue_, [&](const WorkKey& key) {
        return std::find(tiles.begin(), tiles.end(), key) != tiles.end();
    });
    return tiles;
}

// The tiles are drawn as one image from the front tile's top-left to the back tile's bottom-right;
// the back tile may be clipped at the page edge, and the image then ends there. Only this thread's
// processor time is measured, so waiting for a processor does not count.
void TileRenderer::drawTilesLocked(std::unique_lock<std::mutex>& lock,
                                   const std::vector<WorkKey>& tiles,
                                   const pdf::RecordedPage& recorded, pdf::DrawingContext& context,
                                   pdf::RenderCancel& cancel) {
    const float minLineWidth = minLineWidth_;
    const ColourMode colours = colourMode_;
    lock.unlock();
    const pdf::PixelArea first = tileArea(tiles.front(), recorded.size);
    const pdf::PixelArea last = tileArea(tiles.back(), recorded.size);
    const pdf::PixelArea area{first.x, first.y, last.x + last.width - first.x,
                              last.y + last.height - first.y};
    const auto drawingFrom = util::ThreadCpuClock::now();
    pdf::PixelImage drawn = pdf_.drawRecorded(*recorded.list, scaleOfKey(tiles.front().scaleKey),
                                              area, minLineWidth, &cancel, &context, screenFormat);
    const std::chrono::duration<double, std::milli> drawingTook =
        util::ThreadCpuClock::now() - drawingFrom;
    applyColourMode(drawn, colours);
    std::vector<std::pair<WorkKey, PageImage>> images;
    if (!drawn.empty() && !cancel.cancelled()) {
        for (const WorkKey& tile : tiles) {
            const pdf::PixelArea at = tileArea(tile, recorded.size);
            if (at.width <= 0 || at.height <= 0)
                continue;
            // A single tile, as each view piece is, keeps the whole drawn image with no row
            // copying.
            if (tiles.size() == 1) {
                images.emplace_back(tile, std::make_shared<const pdf::PixelImage>(drawn));
                continue;
            }
            // Each tile gets tightly packed rows (stride = width times bytes per pixel) copied out
            // of the batch image: a tile one tileSize right of and below the area's corner reads
            // from row tileSize at byte offset tileSize times bytes per pixel.
            pdf::PixelImage image{at.width, at.height, at.width * drawn.bytesPerPixel(),
                                  0,        nullptr,   drawn.format};
            image.size = static_cast<size_t>(image.stride) * static_cast<size_t>(image.height);
            image.pixels = std::make_shared_for_overwrite<unsigned char[]>(image.size);
            for (int y = 0; y < at.height; ++y)
                std::memcpy(image.pixels.get() + static_cast<size_t>(y) * image.stride,
                            drawn.pixels.get() +
                                static_cast<size_t>(at.y - area.y + y) * drawn.stride +
                                static_cast<size_t>(at.x - area.x) * drawn.bytesPerPixel(),
                            static_cast<size_t>(image.stride));
            images.emplace_back(tile, std::make_shared<const pdf::PixelImage>(std::move(image)));
        }
    }
    lock.lock();
    // Nothing is stored once cancelled: clear() or dropPictures() may have forgotten what this was
    // drawn for.
    if (cancel.cancelled())
        return;
    // A band of a first view, drawn before anything was known of where the page's drawing lies:
    // it tells where the next page's may.
    const pdf::PixelArea page = pageArea(recorded.size, scaleOfKey(tiles.front().scaleKey));
    // Only a band across the full width of an unsorted page counts; its top and bottom are kept as
    // fractions of the page height, with the milliseconds taken. Example: page height 1000, band y
    // 250, height 250: 0.25 to 0.5.
    if (tiles.front().kind == JobKind::ViewPiece && !recorded.sorted && !images.empty() &&
        area.x == page.x && area.width == page.width && page.height > 0)
        firstViewCosts_.add(tiles.front().generation, tiles.front().page,
                            {static_cast<double>(area.y - page.y) / page.height,
                             static_cast<double>(area.y + area.height - page.y) / page.height,
                             drawingTook.count()});
    // Each entry is charged its pixel bytes plus the image struct; whatever the store pushes out
    // goes to garbage_.
    for (auto& [tile, image] : images)
        discardLocked(cache_.store(
            {tile, image->bytes() + sizeof(pdf::PixelImage), std::move(image), nullptr}));
}

// The previous oversized record is not freed here but handed to garbage_.
void TileRenderer::keepOversizedLocked(RenderCache::Entry entry) {
    RenderCache::Dropped dropped;
    dropped.push_back(std::exchange(oversized_, std::move(entry)));
    discardLocked(std::move(dropped));
}

// Wraps the record in a keyless, zero-byte entry so that dropping what may be the last reference
// happens in a worker's garbage pass, outside the lock.
void TileRenderer::letGoLocked(std::shared_ptr<const pdf::RecordedPage> recorded) {
    if (recorded)
        discardLocked({{{}, 0, nullptr, std::move(recorded)}});
}

// One woken worker is enough: it takes all of garbage_ at once.
void TileRenderer::discardLocked(RenderCache::Dropped dropped) {
    if (dropped.empty())
        return;
    garbage_.insert(garbage_.end(), std::make_move_iterator(dropped.begin()),
                    std::make_move_iterator(dropped.end()));
    changed_.notify_one();
}

void TileRenderer::work(std::stop_token stop, WorkerContexts contexts) {
    pdf::DrawingContext& context = contexts.own;
    std::unique_lock lock(mutex_);
    while (true) {
        if (!waitForWorkLocked(lock, stop))
            return;
        // Freeing comes before any new job, so dropped pictures and records do not pile up while
        // work keeps arriving.
        if (!garbage_.empty()) { // what the cache dropped goes first, outside the lock
            RenderCache::Dropped dropped = std::exchange(garbage_, {});
            lock.unlock();
            dropped.clear();
            lock.lock();
            continue;
        }
        const WorkKey job = queue_.front();
        queue_.pop_front();
        // The same job can be queued twice, or finished by another worker after it was queued; it
        // is simply skipped.
        if (underWayLocked(job) || doneLocked(job)) {
            if (queue_.empty())
                changed_.notify_all(); // idle now: waitIdle() hears it
            continue;
        }
        // Lives on this worker's stack; its address in working_ lets request(), clear() and the
        // others cancel this job, and it leaves working_ before it goes out of scope.
        pdf::RenderCancel cancel;
        std::vector<WorkKey> tiles;
        if (job.kind == JobKind::Tile)
            tiles = takeNeighboursLocked(job);
        else if (job.kind == JobKind::ViewPiece)
            tiles = {job};
        const std::vector<WorkKey> keys = tiles.empty() ? std::vector{job} : tiles;
        working_.push_back({keys, &cancel});
        // A Record job ends once this returns: none of the branches below takes that kind.
        auto recorded = recordedLocked(lock, job, cancel, context);
        if (recorded && job.kind == JobKind::Sort && !cancel.cancelled()) {
            sortLocked(lock, job, recorded, context, cancel);
        } else if (recorded && job.kind == JobKind::Mirror && !cancel.cancelled()) {
            mirrorLocked(lock, job, *recorded, cancel);
        } else if (recorded && job.kind != JobKind::Record && !cancel.cancelled()) {
            drawingThreads_.insert(std::this_thread::get_id());
            // Worker 1 draws from the page as its own opening of the document read it, with the
            // matching context, when that mirrored record exists; this call never pairs a record
            // with a context of the other family.
            const auto mirrored =
                contexts.mirror ? mirroredLocked(job.generation, job.page) : nullptr;
            if (!tiles.empty()) {
                drawTilesLocked(lock, tiles, mirrored ? *mirrored : *recorded,
                                mirrored ? contexts.mirror : context, cancel);
            } else {
                // Every remaining kind is drawn whole at the preview scale.
                auto image = drawPreviewLocked(lock, *recorded, context, cancel);
                if (!image->empty() && !cancel.cancelled()) {
                    discardLocked(cache_.store(
                        {job, image->bytes() + sizeof(pdf::PixelImage), image, nullptr}));
                    // The glimpse stood in till now.
                    discardLocked(cache_.erase({job.generation, job.page, JobKind::Glimpse}));
                }
            }
        }
        // Found by the cancel pointer, which belongs to this pass alone.
        std::erase_if(working_, [&](const Working& w) { return w.cancel == &cancel; });
        // Cancelled work does not count towards the reader's view being done.
        if (!cancel.cancelled())
            foregroundDoneLocked(keys);
        changed_.notify_all();
        // Runs even for cancelled work; the lock is released during the callback.
        notifyReadyLocked(lock);
        // The page's record may be this worker's alone by now (the cache let it go while it
        // drew).
        letGoLocked(std::move(recorded));
    }
}

} // namespace viewer
