#pragma once
// Back and forward through the places a reader jumped between (another atlas, or a page more
// than one away: an outline entry, a search hit, a bookmark, a typed page), as Alt+Left and
// Alt+Right go in other viewers. Turning to the next page or scrolling is no jump.
#include "viewer/view_state.h"

#include <optional>
#include <string>
#include <vector>

namespace viewer {

struct HistoryPlace {
    std::string file;
    Place place;
};

class PlaceHistory {
public:
    // The reader is at `now`: after a jump, the place left can be gone back to.
    void moved(const HistoryPlace& now);
    // The next move to another page, even the next one, is a jump (a link followed).
    void jumping() { jumping_ = true; }
    // Where back (forward) leads, now the place to be; nothing when there is none.
    std::optional<HistoryPlace> back();
    std::optional<HistoryPlace> forward();
    bool canGoBack() const { return !back_.empty(); }
    bool canGoForward() const { return !forward_.empty(); }

    static constexpr size_t limit = 100;

private:
    // The place on top of `from` becomes the current one; the current one goes onto `to`.
    std::optional<HistoryPlace> step(std::vector<HistoryPlace>& from,
                                     std::vector<HistoryPlace>& to);

    std::vector<HistoryPlace> back_, forward_;
    std::optional<HistoryPlace> current_;
    bool jumping_ = false;
};

} // namespace viewer
