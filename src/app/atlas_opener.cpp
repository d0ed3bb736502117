/*
 * Opens atlases in the viewer and keeps the reader's place for each file in the user state. Every
 * open goes through open, which first saves the place in the atlas being left and then gives the
 * viewer a start place and a callback. On success that callback adds the file to the recent list,
 * saves its place and runs the opened hook; the caller's Then gets the outcome either way. The
 * viewer's place-changed callback keeps the saved place current as the reader moves.
 */
#include "app/atlas_opener.h"

#include "catalogue/atlas_status.h"

#include <algorithm>
#include <filesystem>

namespace app {
namespace {

// Normalised so that different spellings of one file, such as ./a/../b.pdf and b.pdf, give one key
// for the recent list and the remembered places.
std::string absolutePath(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

} // namespace

AtlasOpener::AtlasOpener(viewer::AtlasViewer& viewer, UserState& userState, Status status,
                         Status notice)
    : viewer_(viewer), userState_(userState), status_(std::move(status)),
      notice_(std::move(notice)) {
    viewer_.setOnPlaceChanged([this] { placeChanged(); });
}

std::optional<viewer::Place> AtlasOpener::placeFor(const std::string& file, int page) const {
    if (page > 0)
        return viewer::Place{page, viewer_.view().fit, viewer_.view().zoom, {}};
    return userState_.place(file);
}

void AtlasOpener::open(const std::string& file, int page, Then then) {
    // This runs before viewer_.open because rememberPlace does nothing while an open is under way.
    rememberPlace(); // of the atlas being left
    viewer_.open(file, placeFor(file, page), [this, file, then](viewer::OpenResult result) {
        const bool opened = result == viewer::OpenResult::Opened;
        if (opened) {
            userState_.addRecentAtlas(file);
            rememberPlace();
            if (opened_)
                opened_(file);
        }
        if (then)
            then(opened);
    });
}

std::string AtlasOpener::openAtStart(const std::string& file, int page, bool reopenLast) {
    std::string path;
    if (!file.empty())
        path = absolutePath(file);
    else if (reopenLast)
        if (const auto recent = userState_.recentAtlases(); !recent.empty())
            path = recent.front();
    auto openDefault = [this] { open(viewer_.defaultAtlasPath(), 0, {}); };
    // A missing file named on the command line gets a notice; a missing recent atlas falls back to
    // the default without one.
    if (path.empty() || !catalogue::pathExists(path)) {
        openDefault(); // the first start, or the file is gone
        if (!file.empty())
            notice_("图集文件不存在：" + path);
        return {};
    }
    open(path, page, [this, path, named = !file.empty(), openDefault](bool opened) {
        if (opened)
            return;
        openDefault();
        if (named)
            notice_(catalogue::unreadableAtlasStatus(path));
    });
    // Returned before the open completes, so it names the atlas tried even if that atlas later
    // falls back to the default.
    return path;
}

bool AtlasOpener::openFile(const std::string& path, int page, Then then) {
    const std::string file = absolutePath(path);
    // Checked here so the caller gets false at once; a file that exists but cannot be read is
    // reported only later, through the status line and then(false).
    if (!catalogue::pathExists(file)) {
        status_("图集文件不存在，请检查：" + file);
        return false;
    }
    switchTo(file, page, [this, file, then](bool opened) {
        if (opened)
            status_("已打开图集文件：" + file);
        if (then)
            then(opened);
    });
    return true;
}

void AtlasOpener::switchTo(const std::string& file, int page, Then then) {
    open(file, page, [this, file, then](bool opened) {
        if (!opened)
            status_(catalogue::unreadableAtlasStatus(file));
        if (then)
            then(opened);
    });
}

void AtlasOpener::rememberPlace() {
    // While an atlas is being opened, the file loaded may already be the new one while the
    // page shown is still the old one's.
    if (viewer_.opening())
        return;
    const std::string path = viewer_.pdf().documentPath();
    if (path.empty())
        return;
    viewer::Place place = viewer_.place();
    // A zero or negative page from the viewer is stored as page 1.
    place.page = std::max(place.page, 1);
    userState_.setPlace(path, place);
}

void AtlasOpener::placeChanged() {
    rememberPlace();
    // Only as the reader moves: the place kept when an atlas is left is where they were.
    const std::string path = viewer_.pdf().documentPath();
    if (placeSeen_ && !viewer_.opening() && !path.empty()) {
        viewer::Place place = viewer_.place();
        place.page = std::max(place.page, 1);
        placeSeen_(path, place);
    }
}

} // namespace app
