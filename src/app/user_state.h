#pragma once
// What the program keeps for its user between runs: the settings of the settings dialog, each
// atlas's last page and zoom, the atlases opened last. An INI file in the user's configuration
// folder ($XDG_CONFIG_HOME/folivane/folivane.ini); never the catalogue database. Read once at
// start, kept in memory, and written by a thread of its own: a page turn never waits for the
// file, however large it has grown.
#include "dialogs/user_settings.h"
#include "util/serial_worker.h"
#include "viewer/view_state.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

using UserSettings = dialogs::UserSettings;
using AtlasPlace = viewer::Place;

class UserState {
public:
    // The user's file; `file` names another one (tests).
    explicit UserState(const std::string& file = defaultFile());
    // Writes what is not written yet.
    ~UserState();
    UserState(const UserState&) = delete;
    UserState& operator=(const UserState&) = delete;
    static std::string defaultFile();
    std::string file() const { return file_; }

    UserSettings settings() const { return settings_; }
    void setSettings(const UserSettings& settings);

    // Where the reader was in an atlas, by its file. The places of the most recent `placeLimit`
    // atlases are kept.
    std::optional<AtlasPlace> place(const std::string& atlasFile) const;
    void setPlace(const std::string& atlasFile, const AtlasPlace& place);
    static constexpr int placeLimit = 500;

    // The atlases opened last, newest first, at most `recentLimit`.
    std::vector<std::string> recentAtlases() const;
    void addRecentAtlas(const std::string& atlasFile);
    static constexpr int recentLimit = 10;

    // The folder a file dialog for `purpose` ("images", "atlases") was last left in; empty
    // before the first time.
    std::string lastFolder(const std::string& purpose) const;
    void setLastFolder(const std::string& purpose, const std::string& folder);

    // The scale a reader gave a page of an atlas for measuring ("1:100", "cal:…"); empty when
    // none was given.
    std::string measureScale(const std::string& atlasFile, int page) const;
    void setMeasureScale(const std::string& atlasFile, int page, const std::string& word);

    // The print dialog's last choices, each a word ("paper" = "A3"); empty before the first print.
    std::map<std::string, std::string> printChoices() const { return printChoices_; }
    void setPrintChoices(const std::map<std::string, std::string>& choices);

    // Waits until everything set so far is in the file.
    void sync();
    // Whether the file could be read at start and every write so far succeeded.
    bool healthy() const;

private:
    void set(const QString& key, QVariant value);
    void remove(const QString& key);
    // Hands the changes gathered so far to the writer, once for many changes: it writes them a
    // moment later, so that a burst of zooms, scrolls and turns is one write. Each write syncs
    // the file to the disk, and that took the processors from the drawing the reader waits for.
    void scheduleWrite();
    static constexpr std::chrono::milliseconds writeAfter{1000};
    void write(); // on the writer's thread

    std::string file_;
    UserSettings settings_;
    std::map<QString, AtlasPlace> places_; // by group
    QStringList placeOrder_;               // groups, newest first
    QStringList recent_;
    std::map<std::string, std::string> folders_; // by purpose
    std::map<std::string, std::string> printChoices_;
    std::map<QString, std::string> measureScales_; // by the atlas's group and page

    mutable std::mutex pendingMutex_;
    std::vector<std::pair<QString, std::optional<QVariant>>> pending_; // nothing: removed
    bool writeScheduled_ = false;
    bool flushAsked_ = false;              // sync(): a write waiting goes at once
    std::condition_variable flushChanged_; // under pendingMutex_
    bool healthy_ = true;
    std::unique_ptr<QSettings> writerSettings_; // used on the writer's thread only
    util::SerialWorker writer_;                 // last: it stops before the state above goes
};

} // namespace app
