#include "viewer/place_history.h"

#include <cstdlib>

namespace viewer {

void PlaceHistory::moved(const HistoryPlace& now) {
    const bool jumped = current_ && (current_->file != now.file ||
                                     std::abs(current_->place.page - now.place.page) > 1);
    if (jumped) {
        back_.push_back(*current_);
        if (back_.size() > limit)
            back_.erase(back_.begin());
        forward_.clear();
    }
    current_ = now;
}

std::optional<HistoryPlace> PlaceHistory::back() {
    if (back_.empty())
        return std::nullopt;
    if (current_)
        forward_.push_back(*current_);
    current_ = back_.back();
    back_.pop_back();
    return current_;
}

std::optional<HistoryPlace> PlaceHistory::forward() {
    if (forward_.empty())
        return std::nullopt;
    if (current_)
        back_.push_back(*current_);
    current_ = forward_.back();
    forward_.pop_back();
    return current_;
}

} // namespace viewer
