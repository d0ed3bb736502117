#include "viewer/tile_renderer.h"

#include <algorithm>
#include <cmath>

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

double previewScale(PageSize size) {
    const double longest = std::max(size.width, size.height);
    return longest > 0 ? previewLongestSide / longest : 1;
}

} // namespace

PixelArea tileArea(const TileKey& key, PageSize pageSize) {
    const double scale = scaleOfKey(key.scaleKey);
    const int width = devicePixels(pageSize.width, scale);
    const int height = devicePixels(pageSize.height, scale);
    PixelArea area{key.column * tileSize, key.row * tileSize, 0, 0};
    area.width = std::clamp(width - area.x, 0, tileSize);
    area.height = std::clamp(height - area.y, 0, tileSize);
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

PageImage TileRenderer::cachedImage(const TileKey& key) {
    std::lock_guard lock(mutex_);
    const Entry* entry = findLocked(key);
    return entry ? entry->image : nullptr;
}

std::optional<PageSize> TileRenderer::recordedSize(std::uint64_t generation, int page) {
    std::lock_guard lock(mutex_);
    const Entry* entry = findLocked({generation, page, JobKind::Record});
    if (!entry || !entry->recorded)
        return std::nullopt;
    return entry->recorded->size;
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
            if (working.key.kind != JobKind::Record && !wanted.count(working.key))
                working.cancel->cancel(); // nobody looks at it now
        queue_.clear();
        for (const TileKey& job : jobs)
            if (!index_.count(job))
                queue_.push_back(job);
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
                                                                 RenderCancel& cancel) {
    const TileKey listKey{job.generation, job.page, JobKind::Record};
    const std::pair page{job.generation, job.page};
    while (true) {
        if (const Entry* entry = findLocked(listKey))
            return entry->recorded;
        if (!recording_.count(page))
            break;
        changed_.wait(lock); // another worker records this page
        if (cancel.cancelled())
            return nullptr;
    }
    if (pdf_.generation() != job.generation)
        return nullptr;
    recording_.insert(page);
    lock.unlock();
    auto recorded = pdf_.recordPage(job.page);
    lock.lock();
    recording_.erase(page);
    changed_.notify_all();
    if (!recorded || recorded->generation != job.generation)
        return nullptr;
    auto shared = std::make_shared<const RecordedPage>(std::move(*recorded));
    storeLocked({listKey, shared->bytes + sizeof(RecordedPage), nullptr, shared});
    return shared;
}

void TileRenderer::work(std::stop_token stop, DrawingContext context) {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, stop, [&] { return !queue_.empty(); });
        if (stop.stop_requested())
            return;
        const TileKey job = queue_.front();
        queue_.pop_front();
        const bool underWay = std::any_of(working_.begin(), working_.end(),
                                          [&](const Working& w) { return w.key == job; });
        if (underWay || index_.count(job))
            continue;
        RenderCancel cancel;
        working_.push_back({job, &cancel});
        const auto recorded = recordedLocked(lock, job, cancel);
        if (recorded && job.kind != JobKind::Record && !cancel.cancelled()) {
            const float minLineWidth = minLineWidth_;
            drawingThreads_.insert(std::this_thread::get_id());
            lock.unlock();
            const bool preview = job.kind == JobKind::Preview;
            const double scale = preview ? previewScale(recorded->size) : scaleOfKey(job.scaleKey);
            const PixelArea area = preview
                                       ? PixelArea{0, 0, devicePixels(recorded->size.width, scale),
                                                   devicePixels(recorded->size.height, scale)}
                                       : tileArea(job, recorded->size);
            auto image = std::make_shared<const RgbImage>(
                pdf_.drawRecorded(*recorded->list, scale, area, minLineWidth, &cancel, &context));
            lock.lock();
            if (!image->empty() && !cancel.cancelled())
                storeLocked({job, image->bytes() + sizeof(RgbImage), image, nullptr});
        }
        std::erase_if(working_, [&](const Working& w) { return w.cancel == &cancel; });
        changed_.notify_all();
        if (auto ready = onReady_) {
            lock.unlock();
            ready();
            lock.lock();
        }
    }
}

} // namespace viewer
