#include "viewer/tile_renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace viewer {

int scaleKeyOf(double scale) {
    return static_cast<int>(std::lround(scale * 1024));
}

double scaleOfKey(int key) {
    return key / 1024.0;
}

namespace {

int devicePixels(double points, double scale) {
    return static_cast<int>(std::ceil(points * scale - 1e-6));
}

// Tiles are drawn as the screen keeps its pixels, so showing them converts nothing.
constexpr PixelFormat screenFormat =
    std::endian::native == std::endian::little ? PixelFormat::Bgrx : PixelFormat::Rgb;

double previewScale(PageSize size) {
    const double longest = std::max(size.width, size.height);
    return longest > 0 ? previewLongestSide / longest : 1;
}

} // namespace

PixelArea tileArea(const TileKey& key, PageSize pageSize) {
    const double scale = scaleOfKey(key.scaleKey);
    const int width = devicePixels(pageSize.width, scale);
    const int height = devicePixels(pageSize.height, scale);
    const bool view = key.kind == JobKind::View;
    PixelArea area{view ? key.column : key.column * tileSize, view ? key.row : key.row * tileSize,
                   0, 0};
    area.width = std::clamp(width - area.x, 0, view ? key.width : tileSize);
    area.height = std::clamp(height - area.y, 0, view ? key.height : tileSize);
    return area;
}

std::vector<TileKey> tilesCovering(std::uint64_t generation, int page, double scale,
                                   PixelArea area) {
    std::vector<TileKey> tiles;
    if (area.width <= 0 || area.height <= 0)
        return tiles;
    const int key = scaleKeyOf(scale);
    const int firstColumn = area.x / tileSize, lastColumn = (area.x + area.width - 1) / tileSize;
    const int firstRow = area.y / tileSize, lastRow = (area.y + area.height - 1) / tileSize;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column)
            tiles.push_back({generation, page, JobKind::Tile, key, column, row});
    const double middleX = area.x + area.width / 2.0, middleY = area.y + area.height / 2.0;
    auto distance = [&](const TileKey& tile) {
        const double x = (tile.column + 0.5) * tileSize - middleX;
        const double y = (tile.row + 0.5) * tileSize - middleY;
        return x * x + y * y;
    };
    std::stable_sort(tiles.begin(), tiles.end(),
                     [&](const TileKey& a, const TileKey& b) { return distance(a) < distance(b); });
    return tiles;
}

TileRenderer::TileRenderer(PdfLibrary& pdf, size_t cacheBytes, int threads)
    : pdf_(pdf), cacheBytes_(cacheBytes) {
#ifdef __GLIBC__
    // Pixels come and go in buffers of a quarter megabyte and more. Left to its own threshold,
    // the allocator soon serves them from the heap, where freed ones scatter and memory grows
    // past the cache's bound; mapped on their own, they go back to the system when dropped.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    for (int i = 0; i < std::max(threads, 1); ++i) {
        try {
            workers_.emplace_back(
                [this, context = pdf_.newDrawingContext()](std::stop_token stop) mutable {
                    work(stop, std::move(context));
                });
        } catch (const std::system_error&) {
            break;
        }
    }
}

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

void TileRenderer::setMinLineWidth(float width) {
    std::lock_guard lock(mutex_);
    minLineWidth_ = width;
}

TileRenderer::Entry* TileRenderer::findLocked(const TileKey& key) {
    const auto found = index_.find(key);
    if (found == index_.end())
        return nullptr;
    cache_.splice(cache_.begin(), cache_, found->second);
    return &*found->second;
}

void TileRenderer::storeLocked(Entry entry) {
    if (entry.bytes > cacheBytes_ || index_.count(entry.key))
        return;
    bytes_ += entry.bytes;
    cache_.push_front(std::move(entry));
    index_[cache_.front().key] = cache_.begin();
    while (bytes_ > cacheBytes_ && !cache_.empty()) {
        bytes_ -= cache_.back().bytes;
        index_.erase(cache_.back().key);
        cache_.pop_back();
    }
}

void TileRenderer::eraseLocked(const TileKey& key) {
    const auto found = index_.find(key);
    if (found == index_.end())
        return;
    bytes_ -= found->second->bytes;
    cache_.erase(found->second);
    index_.erase(found);
}

PageImage TileRenderer::cachedImage(const TileKey& key) {
    std::lock_guard lock(mutex_);
    const Entry* entry = findLocked(key);
    return entry ? entry->image : nullptr;
}

std::optional<PageSize> TileRenderer::recordedSize(std::uint64_t generation, int page) {
    std::lock_guard lock(mutex_);
    for (const JobKind kind : {JobKind::Record, JobKind::Glimpse})
        if (const Entry* entry = findLocked({generation, page, kind}); entry && entry->recorded)
            return entry->recorded->size;
    return std::nullopt;
}

