/*
 * Records each place the reader comes to and, when a move counts as a jump, pushes the place left
 * onto the back stack, capped at limit entries, and clears the forward one. back and forward share
 * step, which trades the current place between the two stacks, so a new jump after going back
 * loses the forward places.
 */
#include "viewer/place_history.h"

#include <cstdlib>
#include <utility>

namespace viewer {

void PlaceHistory::moved(const HistoryPlace& now) {
    const bool elsewhere =
        current_ && (current_->file != now.file || current_->place.page != now.place.page);
    // The jumping flag is read and reset only when the page changes: 4 to 5 counts only after
    // jumping(), 4 to 9 always, and a move within the page keeps the flag set.
    const bool jumped =
        elsewhere && (std::exchange(jumping_, false) || current_->file != now.file ||
                      std::abs(current_->place.page - now.place.page) > 1);
    if (jumped) {
        back_.push_back(*current_);
        if (back_.size() > limit)
            back_.erase(back_.begin());
        forward_.clear();
    }
    current_ = now;
}

std::optional<HistoryPlace> PlaceHistory::step(std::vector<HistoryPlace>& from,
                                               std::vector<HistoryPlace>& to) {
    if (from.empty())
        return std::nullopt;
    if (current_)
        to.push_back(*current_);
    current_ = from.back();
    from.pop_back();
    return current_;
}

std::optional<HistoryPlace> PlaceHistory::back() {
    return step(back_, forward_);
}

std::optional<HistoryPlace> PlaceHistory::forward() {
    return step(forward_, back_);
}

} // namespace viewer
