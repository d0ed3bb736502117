#pragma once
// Pages drawn in tiles by worker threads: each page is recorded once as a display list, then its
// tiles at any scale, views of it, and a small preview of the whole page, are drawn from that
// list. One cache, bounded in bytes, holds lists, tiles, views, glimpses and previews. The window
// never waits here: it takes what is cached and asks for the rest.
#include "viewer/pdf_library.h"

#include <chrono>
#include <compare>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace viewer {

using PageImage = std::shared_ptr<const RgbImage>;

// Device pixels. Drawing walks the page's whole display list, however little of the page it
// draws: a worker draws neighbouring tiles that are waiting in one walk, sharing the tiles in
// view among the workers.
inline constexpr int tileSize = 256;
inline constexpr int previewLongestSide = 512;

// Scales (device pixels per point) are compared through a whole-number key.
int scaleKeyOf(double scale);
double scaleOfKey(int key);

// A glimpse is a first look at a page still being read, drawn from what was read so far at the
// preview's size; it is never asked for, the preview takes its place.
//
// A view is a piece of the page exactly as far as the window shows it, drawn when the reader
// zooms and no tile of the new scale is there yet: fewer pixels than the tiles around it, sooner
// sharp. The tiles follow, for scrolling.
enum class JobKind { Record, Preview, Tile, Glimpse, View };

// A worker waiting for the page the reader waits for, while another reads it, takes a glimpse
// once the reading has taken this long.
inline constexpr std::chrono::milliseconds glimpseAfter{4};

struct TileKey {
    std::uint64_t generation = 0;
    int page = 0;
    JobKind kind = JobKind::Tile;
    int scaleKey = 0; // tiles and views
    int column = 0;   // of a tile; a view's left edge in device pixels
    int row = 0;      // of a tile; a view's top edge
    int width = 0;    // a view's, in device pixels
    int height = 0;
    auto operator<=>(const TileKey&) const = default;
};

// The device-pixel area a tile or a view covers on a page of `pageSize` points drawn at its scale.
PixelArea tileArea(const TileKey& key, PageSize pageSize);
// The tiles covering `area` (device pixels) of a page drawn at `scale`, those nearest the
// middle first.
std::vector<TileKey> tilesCovering(std::uint64_t generation, int page, double scale,
                                   PixelArea area);

class TileRenderer {
public:
    TileRenderer(PdfLibrary& pdf, size_t cacheBytes, int threads = 2);
    ~TileRenderer();
    TileRenderer(const TileRenderer&) = delete;
    TileRenderer& operator=(const TileRenderer&) = delete;

    // Called on a worker thread whenever a piece of work has finished.
    void setOnReady(std::function<void()> onReady);
    // Lines at least this many device pixels wide (0: as drawn).
    void setMinLineWidth(float width);

    PageImage cachedImage(const TileKey& key);
    // Known once a page is recorded or glimpsed.
    std::optional<PageSize> recordedSize(std::uint64_t generation, int page);

    // Replaces the work waiting with `jobs`, done in their order; work under way that is not
    // among them any more is cancelled. The first `foreground` jobs are what the reader waits
    // for: while one of them is not done, other work under way is cancelled too.
    void request(std::vector<TileKey> jobs, size_t foreground = SIZE_MAX);
    // Forgets everything (the document changed) after stopping the work.
    void clear();
    // Waits until no work is waiting or under way (benchmarks and tests).
    void waitIdle();

    size_t cachedBytes() const;
    size_t cacheLimit() const { return cacheBytes_; }
    // The threads that have drawn, for tests that the window's thread never does.
    std::set<std::thread::id> drawingThreads() const;

private:
    struct Entry {
        TileKey key;
        size_t bytes = 0;
        PageImage image;
        std::shared_ptr<const RecordedPage> recorded;
    };
    struct Working {
        std::vector<TileKey> keys; // one job, or the tiles drawn together
        RenderCancel* cancel = nullptr;
    };
    bool underWayLocked(const TileKey& key) const;
    bool foregroundUnderWayLocked() const;
    // `first` and the waiting tiles of its page and scale that join it in a rectangle, as many
    // as make this worker's share of them; taken from the queue.
    std::vector<TileKey> takeNeighboursLocked(const TileKey& first);
    void drawTilesLocked(std::unique_lock<std::mutex>& lock, const std::vector<TileKey>& tiles,
                         const RecordedPage& recorded, DrawingContext& context,
                         RenderCancel& cancel);
    Entry* findLocked(const TileKey& key);
    void storeLocked(Entry entry);
    void eraseLocked(const TileKey& key);
    // A page being recorded: stopped once for a glimpse, it hands over what it read so far.
    struct Recording {
        RenderCancel stop;
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
        bool glimpseAsked = false;
        std::shared_ptr<const RecordedPage> partial;
        bool glimpseTaken = false;
        bool unasked = false; // stopped: no work asks for the page any more
    };
    std::shared_ptr<const RecordedPage> recordedLocked(std::unique_lock<std::mutex>& lock,
                                                       const TileKey& job, RenderCancel& cancel,
                                                       DrawingContext& context);
    // While another worker records the page `job` is for: true when this worker did something
    // towards a glimpse of it (and should look again), false when there is nothing to do but wait.
    bool glimpseLocked(std::unique_lock<std::mutex>& lock, const TileKey& job, Recording& recording,
                       DrawingContext& context);
    // The whole of `recorded` at the preview's size, drawn unlocked.
    PageImage drawPreviewLocked(std::unique_lock<std::mutex>& lock, const RecordedPage& recorded,
                                DrawingContext& context, RenderCancel& cancel);
    void notifyReadyLocked(std::unique_lock<std::mutex>& lock);
    void work(std::stop_token stop, DrawingContext context);

    PdfLibrary& pdf_;
    const size_t cacheBytes_;

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::list<Entry> cache_; // most recently used first
    std::map<TileKey, std::list<Entry>::iterator> index_;
    size_t bytes_ = 0;
    std::deque<TileKey> queue_;
    std::vector<Working> working_;
    std::map<std::pair<std::uint64_t, int>, Recording*> recordings_; // pages being recorded now
    std::set<TileKey> foreground_;                                   // what the reader waits for
    std::pair<std::uint64_t, int> foregroundPage_{0, 0}; // the page the reader waits for
    std::set<std::thread::id> drawingThreads_;
    std::function<void()> onReady_;
    float minLineWidth_ = 0;
    std::vector<std::jthread> workers_; // last: they stop before the state above goes
};

} // namespace viewer
