#include "app/atlas_opener.h"

#include "catalogue/atlas_status.h"

#include <algorithm>
#include <filesystem>

namespace app {
namespace {

std::string absolutePath(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

} // namespace

AtlasOpener::AtlasOpener(viewer::AtlasViewer& viewer, UserState& userState, Status status)
    : viewer_(viewer), userState_(userState), status_(std::move(status)) {
    viewer_.setOnPlaceChanged([this] { rememberPlace(); });
}

std::optional<viewer::Place> AtlasOpener::placeFor(const std::string& file, int page) const {
    if (page > 0)
        return viewer::Place{page, viewer_.view().fit, viewer_.view().zoom};
    return userState_.place(file);
}

bool AtlasOpener::open(const std::string& file, int page) {
    rememberPlace(); // of the atlas being left
    opening_ = true;
    const bool opened = viewer_.open(file, placeFor(file, page)) == viewer::OpenResult::Opened;
    opening_ = false;
    if (!opened)
        return false;
    userState_.addRecentAtlas(file);
    rememberPlace();
    return true;
}

void AtlasOpener::openAtStart(const std::string& file, int page, bool reopenLast) {
    std::string path;
    if (!file.empty())
        path = absolutePath(file);
    else if (reopenLast)
        if (const auto recent = userState_.recentAtlases(); !recent.empty())
            path = recent.front();
    const bool opened = !path.empty() && catalogue::pathExists(path) && open(path, page);
    if (!opened)
        open(viewer_.defaultAtlasPath(), 0); // the first start, or the file is gone
    if (!file.empty() && !opened)
        status_(catalogue::unreadableAtlasStatus(path));
}

bool AtlasOpener::openFile(const std::string& path, int page) {
    const std::string file = absolutePath(path);
    if (!catalogue::pathExists(file)) {
        status_("图集文件不存在，请检查：" + file);
        return false;
    }
    if (!switchTo(file, page))
        return false;
    status_("已打开图集文件：" + file);
    return true;
}

bool AtlasOpener::switchTo(const std::string& file, int page) {
    if (open(file, page))
        return true;
    status_(catalogue::unreadableAtlasStatus(file));
    return false;
}

void AtlasOpener::rememberPlace() {
    if (opening_)
        return;
    const std::string path = viewer_.pdf().documentPath();
    if (path.empty())
        return;
    viewer::Place place = viewer_.place();
    place.page = std::max(place.page, 1);
    userState_.setPlace(path, place);
}

} // namespace app
