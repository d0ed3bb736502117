#include "viewer/tile_renderer.h"

#include <algorithm>
#include <utility>

// When a worker may take the next job: what the reader waits for first, the rest once that is
// done and the window has it on the screen.

namespace viewer {

void TileRenderer::foregroundShown() {
    {
        std::lock_guard lock(mutex_);
        if (!std::exchange(showPending_, false))
            return;
    }
    changed_.notify_all();
}

bool TileRenderer::waitingForWindow() {
    std::lock_guard lock(mutex_);
    return holdingForWindowLocked();
}

void TileRenderer::setShowWithin(std::chrono::steady_clock::duration within) {
    std::lock_guard lock(mutex_);
    showWithin_ = within;
}

bool TileRenderer::holdingForWindowLocked() {
    if (showPending_ && std::chrono::steady_clock::now() >= showBy_)
        showPending_ = false; // a window that paints nothing holds nothing up
    return showPending_;
}

void TileRenderer::foregroundDoneLocked(const std::vector<WorkKey>& keys) {
    auto waited = [&](const WorkKey& key) { return foreground_.count(key) != 0; };
    if (std::none_of(keys.begin(), keys.end(), waited) || foregroundUnderWayLocked() ||
        std::any_of(queue_.begin(), queue_.end(),
                    [&](const WorkKey& key) { return waited(key) && !doneLocked(key); }))
        return;
    showPending_ = true;
    showBy_ = std::chrono::steady_clock::now() + showWithin_;
}

bool TileRenderer::workReadyLocked() {
    // Work nobody waits for waits itself while what the reader waits for is under way (the two
    // would share the processor and locks, and slow the one the reader sees), and then till the
    // window has shown it.
    return !garbage_.empty() ||
           (!queue_.empty() && (foreground_.count(queue_.front()) ||
                                (!foregroundUnderWayLocked() && !holdingForWindowLocked())));
}

bool TileRenderer::waitForWorkLocked(std::unique_lock<std::mutex>& lock, std::stop_token stop) {
    while (!stop.stop_requested() && !workReadyLocked()) {
        // Woken too when the window's time to show the reader's work begins or ends.
        const bool holding = showPending_;
        const auto until =
            holding ? showBy_ : std::chrono::steady_clock::now() + std::chrono::hours(1);
        changed_.wait_until(lock, stop, until,
                            [&] { return workReadyLocked() || showPending_ != holding; });
    }
    return !stop.stop_requested();
}

} // namespace viewer
