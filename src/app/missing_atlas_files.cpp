/*
 * Finds catalogue atlases whose recorded path names no file on disk and puts a note on their tree
 * items. check gathers the atlas entries (all of them, or those of one id) together with their
 * tree items. checkFiles tests the paths on the serial worker and queues the notes back to this
 * object's thread. watchFolders adds the atlas folders to a file-system watcher, whose change
 * signal restarts a 300 ms single-shot timer that rechecks everything. outstanding_ is raised
 * before each post and lowered in its queued reply, so checking() stays true until both file
 * checks and folder lookups have answered.
 */
#include "app/missing_atlas_files.h"

#include "catalogue/atlas_status.h"
#include "ui/ui_text.h"

#include <filesystem>
#include <set>
#include <utility>

namespace app {

MissingAtlasFiles::MissingAtlasFiles(const catalogue::CatalogueModel& model, ui::TreeAdapter* tree,
                                     std::function<void()> checked)
    : model_(model), tree_(tree), checked_(std::move(checked)) {
    // Each directoryChanged restarts the timer, so five changes each within 300 ms of the last
    // fire checkAll once, 300 ms after the final one.
    settle_.setSingleShot(true);
    settle_.setInterval(300);
    connect(&settle_, &QTimer::timeout, this, [this] { checkAll(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { settle_.start(); });
}

// An empty optional means no id filter, so every atlas entry is checked.
void MissingAtlasFiles::checkAll() {
    check({});
}

void MissingAtlasFiles::checkAtlas(const std::string& atlasId) {
    check(atlasId);
}

void MissingAtlasFiles::check(const std::optional<std::string>& atlasId) {
    std::vector<Atlas> atlases;
    const auto& entries = model_.entries();
    // The entry index is handed to model_.itemOf for the tree item, and the path is copied into
    // Atlas so the worker task never reads the model.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].isAtlas() && (!atlasId || entries[i].id == *atlasId))
            atlases.push_back({model_.itemOf(i), entries[i].path});
    checkFiles(std::move(atlases));
    // Folders are gathered again on each check, so a path newly saved for one atlas also brings
    // its folder under watch.
    watchFolders();
}

void MissingAtlasFiles::checkFiles(std::vector<Atlas> atlases) {
    ++outstanding_;
    // The note is empty when the file exists or no path is known, which clears any note an earlier
    // check left on that item.
    worker_.post([this, atlases = std::move(atlases)] {
        // An atlas without a path is not missing a file: the mark already says so.
        std::vector<std::pair<int, QString>> notes;
        notes.reserve(atlases.size());
        for (const Atlas& atlas : atlases)
            notes.emplace_back(atlas.item, atlas.path.empty() || catalogue::pathExists(atlas.path)
                                               ? QString()
                                               : ui::toUiText("图集文件不存在：" + atlas.path));
        // Tree changes are queued to this object's thread, so setItemNote is never called from the
        // worker.
        QMetaObject::invokeMethod(
            this,
            [this, notes = std::move(notes)] {
                for (const auto& [item, note] : notes)
                    tree_->setItemNote(item, note);
                --outstanding_;
                if (checked_)
                    checked_();
            },
            Qt::QueuedConnection);
    });
}

void MissingAtlasFiles::watchFolders() {
    std::set<QString> folders;
    for (const catalogue::CatalogueEntry& entry : model_.entries())
        if (entry.isAtlas() && !entry.path.empty() &&
            static_cast<int>(folders.size()) < watchedFolderLimit) {
            const QString folder =
                ui::toUiText(std::filesystem::path(entry.path).parent_path().string());
            if (!folder.isEmpty())
                folders.insert(folder);
        }
    // Only folders the watcher lacks go further, so repeated checks post nothing when every folder
    // is already watched.
    const QStringList watched = watcher_.directories();
    std::vector<QString> unwatched;
    for (const QString& folder : folders)
        if (!watched.contains(folder))
            unwatched.push_back(folder);
    if (unwatched.empty())
        return;
    // Which of them are there is asked off the window's thread, like the files.
    ++outstanding_;
    worker_.post([this, unwatched = std::move(unwatched)] {
        QStringList present;
        for (const QString& folder : unwatched)
            if (std::error_code error; std::filesystem::is_directory(ui::fromUiText(folder), error))
                present.append(folder);
        QMetaObject::invokeMethod(
            this,
            [this, present] {
                if (!present.isEmpty())
                    watcher_.addPaths(present);
                --outstanding_;
            },
            Qt::QueuedConnection);
    });
}

} // namespace app
