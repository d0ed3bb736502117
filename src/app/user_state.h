#pragma once
// What the program keeps for its user between runs: the settings of the settings dialog, each
// atlas's last page and zoom, the atlases opened last. An INI file in the user's configuration
// folder ($XDG_CONFIG_HOME/folivane/folivane.ini); never the catalogue database.
#include "dialogs/user_settings.h"
#include "viewer/view_state.h"

#include <QSettings>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

using UserSettings = dialogs::UserSettings;

using AtlasPlace = viewer::Place;

class UserState {
public:
    // The user's file; `file` names another one (tests).
    explicit UserState(const std::string& file = defaultFile());
    static std::string defaultFile();
    std::string file() const;

    UserSettings settings() const;
    void setSettings(const UserSettings& settings);

    // Where the reader was in an atlas, by its file.
    std::optional<AtlasPlace> place(const std::string& atlasFile) const;
    void setPlace(const std::string& atlasFile, const AtlasPlace& place);

    // The atlases opened last, newest first, at most `recentLimit`.
    std::vector<std::string> recentAtlases() const;
    void addRecentAtlas(const std::string& atlasFile);
    static constexpr int recentLimit = 10;

    void sync();

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace app
