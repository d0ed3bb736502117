#pragma once
// Pages drawn in tiles by worker threads: each page is recorded once as a display list, then its
// tiles at any scale, views of it, and a small preview of the whole page, are drawn from that
// list. One cache, bounded in bytes, holds lists, tiles, views, glimpses and previews. The window
// never waits here: it takes what is cached and asks for the rest.
#include "pdf/pdf_library.h"
#include "viewer/band_costs.h"
#include "viewer/colour_mode.h"
#include "viewer/render_cache.h"
#include "viewer/tile_geometry.h"
#include "viewer/work_key.h"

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

class TileRenderer {
public:
    TileRenderer(pdf::PdfLibrary& pdf, size_t cacheBytes, int threads = 2);
    ~TileRenderer();
    TileRenderer(const TileRenderer&) = delete;
    TileRenderer& operator=(const TileRenderer&) = delete;

    // Called on a worker thread whenever a piece of work has finished.
    void setOnReady(std::function<void()> onReady);
    // Lines at least this many device pixels wide (0: as drawn).
    void setMinLineWidth(float width);
    // How pictures are coloured from now on (the owner drops those drawn before).
    void setColourMode(ColourMode mode);
    // How long a page the reader waits for is read before a glimpse of it is taken (tests set it
    // from how long the page takes to read here). Where the document's last page read whole in
    // under 40 ms of its own processor time, a page is given 40 ms first.
    void setGlimpseAfter(std::chrono::steady_clock::duration after);

    PageImage cachedImage(const WorkKey& key);
    // Known as soon as a page's reading has begun.
    std::optional<pdf::PageSize> recordedSize(std::uint64_t generation, int page);
    // The page as read, when it has been (to draw a part of it elsewhere, as a loupe does).
    std::shared_ptr<const pdf::RecordedPage> recordedPage(std::uint64_t generation, int page);
    // Whether the page has been read whole: asked without holding its record, whose last
    // holder frees it (a very heavy page's takes tens of milliseconds).
    bool pageRead(std::uint64_t generation, int page);
    // Whether `page` has been read and every part of it drawn walks its whole record, now and
    // later: too large to be sorted by place (it would crowd the cache out).
    bool walksWholeRecord(std::uint64_t generation, int page);
    // How pictures are drawn now: the line width and the colour mode.
    std::pair<float, ColourMode> drawingChoices();
    // What the bands of a first view of pages of the document took, to cut `page`'s first view
    // by (see BandCosts).
    std::vector<BandCost> firstViewCosts(std::uint64_t generation, int page) const;

    // Replaces the work waiting with `jobs`, done in their order; work under way that is not
    // among them any more is cancelled. The first `foreground` jobs are what the reader waits
    // for: while one of them is not done, other work under way is cancelled too.
    void request(std::vector<WorkKey> jobs, size_t foreground = SIZE_MAX);
    // Forgets everything (the document changed) and stops the work under way; never waits for
    // it: what it still makes is not kept.
    void clear();
    // Forgets the pictures but keeps the pages read (the way lines are drawn changed).
    void dropPictures();
    // Stops the reading of pages under way (a document is about to be opened), keeping
    // everything made so far; reading resumes at the next request.
    void stopReading();
    // The window has put on the screen what the reader waited for: the work around it may take
    // the processors. Until it says so, that work waits (a frame's time at most, for a window
    // that paints nothing): the window's thread needs a processor to show it, and the workers
    // would take both.
    void foregroundShown();
    // Whether the work around the reader's waits for the window to show what was drawn (tests).
    bool waitingForWindow();
    // How long that work waits for the window at most (tests set it).
    void setShowWithin(std::chrono::steady_clock::duration within);
    // Waits until no work is waiting or under way (benchmarks and tests).
    void waitIdle();