void TileRenderer::request(std::vector<TileKey> jobs, size_t foreground) {
    {
        std::lock_guard lock(mutex_);
        foreground = std::min(foreground, jobs.size());
        const bool waiting = std::any_of(jobs.begin(), jobs.begin() + static_cast<long>(foreground),
                                         [&](const TileKey& job) { return !index_.count(job); });
        const std::set<TileKey> wanted(
            jobs.begin(), jobs.begin() + static_cast<long>(waiting ? foreground : jobs.size()));
        for (const Working& working : working_)
            if (working.keys.front().kind != JobKind::Record &&
                std::none_of(working.keys.begin(), working.keys.end(),
                             [&](const TileKey& key) { return wanted.count(key); }))
                working.cancel->cancel(); // nobody looks at it now
        // A page is read while any work asks for it, ahead or not; a page nobody asks for any
        // more (turned past, scrolled away) stops being read.
        const std::set<TileKey> asked(jobs.begin(), jobs.end());
        for (const Working& working : working_)
            if (working.keys.front().kind == JobKind::Record && !asked.count(working.keys.front()))
                working.cancel->cancel();
        for (const auto& [page, recording] : recordings_)
            if (!asked.count({page.first, page.second, JobKind::Record})) {
                recording->unasked = true;
                recording->stop.cancel();
            }
        queue_.clear();
        for (const TileKey& job : jobs)
            if (!index_.count(job))
                queue_.push_back(job);
        foreground_ = std::set<TileKey>(jobs.begin(), jobs.begin() + static_cast<long>(foreground));
        foregroundPage_ = foreground > 0 ? std::pair{jobs.front().generation, jobs.front().page}
                                         : std::pair<std::uint64_t, int>{0, 0};
    }
    changed_.notify_all();
}

void TileRenderer::clear() {
    std::unique_lock lock(mutex_);
    queue_.clear();
    for (const Working& working : working_)
        working.cancel->cancel();
    changed_.wait(lock, [&] { return working_.empty(); });
    cache_.clear();
    index_.clear();
    bytes_ = 0;
}

void TileRenderer::waitIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return (queue_.empty() && working_.empty()) || workers_.empty(); });
}

size_t TileRenderer::cachedBytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::set<std::thread::id> TileRenderer::drawingThreads() const {
    std::lock_guard lock(mutex_);
    return drawingThreads_;
}

std::shared_ptr<const RecordedPage> TileRenderer::recordedLocked(std::unique_lock<std::mutex>& lock,
                                                                 const TileKey& job,
                                                                 RenderCancel& cancel,
                                                                 DrawingContext& context) {
    const TileKey listKey{job.generation, job.page, JobKind::Record};
    const std::pair page{job.generation, job.page};
    while (!cancel.cancelled()) {
        if (const Entry* entry = findLocked(listKey))
            return entry->recorded;
        const auto recording = recordings_.find(page);
        if (recording == recordings_.end())
            break;
        // Another worker records this page.
        if (!glimpseLocked(lock, job, *recording->second, context))
            changed_.wait(lock);
    }
    if (cancel.cancelled() || pdf_.generation() != job.generation)
        return nullptr;
    Recording recording;
    recordings_[page] = &recording;
    lock.unlock();
    auto recorded = pdf_.recordPage(job.page, &recording.stop);
    lock.lock();
    if (recorded && !recorded->complete && !recording.unasked) {
        // Stopped for a glimpse: what was read so far goes to the worker that asked, and the
        // page is read again, whole.
        recording.partial = std::make_shared<const RecordedPage>(std::move(*recorded));
        changed_.notify_all();
        lock.unlock();
        recorded = pdf_.recordPage(job.page);
        lock.lock();
    }
    recordings_.erase(page);
    changed_.notify_all();
    if (!recorded || !recorded->complete || recorded->generation != job.generation)
        return nullptr;
    auto shared = std::make_shared<const RecordedPage>(std::move(*recorded));
    storeLocked({listKey, shared->bytes + sizeof(RecordedPage), nullptr, shared});
    return shared;
}

