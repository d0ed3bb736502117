#include "app/user_state.h"

#include "ui/ui_text.h"
#include "util/trace.h"

#include <QCryptographicHash>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace app {
namespace {

// Places are kept under a digest of the file's path: paths hold characters that keys may not.
QString placeGroup(const std::string& atlasFile) {
    return QStringLiteral("places/") +
           QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(atlasFile),
                                                        QCryptographicHash::Sha1)
                                   .toHex());
}

QString fitName(viewer::FitMode fit) {
    return fit == viewer::FitMode::Width  ? QStringLiteral("width")
           : fit == viewer::FitMode::None ? QStringLiteral("none")
                                          : QStringLiteral("page");
}

} // namespace

std::string UserState::defaultFile() {
    return ui::fromUiText(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                          QStringLiteral("/folivane/folivane.ini"));
}

UserState::UserState(const std::string& file) : file_(file) {
    QSettings stored(ui::toUiText(file), QSettings::IniFormat);
    if (stored.status() != QSettings::NoError) {
        healthy_ = false;
        util::traceMessage("设置文件无法读取，使用默认设置：" + file);
    }
    const UserSettings defaults;
    settings_.thinLineEnhancement =
        stored.value("settings/smoothDrawing", defaults.thinLineEnhancement).toBool();
    settings_.showOutlineAtStart =
        stored.value("settings/showOutlineAtStart", defaults.showOutlineAtStart).toBool();
    settings_.reopenLastAtlas =
        stored.value("settings/reopenLastAtlas", defaults.reopenLastAtlas).toBool();
    settings_.continuousPages =
        stored.value("settings/continuousPages", defaults.continuousPages).toBool();
    settings_.inForceAtlasesOnly =
        stored.value("settings/inForceAtlasesOnly", defaults.inForceAtlasesOnly).toBool();
    settings_.colourMode = ui::fromUiText(
        stored.value("settings/colourMode", ui::toUiText(defaults.colourMode)).toString());
    settings_.snapshotDpi =
        std::clamp(stored.value("settings/snapshotDpi", defaults.snapshotDpi).toInt(), 0, 600);
    recent_ = stored.value("recent").toStringList().mid(0, recentLimit);
    stored.beginGroup("folders");
    for (const QString& purpose : stored.childKeys())
        folders_[ui::fromUiText(purpose)] = ui::fromUiText(stored.value(purpose).toString());
    stored.endGroup();
    stored.beginGroup("scales");
    for (const QString& key : stored.childKeys())
        measureScales_[key] = ui::fromUiText(stored.value(key).toString());
    stored.endGroup();
    stored.beginGroup("print");
    for (const QString& key : stored.childKeys())
        printChoices_[ui::fromUiText(key)] = ui::fromUiText(stored.value(key).toString());
    stored.endGroup();
    // The most recent places only; the others leave the file at the next write.
    const QStringList order = stored.value("placeOrder").toStringList();
    for (const QString& group : order) {
        if (placeOrder_.size() >= placeLimit || placeOrder_.contains(group) ||
            !stored.contains(group + "/page")) {
            remove(group);
            continue;
        }
        AtlasPlace place;
        place.page = std::max(1, stored.value(group + "/page").toInt());
        const QString fit = stored.value(group + "/fit").toString();
        place.fit = fit == "width"  ? viewer::FitMode::Width
                    : fit == "none" ? viewer::FitMode::None
                                    : viewer::FitMode::Page;
        place.zoom = stored.value(group + "/zoom", 1.0).toDouble();
        place.corner = {stored.value(group + "/x", 0.0).toDouble(),
                        stored.value(group + "/y", 0.0).toDouble()};
        places_[group] = place;
        placeOrder_.append(group);
    }
    if (placeOrder_.size() != order.size())
        set("placeOrder", placeOrder_);
}

UserState::~UserState() {
    sync();
    // The writer's settings go on its own thread, as they came.
    writer_.postAndWait([this] { writerSettings_.reset(); });
}

void UserState::set(const QString& key, QVariant value) {
    {
        std::lock_guard lock(pendingMutex_);
        pending_.emplace_back(key, std::move(value));
    }
    scheduleWrite();
}

void UserState::remove(const QString& key) {
    {
        std::lock_guard lock(pendingMutex_);
        pending_.emplace_back(key, std::nullopt);
    }
    scheduleWrite();
}

void UserState::scheduleWrite() {
    {
        std::lock_guard lock(pendingMutex_);
        if (std::exchange(writeScheduled_, true))
            return;
    }
    writer_.post([this] {
        {
            std::unique_lock lock(pendingMutex_);
            flushChanged_.wait_for(lock, writeAfter, [this] { return flushAsked_; });
        }
        write();
    });
}

