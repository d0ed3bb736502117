#include "viewer/tile_renderer.h"

#include "util/thread_clock.h"

#include <utility>

// Reading a page: recorded once, by one worker, while another waiting for it may take a glimpse
// of what was read so far; sorted by place once the reader has it.

namespace viewer {

std::shared_ptr<const pdf::RecordedPage>
TileRenderer::recordedLocked(std::unique_lock<std::mutex>& lock, const WorkKey& job,
                             pdf::RenderCancel& cancel, pdf::DrawingContext& context) {
    const WorkKey listKey{job.generation, job.page, JobKind::Record};
    const std::pair page{job.generation, job.page};
    const std::uint64_t epoch = epoch_;
    while (!cancel.cancelled()) {
        if (auto recorded = findRecordLocked(job.generation, job.page))
            return recorded;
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
    ++recordingsStarted_;
    lock.unlock();
    // The window plans the view's work from the page's size while the page is read.
    const auto readingFrom = util::ThreadCpuClock::now();
    auto recorded = pdf_.recordPage(job.page, &recording.stop, [&](pdf::PageSize size) {
        std::unique_lock sized(mutex_);
        recording.size = size;
        notifyReadyLocked(sized);
    });
    const auto readingTook = util::ThreadCpuClock::now() - readingFrom;
    lock.lock();
    if (recorded && !recorded->complete && !recording.unasked) {
        // Stopped for a glimpse: what was read so far goes to the worker that asked, and the
        // page is read again, whole.
        recording.partial = std::make_shared<const pdf::RecordedPage>(std::move(*recorded));
        changed_.notify_all();
        lock.unlock();
        recorded = pdf_.recordPage(job.page, &recording.reread);
        lock.lock();
    }
    recordings_.erase(page);
    changed_.notify_all();
    if (recorded && recorded->complete && !recording.partial)
        // The reading's own processor time: work beside it, or a wait for the document, does
        // not make the document's pages look slow to read.
        lastReading_ = {job.generation, readingTook};
    // What was read and is not kept here is let go of outside the lock.
    letGoLocked(std::move(recording.partial));
    if (!recorded || !recorded->complete || recorded->generation != job.generation ||
        epoch != epoch_) {
        if (recorded)
            letGoLocked(std::make_shared<const pdf::RecordedPage>(std::move(*recorded)));
        return nullptr;
    }
    auto shared = std::make_shared<const pdf::RecordedPage>(std::move(*recorded));
    RenderCache::Entry entry{listKey, shared->bytes + sizeof(pdf::RecordedPage), nullptr, shared};
    if (entry.bytes > cache_.limit())
        keepOversizedLocked(std::move(entry));
    else
        discardLocked(cache_.store(std::move(entry)));
    return shared;
}

bool TileRenderer::glimpseLocked(std::unique_lock<std::mutex>& lock, const WorkKey& job,
                                 Recording& recording, pdf::DrawingContext& context) {
    if (std::pair{job.generation, job.page} != foregroundPage_ || recording.glimpseTaken ||
        cache_.contains({job.generation, job.page, JobKind::Preview}))
        return false; // nobody waits for this page, or it has been seen already
    if (!recording.glimpseAsked) {
        const std::pair page{job.generation, job.page};
        const auto started = recording.started;
        // Where the document's pages have read quickly, the page is given that long first: a
        // glimpse stops the reading and has it begin again.
        auto after = glimpseAfter_;
        if (readsQuicklyLocked(job.generation))
            after = std::max<std::chrono::steady_clock::duration>(after, quickReading);
        if (changed_.wait_until(lock, started + after) == std::cv_status::timeout) {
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
    const std::shared_ptr<const pdf::RecordedPage> partial =
        recording.partial;         // the recording goes
    pdf::RenderCancel unstoppable; // small, and the reader waits for it
    const std::uint64_t epochs = epoch_ + pictureEpoch_;
    auto image = drawPreviewLocked(lock, *partial, context, unstoppable);
    if (!image->empty() && epochs == epoch_ + pictureEpoch_) // not forgotten meanwhile
        // The partial list stays beside its picture, for the page's size, until the preview
        // takes the picture's place.
        discardLocked(cache_.store({{job.generation, job.page, JobKind::Glimpse},
                                    image->bytes() + partial->bytes + sizeof(pdf::PixelImage),
                                    image,
                                    partial}));
    notifyReadyLocked(lock);
    return true;
}

void TileRenderer::sortLocked(std::unique_lock<std::mutex>& lock, const WorkKey& job,
                              const std::shared_ptr<const pdf::RecordedPage>& recorded,
                              pdf::DrawingContext& context, pdf::RenderCancel& cancel) {
    if (!worthSortingLocked(job, *recorded) || oversized_.recorded == recorded)
        return;
    lock.unlock();
    auto sorted = pdf_.sortRecorded(*recorded, &cancel, &context);
    lock.lock();
    if (!sorted && !cancel.cancelled())
        unsortable_.insert({job.generation, job.page}); // not tried again
    // Kept only in the place of the record it was sorted from, if that is still cached.
    const WorkKey listKey{job.generation, job.page, JobKind::Record};
    const RenderCache::Entry* entry = cache_.find(listKey);
    if (!sorted)
        return;
    auto shared = std::make_shared<const pdf::RecordedPage>(std::move(*sorted));
    if (cancel.cancelled() || !entry || entry->recorded != recorded) {
        letGoLocked(std::move(shared));
        return;
    }
    discardLocked(cache_.erase(listKey));
    discardLocked(
        cache_.store({listKey, shared->bytes + sizeof(pdf::RecordedPage), nullptr, shared}));
}

} // namespace viewer