bool TileRenderer::glimpseLocked(std::unique_lock<std::mutex>& lock, const TileKey& job,
                                 Recording& recording, DrawingContext& context) {
    if (std::pair{job.generation, job.page} != foregroundPage_ || recording.glimpseTaken ||
        index_.count({job.generation, job.page, JobKind::Preview}))
        return false; // nobody waits for this page, or it has been seen already
    if (!recording.glimpseAsked) {
        const std::pair page{job.generation, job.page};
        const auto started = recording.started;
        if (changed_.wait_until(lock, started + glimpseAfter) == std::cv_status::timeout) {
            // The recording may have ended while this worker waited.
            if (const auto still = recordings_.find(page);
                still != recordings_.end() && still->second->started == started) {
                still->second->glimpseAsked = true;
                still->second->stop.cancel();
            }
        }
        return true; // look again
    }
    if (!recording.partial)
        return false;
    recording.glimpseTaken = true;
    const std::shared_ptr<const RecordedPage> partial = recording.partial; // the recording goes
    RenderCancel unstoppable; // small, and the reader waits for it
    auto image = drawPreviewLocked(lock, *partial, context, unstoppable);
    if (!image->empty())
        // The partial list stays beside its picture, for the page's size, until the preview
        // takes the picture's place.
        storeLocked({{job.generation, job.page, JobKind::Glimpse},
                     image->bytes() + partial->bytes + sizeof(RgbImage),
                     image,
                     partial});
    notifyReadyLocked(lock);
    return true;
}

PageImage TileRenderer::drawPreviewLocked(std::unique_lock<std::mutex>& lock,
                                          const RecordedPage& recorded, DrawingContext& context,
                                          RenderCancel& cancel) {
    const float minLineWidth = minLineWidth_;
    lock.unlock();
    const double scale = previewScale(recorded.size);
    const PixelArea area{0, 0, devicePixels(recorded.size.width, scale),
                         devicePixels(recorded.size.height, scale)};
    auto image = std::make_shared<const RgbImage>(pdf_.drawRecorded(
        *recorded.list, scale, area, minLineWidth, &cancel, &context, screenFormat));
    lock.lock();
    return image;
}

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
                           [&](const TileKey& key) { return foreground_.count(key) != 0; });
    });
}

bool TileRenderer::underWayLocked(const TileKey& key) const {
    return std::any_of(working_.begin(), working_.end(), [&](const Working& working) {
        return std::find(working.keys.begin(), working.keys.end(), key) != working.keys.end();
    });
}

std::vector<TileKey> TileRenderer::takeNeighboursLocked(const TileKey& first) {
    auto samePicture = [&](const TileKey& key) {
        return key.kind == JobKind::Tile && key.generation == first.generation &&
               key.page == first.page && key.scaleKey == first.scaleKey;
    };
    std::set<std::pair<int, int>> waiting{{first.column, first.row}}; // columns and rows
    int left = first.column, right = first.column, top = first.row, bottom = first.row;
    for (const TileKey& key : queue_)
        if (samePicture(key) && !index_.count(key) && !underWayLocked(key)) {
            waiting.insert({key.column, key.row});
            left = std::min(left, key.column), right = std::max(right, key.column);
            top = std::min(top, key.row), bottom = std::max(bottom, key.row);
        }
    size_t underWay = 0;
    for (const Working& working : working_)
        underWay += static_cast<size_t>(
            std::count_if(working.keys.begin(), working.keys.end(), samePicture));
    const size_t workers = std::max<size_t>(workers_.size(), 1);
    const size_t share = (waiting.size() + underWay + workers - 1) / workers;
    auto take = [&] {
        std::vector<TileKey> tiles;
        for (int row = top; row <= bottom; ++row)
            for (int column = left; column <= right; ++column)
                tiles.push_back(
                    {first.generation, first.page, JobKind::Tile, first.scaleKey, column, row});
        std::erase_if(queue_, [&](const TileKey& key) {
            return std::find(tiles.begin(), tiles.end(), key) != tiles.end();
        });
        return tiles;
    };
    const int width = right - left + 1, height = bottom - top + 1;
    if (waiting.size() == static_cast<size_t>(width) * static_cast<size_t>(height)) {
        // All of a rectangle waits (a new view): strips of it across the longer side.
        const int parts = static_cast<int>((waiting.size() + share - 1) / share);
        const bool columns = width >= height;
        const int from = columns ? left : top, length = columns ? width : height;
        const int at = (columns ? first.column : first.row) - from;
        int part = 0;
        while (from + length * (part + 1) / parts <= from + at)
            ++part;
        const int start = from + length * part / parts,
                  end = from + length * (part + 1) / parts - 1;
        (columns ? left : top) = start;
        (columns ? right : bottom) = end;
        return take();
    }
    left = right = first.column;
    top = bottom = first.row;
    auto allWaiting = [&](int fromColumn, int toColumn, int fromRow, int toRow) {
        for (int row = fromRow; row <= toRow; ++row)
            for (int column = fromColumn; column <= toColumn; ++column)
                if (!waiting.count({column, row}))
                    return false;
        return true;
    };
    auto growSideways = [&] {
        if (allWaiting(right + 1, right + 1, top, bottom))
            return ++right, true;
        if (allWaiting(left - 1, left - 1, top, bottom))
            return --left, true;
        return false;
    };
    auto growUpOrDown = [&] {
        if (allWaiting(left, right, bottom + 1, bottom + 1))
            return ++bottom, true;
        if (allWaiting(left, right, top - 1, top - 1))
            return --top, true;
        return false;
    };
    // A column or a row at a time, the shorter side first, while the share allows.
    for (bool grown = true; grown;) {
        const size_t width = static_cast<size_t>(right - left + 1);
        const size_t height = static_cast<size_t>(bottom - top + 1);
        const bool wider = (width + 1) * height <= share, taller = width * (height + 1) <= share;
        grown = width <= height ? (wider && growSideways()) || (taller && growUpOrDown())
                                : (taller && growUpOrDown()) || (wider && growSideways());
    }
    return take();
}