void UserState::write() {
    decltype(pending_) changes;
    {
        std::lock_guard lock(pendingMutex_);
        changes.swap(pending_);
        writeScheduled_ = false;
    }
    if (changes.empty())
        return;
    if (!writerSettings_)
        writerSettings_ = std::make_unique<QSettings>(ui::toUiText(file_), QSettings::IniFormat);
    for (auto& [key, value] : changes) {
        if (value)
            writerSettings_->setValue(key, *value);
        else
            writerSettings_->remove(key);
    }
    writerSettings_->sync();
    if (writerSettings_->status() != QSettings::NoError) {
        std::lock_guard lock(pendingMutex_);
        if (std::exchange(healthy_, false))
            util::traceMessage("设置文件无法写入，阅读位置和设置不会保存：" + file_);
    }
}

void UserState::sync() {
    {
        std::lock_guard lock(pendingMutex_);
        flushAsked_ = true;
    }
    flushChanged_.notify_all();
    writer_.postAndWait([this] { write(); });
    std::lock_guard lock(pendingMutex_);
    flushAsked_ = false;
}

bool UserState::healthy() const {
    std::lock_guard lock(pendingMutex_);
    return healthy_;
}

void UserState::setSettings(const UserSettings& settings) {
    settings_ = settings;
    set("settings/smoothDrawing", settings.thinLineEnhancement);
    set("settings/showOutlineAtStart", settings.showOutlineAtStart);
    set("settings/reopenLastAtlas", settings.reopenLastAtlas);
    set("settings/continuousPages", settings.continuousPages);
    set("settings/inForceAtlasesOnly", settings.inForceAtlasesOnly);
    set("settings/colourMode", ui::toUiText(settings.colourMode));
    set("settings/snapshotDpi", settings.snapshotDpi);
}

std::optional<AtlasPlace> UserState::place(const std::string& atlasFile) const {
    const auto found = places_.find(placeGroup(atlasFile));
    if (found == places_.end())
        return std::nullopt;
    AtlasPlace place = found->second;
    place.zoom = std::isfinite(place.zoom) ? std::clamp(place.zoom, 0.01, viewer::maxZoom) : 1.0;
    return place;
}

void UserState::setPlace(const std::string& atlasFile, const AtlasPlace& place) {
    const QString group = placeGroup(atlasFile);
    const auto known = places_.find(group);
    if (known != places_.end() && known->second.page == place.page &&
        known->second.fit == place.fit && known->second.zoom == place.zoom &&
        known->second.corner.x == place.corner.x && known->second.corner.y == place.corner.y)
        return; // nothing new to write
    if (known == places_.end()) {
        // A new atlas: the oldest places go once there are too many.
        placeOrder_.prepend(group);
        while (placeOrder_.size() > placeLimit) {
            const QString dropped = placeOrder_.takeLast();
            places_.erase(dropped);
            remove(dropped);
        }
        set("placeOrder", placeOrder_);
        set(group + "/file", ui::toUiText(atlasFile));
    }
    places_[group] = place;
    set(group + "/page", place.page);
    set(group + "/fit", fitName(place.fit));
    set(group + "/zoom", place.zoom);
    set(group + "/x", place.corner.x);
    set(group + "/y", place.corner.y);
}

std::vector<std::string> UserState::recentAtlases() const {
    std::vector<std::string> files;
    for (const QString& file : recent_)
        files.push_back(ui::fromUiText(file));
    return files;
}

std::string UserState::lastFolder(const std::string& purpose) const {
    const auto found = folders_.find(purpose);
    return found == folders_.end() ? std::string() : found->second;
}

void UserState::setLastFolder(const std::string& purpose, const std::string& folder) {
    if (lastFolder(purpose) == folder)
        return;
    folders_[purpose] = folder;
    set("folders/" + ui::toUiText(purpose), ui::toUiText(folder));
}

namespace {
QString scaleKey(const std::string& atlasFile, int page) {
    // The file's digest as its place has it, without the group's name.
    return placeGroup(atlasFile).section('/', 1) + "-" + QString::number(page);
}
} // namespace

std::string UserState::measureScale(const std::string& atlasFile, int page) const {
    const auto found = measureScales_.find(scaleKey(atlasFile, page));
    return found == measureScales_.end() ? std::string() : found->second;
}

void UserState::setMeasureScale(const std::string& atlasFile, int page, const std::string& word) {
    const QString key = scaleKey(atlasFile, page);
    measureScales_[key] = word;
    set("scales/" + key, ui::toUiText(word));
}

void UserState::setPrintChoices(const std::map<std::string, std::string>& choices) {
    for (const auto& [key, value] : choices)
        if (printChoices_[key] != value) {
            printChoices_[key] = value;
            set("print/" + ui::toUiText(key), ui::toUiText(value));
        }
}

void UserState::addRecentAtlas(const std::string& atlasFile) {
    const QString file = ui::toUiText(atlasFile);
    recent_.removeAll(file);
    recent_.prepend(file);
    while (recent_.size() > recentLimit)
        recent_.removeLast();
    set("recent", recent_);
}

} // namespace app
