#pragma once
// The choices of the settings dialog, kept between runs.

namespace dialogs {

struct UserSettings {
    bool thinLineEnhancement = true; // 平滑显示图纸: hairlines at least a device pixel wide
    bool showOutlineAtStart = true;  // 启动时显示书签
    bool reopenLastAtlas = true;     // 启动时打开上次的图集
    bool continuousPages = false;    // 连续: pages one under another (the toolbar's, kept)
    bool operator==(const UserSettings&) const = default;
};

} // namespace dialogs
