#pragma once
// Which atlases of the catalogue have a known path whose file is not on the disk. Checked off the
// window's thread once the tree is filled, again for an atlas whose path is saved and whenever a
// folder holding atlases changes. Such atlases are greyed in the tree with a note saying so; the
// marks, which say whether a path is known, stay as they are.
#include "catalogue/catalogue_model.h"
#include "ui/tree_adapter.h"
#include "util/serial_worker.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

class MissingAtlasFiles : public QObject {
public:
    // `model` is what `tree` shows; both outlive this. `checked` is told after every check.
    MissingAtlasFiles(const catalogue::CatalogueModel& model, ui::TreeAdapter* tree,
                      std::function<void()> checked);

    void checkAll();
    void checkAtlas(const std::string& atlasId);
    // A check (or the folders to watch) asked for has not come back yet (tests wait for it).
    bool checking() const { return outstanding_ > 0; }

    // Folders watched at most: a catalogue spread over more is checked at start and on saves.
    static constexpr int watchedFolderLimit = 256;

private:
    struct Atlas {
        int item;
        std::string path;
    };
    // The atlas `atlasId`'s entries, or every atlas.
    void check(const std::optional<std::string>& atlasId);
    void checkFiles(std::vector<Atlas> atlases);
    void watchFolders();

    const catalogue::CatalogueModel& model_;
    ui::TreeAdapter* tree_;
    std::function<void()> checked_;
    int outstanding_ = 0;
    QFileSystemWatcher watcher_;
    QTimer settle_;             // a burst of folder changes checks once
    util::SerialWorker worker_; // last: it stops before the state above goes
};

} // namespace app