    size_t cachedBytes() const;
    size_t cacheLimit() const { return cache_.limit(); }
    // How many readings of pages began (tests: nothing is read again in a loop).
    size_t recordingsStarted() const;
    // Whether the document's last page read whole read quickly, so that the next is given
    // longer before a glimpse (tests).
    bool readsQuickly(std::uint64_t generation) const;
    // Whether the second worker has a record of `page` from an opening of the document of its
    // own to draw from (see JobKind::Mirror; tests).
    bool drawsApart(std::uint64_t generation, int page);
    // The threads that have drawn, for tests that the window's thread never does.
    std::set<std::thread::id> drawingThreads() const;

private:
    struct Working {
        std::vector<WorkKey> keys; // one job, or the tiles drawn together
        pdf::RenderCancel* cancel = nullptr;
    };
    bool underWayLocked(const WorkKey& key) const;
    bool readsQuicklyLocked(std::uint64_t generation) const;
    bool foregroundUnderWayLocked() const;
    // `first` and the waiting tiles of its page and scale that join it in a rectangle, as many
    // as make this worker's share of them; taken from the queue.
    std::vector<WorkKey> takeNeighboursLocked(const WorkKey& first);
    // Draws `tiles` (or a view piece) from `recorded` with `context`, of the family it was
    // recorded in.
    void drawTilesLocked(std::unique_lock<std::mutex>& lock, const std::vector<WorkKey>& tiles,
                         const pdf::RecordedPage& recorded, pdf::DrawingContext& context,
                         pdf::RenderCancel& cancel);
    // A page being recorded: stopped once for a glimpse, it hands over what it read so far.
    struct Recording {
        pdf::RenderCancel stop;
        pdf::RenderCancel reread; // the whole page read again after a glimpse
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
        bool glimpseAsked = false;
        std::shared_ptr<const pdf::RecordedPage> partial;
        bool glimpseTaken = false;
        bool unasked = false;              // stopped: no work asks for the page any more
        std::optional<pdf::PageSize> size; // known before the page's content is read
    };
    // Whether `job` needs doing no more: its picture or record is cached, or the page is sorted
    // (or not worth sorting).
    bool doneLocked(const WorkKey& job);
    bool worthSortingLocked(const WorkKey& job, const pdf::RecordedPage& recorded) const;
    bool tooLargeToSortLocked(const pdf::RecordedPage& recorded) const;
    // Sorts `recorded`, drawing nothing, and keeps it sorted in its place.
    void sortLocked(std::unique_lock<std::mutex>& lock, const WorkKey& job,
                    const std::shared_ptr<const pdf::RecordedPage>& recorded,
                    pdf::DrawingContext& context, pdf::RenderCancel& cancel);
    // The page read, from the cache or held outside it; null when it is not there.
    std::shared_ptr<const pdf::RecordedPage> findRecordLocked(std::uint64_t generation, int page);
    void cancelAllLocked();
    std::shared_ptr<const pdf::RecordedPage> recordedLocked(std::unique_lock<std::mutex>& lock,
                                                            const WorkKey& job,
                                                            pdf::RenderCancel& cancel,
                                                            pdf::DrawingContext& context);
    // While another worker records the page `job` is for: true when this worker did something
    // towards a glimpse of it (and should look again), false when there is nothing to do but wait.
    bool glimpseLocked(std::unique_lock<std::mutex>& lock, const WorkKey& job, Recording& recording,
                       pdf::DrawingContext& context);
    // The whole of `recorded` at the preview's size, drawn unlocked.
    PageImage drawPreviewLocked(std::unique_lock<std::mutex>& lock,
                                const pdf::RecordedPage& recorded, pdf::DrawingContext& context,
                                pdf::RenderCancel& cancel);
    void notifyReadyLocked(std::unique_lock<std::mutex>& lock);
    // Whether a worker has something to take: what the cache dropped, or a job it may begin.
    bool workReadyLocked();
    // Sleeps until there is; false when the worker is to stop.
    bool waitForWorkLocked(std::unique_lock<std::mutex>& lock, std::stop_token stop);
    // What a worker draws with: its context of the document's family, and, for the second
    // worker, one of the mirror's.
    struct WorkerContexts {
        pdf::DrawingContext own, mirror;
    };
    void work(std::stop_token stop, WorkerContexts contexts);

    // The page `job` is for read again from the mirror's opening of the document, sorted where
    // that pays (see JobKind::Mirror), kept in the cache beside the record; a page too large, or
    // whose file changed on disk, not again.
    void mirrorLocked(std::unique_lock<std::mutex>& lock, const WorkKey& job,
                      const pdf::RecordedPage& recorded, pdf::RenderCancel& cancel);
    std::shared_ptr<const pdf::RecordedPage> mirroredLocked(std::uint64_t generation, int page);

    pdf::PdfLibrary& pdf_;
    // The document opened a second time, for the second worker: a MuPDF context family apart.
    // Null with a single worker.
    std::unique_ptr<pdf::PdfLibrary> mirror_;

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    RenderCache cache_;
    std::deque<WorkKey> queue_;
    std::vector<Working> working_;
    // What the cache dropped, let go of by a worker: never by the window's thread, never under
    // the lock.
    RenderCache::Dropped garbage_;
    void discardLocked(RenderCache::Dropped dropped);
    // Hands a page's record to the workers to let go of, outside the lock: whoever holds a very
    // heavy page's record last frees it, which takes 50-70 ms, and the window's thread takes the
    // lock to paint.
    void letGoLocked(std::shared_ptr<const pdf::RecordedPage> recorded);
    // Keeps `entry`, a page's record larger than the whole cache, in the cache's stead.
    void keepOversizedLocked(RenderCache::Entry entry);
    std::map<std::pair<std::uint64_t, int>, Recording*> recordings_; // pages being recorded now
    std::set<WorkKey> foreground_;                                   // what the reader waits for
    std::pair<std::uint64_t, int> foregroundPage_{0, 0}; // the page the reader waits for
    // The reader's work is done and not yet on the screen: the rest waits till then, or
    // till `showBy_`.
    bool showPending_ = false;
    std::chrono::steady_clock::time_point showBy_;
    std::chrono::steady_clock::duration showWithin_ = std::chrono::milliseconds(30);
    bool holdingForWindowLocked();
    // Called when a job is done: whether it was the last of the reader's.
    void foregroundDoneLocked(const std::vector<WorkKey>& keys);
    // A page whose reading is larger than the whole cache: held outside the bound, the last one
    // only, so the page seen is still drawn and never read again in a loop.
    RenderCache::Entry oversized_;
    // Move on when everything, or the pictures, are forgotten: what work begun before makes is
    // not kept.
    std::uint64_t epoch_ = 0;
    std::set<std::pair<std::uint64_t, int>> unsortable_;   // pages whose sorting did not pay
    std::set<std::pair<std::uint64_t, int>> unmirrorable_; // pages read by one opening only
    std::uint64_t pictureEpoch_ = 0;
    size_t recordingsStarted_ = 0;
    std::set<std::thread::id> drawingThreads_;
    std::function<void()> onReady_;
    float minLineWidth_ = 0;
    ColourMode colourMode_ = ColourMode::Normal;
    std::chrono::steady_clock::duration glimpseAfter_ = defaultGlimpseAfter;
    BandCosts firstViewCosts_;
    // The processor time the last page read whole, without a glimpse, took, in which document.
    struct Reading {
        std::uint64_t generation = 0;
        std::chrono::steady_clock::duration took{};
    } lastReading_;
    static constexpr std::chrono::milliseconds quickReading{40};
    std::vector<std::jthread> workers_; // last: they stop before the state above goes
};

} // namespace viewer
