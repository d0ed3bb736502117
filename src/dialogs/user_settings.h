#pragma once
// The choices of the settings dialog, kept between runs.
#include <string>

namespace dialogs {

struct UserSettings {
    bool thinLineEnhancement = true;   // 平滑显示图纸: hairlines at least a device pixel wide
    bool showOutlineAtStart = true;    // 启动时显示书签
    bool reopenLastAtlas = true;       // 启动时打开上次的图集
    bool continuousPages = false;      // 连续: pages one under another (the toolbar's, kept)
    std::string colourMode = "normal"; // 图纸颜色: normal, inverted, dark, contrast
    bool inForceAtlasesOnly = false;   // 只显示现行图集: the catalogue search leaves the others out
    int snapshotDpi = 0;               // 截图分辨率: 0 the screen's, else 150, 300 or 600
    bool operator==(const UserSettings&) const = default;
};

} // namespace dialogs
