#include "viewer/tile_renderer.h"

namespace viewer {

bool TileRenderer::drawsApart(std::uint64_t generation, int page) {
    std::lock_guard lock(mutex_);
    return mirroredLocked(generation, page) != nullptr;
}

std::shared_ptr<const pdf::RecordedPage> TileRenderer::mirroredLocked(std::uint64_t generation,
                                                                      int page) {
    const RenderCache::Entry* entry = cache_.find({generation, page, JobKind::Mirror});
    return entry ? entry->recorded : nullptr;
}

void TileRenderer::mirrorLocked(std::unique_lock<std::mutex>& lock, const WorkKey& job,
                                const pdf::RecordedPage& recorded, pdf::RenderCancel& cancel) {
    const std::pair page{job.generation, job.page};
    // A page too large to sort would crowd the cache out twice over.
    if (!mirror_ || !recorded.complete || tooLargeToSortLocked(recorded)) {
        unmirrorable_.insert(page);
        return;
    }
    const std::uint64_t epoch = epoch_;
    lock.unlock();
    std::optional<pdf::RecordedPage> copy;
    if (mirror_->generation() == job.generation || mirror_->loadSameAs(pdf_))
        if (mirror_->generation() == job.generation)
            copy = mirror_->recordPage(job.page, &cancel);
    if (copy && copy->complete && copy->size == recorded.size) {
        // Sorted where that pays, as the first opening's record is; a plot whose drawing spans
        // it is walked whole by both workers, each in a record of its own.
        if (auto sorted = mirror_->sortRecorded(*copy, &cancel))
            copy = std::move(sorted);
    } else {
        copy.reset();
    }
    lock.lock();
    if (cancel.cancelled() || epoch != epoch_) {
        if (copy)
            letGoLocked(std::make_shared<const pdf::RecordedPage>(std::move(*copy)));
        return;
    }
    if (!copy) { // the file changed on disk, or the page could not be read: not tried again
        unmirrorable_.insert(page);
        return;
    }
    auto shared = std::make_shared<const pdf::RecordedPage>(std::move(*copy));
    discardLocked(cache_.store({{job.generation, job.page, JobKind::Mirror},
                                shared->bytes + sizeof(pdf::RecordedPage),
                                nullptr,
                                shared}));
}

} // namespace viewer