void TileRenderer::drawTilesLocked(std::unique_lock<std::mutex>& lock,
                                   const std::vector<TileKey>& tiles, const RecordedPage& recorded,
                                   DrawingContext& context, RenderCancel& cancel) {
    const float minLineWidth = minLineWidth_;
    lock.unlock();
    const PixelArea first = tileArea(tiles.front(), recorded.size);
    const PixelArea last = tileArea(tiles.back(), recorded.size);
    const PixelArea area{first.x, first.y, last.x + last.width - first.x,
                         last.y + last.height - first.y};
    const RgbImage drawn = pdf_.drawRecorded(*recorded.list, scaleOfKey(tiles.front().scaleKey),
                                             area, minLineWidth, &cancel, &context, screenFormat);
    std::vector<std::pair<TileKey, PageImage>> images;
    if (!drawn.empty() && !cancel.cancelled()) {
        for (const TileKey& tile : tiles) {
            const PixelArea at = tileArea(tile, recorded.size);
            if (at.width <= 0 || at.height <= 0)
                continue;
            if (tiles.size() == 1) {
                images.emplace_back(tile, std::make_shared<const RgbImage>(drawn));
                continue;
            }
            RgbImage image{at.width, at.height, at.width * drawn.bytesPerPixel(),
                           0,        nullptr,   drawn.format};
            image.size = static_cast<size_t>(image.stride) * static_cast<size_t>(image.height);
            image.pixels = std::make_shared_for_overwrite<unsigned char[]>(image.size);
            for (int y = 0; y < at.height; ++y)
                std::memcpy(image.pixels.get() + static_cast<size_t>(y) * image.stride,
                            drawn.pixels.get() +
                                static_cast<size_t>(at.y - area.y + y) * drawn.stride +
                                static_cast<size_t>(at.x - area.x) * drawn.bytesPerPixel(),
                            static_cast<size_t>(image.stride));
            images.emplace_back(tile, std::make_shared<const RgbImage>(std::move(image)));
        }
    }
    lock.lock();
    if (cancel.cancelled())
        return;
    for (auto& [tile, image] : images)
        storeLocked({tile, image->bytes() + sizeof(RgbImage), std::move(image), nullptr});
}

void TileRenderer::work(std::stop_token stop, DrawingContext context) {
    std::unique_lock lock(mutex_);
    while (true) {
        // Work nobody waits for waits itself while what the reader waits for is under way: the
        // two would share the processor and locks, and slow the one the reader sees.
        changed_.wait(lock, stop, [&] {
            return !queue_.empty() &&
                   (foreground_.count(queue_.front()) || !foregroundUnderWayLocked());
        });
        if (stop.stop_requested())
            return;
        const TileKey job = queue_.front();
        queue_.pop_front();
        if (underWayLocked(job) || index_.count(job))
            continue;
        RenderCancel cancel;
        std::vector<TileKey> tiles;
        if (job.kind == JobKind::Tile)
            tiles = takeNeighboursLocked(job);
        else if (job.kind == JobKind::View)
            tiles = {job};
        working_.push_back({tiles.empty() ? std::vector{job} : tiles, &cancel});
        const auto recorded = recordedLocked(lock, job, cancel, context);
        if (recorded && job.kind != JobKind::Record && !cancel.cancelled()) {
            drawingThreads_.insert(std::this_thread::get_id());
            if (!tiles.empty()) {
                drawTilesLocked(lock, tiles, *recorded, context, cancel);
            } else {
                auto image = drawPreviewLocked(lock, *recorded, context, cancel);
                if (!image->empty() && !cancel.cancelled()) {
                    storeLocked({job, image->bytes() + sizeof(RgbImage), image, nullptr});
                    eraseLocked({job.generation, job.page, JobKind::Glimpse}); // stood in till now
                }
            }
        }
        std::erase_if(working_, [&](const Working& w) { return w.cancel == &cancel; });
        changed_.notify_all();
        notifyReadyLocked(lock);
    }
}

} // namespace viewer
