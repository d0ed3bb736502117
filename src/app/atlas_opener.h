#pragma once
// Opening atlases and remembering where the reader was: the atlas at start, an atlas from the
// catalogue or from outside (the command line, a drop, the recent list, a second start), each
// at a page asked for or where the reader left it; the place kept as the reader moves. Files are
// read off the window's thread: what became of an open is told once it is known.
#include "app/user_state.h"
#include "viewer/atlas_viewer.h"

#include <functional>
#include <string>
#include <string_view>

namespace app {

class AtlasOpener {
public:
    using Status = std::function<void(std::string_view)>;
    using Then = std::function<void(bool opened)>;
    // `notice` tells what the reader must see at once (a file named on the command line that
    // does not open), `status` the rest.
    AtlasOpener(viewer::AtlasViewer& viewer, UserState& userState, Status status, Status notice);

    // At start: `file` (from the command line) at `page`, else the atlas read last when
    // `reopenLast`, else the default atlas; the status line tells a named file that does not open.
    // Returns the atlas tried first, when it is not the default one.
    std::string openAtStart(const std::string& file, int page, bool reopenLast);
    // An atlas from outside the catalogue, at `page` or where the reader left it; the status line
    // tells what became of it. False at once when there is no such file.
    bool openFile(const std::string& path, int page = 0, Then then = {});
    // Leaves the atlas shown (its place kept) for `file` at `page` or its remembered place; the
    // status line tells a file that does not open.
    void switchTo(const std::string& file, int page, Then then = {});
    // Keeps the reader's place in the atlas shown.
    void rememberPlace();
    // Told of every place the reader is at in an atlas, as it changes.
    void setOnPlaceSeen(std::function<void(const std::string& file, const viewer::Place&)> seen) {
        placeSeen_ = std::move(seen);
    }
    // Told of every atlas opened, whichever way.
    void setOnOpened(std::function<void(const std::string& file)> opened) {
        opened_ = std::move(opened);
    }

private:
    // The page asked for (in the view's fit mode or zoom), else the remembered place.
    std::optional<viewer::Place> placeFor(const std::string& file, int page) const;
    void open(const std::string& file, int page, Then then);
    void placeChanged();

    viewer::AtlasViewer& viewer_;
    UserState& userState_;
    Status status_;
    Status notice_;
    std::function<void(const std::string& file)> opened_;
    std::function<void(const std::string& file, const viewer::Place&)> placeSeen_;
};

} // namespace app
