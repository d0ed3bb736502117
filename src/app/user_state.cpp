#include "app/user_state.h"

#include "ui/ui_text.h"

#include <QCryptographicHash>
#include <QStandardPaths>

#include <algorithm>

namespace app {
namespace {

// Places are kept under a digest of the file's path: paths hold characters that keys may not.
QString placeGroup(const std::string& atlasFile) {
    return QStringLiteral("places/") +
           QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(atlasFile),
                                                        QCryptographicHash::Sha1)
                                   .toHex());
}

constexpr int placeLimit = 500; // atlases whose place is kept

} // namespace

std::string UserState::defaultFile() {
    return ui::fromUiText(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                          QStringLiteral("/folivane/folivane.ini"));
}

UserState::UserState(const std::string& file)
    : settings_(std::make_unique<QSettings>(ui::toUiText(file), QSettings::IniFormat)) {}

std::string UserState::file() const {
    return ui::fromUiText(settings_->fileName());
}

UserSettings UserState::settings() const {
    UserSettings defaults, read;
    read.thinLineEnhancement =
        settings_->value("settings/smoothDrawing", defaults.thinLineEnhancement).toBool();
    read.showOutlineAtStart =
        settings_->value("settings/showOutlineAtStart", defaults.showOutlineAtStart).toBool();
    read.reopenLastAtlas =
        settings_->value("settings/reopenLastAtlas", defaults.reopenLastAtlas).toBool();
    return read;
}

void UserState::setSettings(const UserSettings& settings) {
    settings_->setValue("settings/smoothDrawing", settings.thinLineEnhancement);
    settings_->setValue("settings/showOutlineAtStart", settings.showOutlineAtStart);
    settings_->setValue("settings/reopenLastAtlas", settings.reopenLastAtlas);
}

std::optional<AtlasPlace> UserState::place(const std::string& atlasFile) const {
    const QString group = placeGroup(atlasFile);
    if (!settings_->contains(group + "/page"))
        return std::nullopt;
    AtlasPlace place;
    place.page = std::max(1, settings_->value(group + "/page").toInt());
    const QString fit = settings_->value(group + "/fit").toString();
    place.fit = fit == "width"  ? viewer::FitMode::Width
                : fit == "none" ? viewer::FitMode::None
                                : viewer::FitMode::Page;
    place.zoom =
        std::clamp(settings_->value(group + "/zoom", 1.0).toDouble(), 0.01, viewer::maxZoom);
    return place;
}

void UserState::setPlace(const std::string& atlasFile, const AtlasPlace& place) {
    const QString group = placeGroup(atlasFile);
    if (!settings_->contains(group + "/page")) {
        // A new atlas: the oldest places go once there are too many.
        QStringList order = settings_->value("placeOrder").toStringList();
        order.prepend(group);
        while (order.size() > placeLimit)
            settings_->remove(order.takeLast());
        settings_->setValue("placeOrder", order);
    }
    settings_->setValue(group + "/file", ui::toUiText(atlasFile));
    settings_->setValue(group + "/page", place.page);
    settings_->setValue(group + "/fit", place.fit == viewer::FitMode::Width  ? "width"
                                        : place.fit == viewer::FitMode::None ? "none"
                                                                             : "page");
    settings_->setValue(group + "/zoom", place.zoom);
}

std::vector<std::string> UserState::recentAtlases() const {
    std::vector<std::string> files;
    for (const QString& file : settings_->value("recent").toStringList())
        files.push_back(ui::fromUiText(file));
    return files;
}

void UserState::addRecentAtlas(const std::string& atlasFile) {
    QStringList recent = settings_->value("recent").toStringList();
    const QString file = ui::toUiText(atlasFile);
    recent.removeAll(file);
    recent.prepend(file);
    while (recent.size() > recentLimit)
        recent.removeLast();
    settings_->setValue("recent", recent);
}

void UserState::sync() {
    settings_->sync();
}

} // namespace app
