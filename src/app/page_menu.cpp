/*
 * Builds the page's right-click menu and keyboard shortcuts on top of an AtlasViewer and formats
 * the texts they show. attachPageMenu captures the viewer by pointer and the PageMenuActions by
 * value into each handler, so the viewer must outlive the window's shortcuts and menu handler. An
 * action left empty is given to the menu as an empty function or gets no shortcut at all. The Esc
 * shortcut is found again by its object name, and updateEscapeKey enables it only while the window
 * is full screen or a viewer tool is on.
 */
#include "app/page_menu.h"

#include "ui/element_ids.h"
#include "ui/modal.h"
#include "ui/resources.h"
#include "ui/widgets.h"

#include <QKeySequence>
#include <QShortcut>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace app {
namespace {

// Decimal megabytes to one place plus the exact byte count: 2500000 bytes gives 2.5 MB followed by
// 2500000.
std::string megabytes(std::uintmax_t bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MB（%ju 字节）", static_cast<double>(bytes) / 1e6,
                  bytes);
    return text;
}

void showProperties(QWidget* window, viewer::AtlasViewer& viewer) {
    const std::string file = viewer.pdf().documentPath();
    std::error_code error;
    // The error_code overload means a file that cannot be sized drops the size line instead of
    // throwing.
    const std::uintmax_t bytes = std::filesystem::file_size(file, error);
    ui::showInformation(propertiesText(file, error ? std::nullopt : std::optional(bytes),
                                       viewer.pageCount(), viewer.currentPage(),
                                       viewer.shownPageSize(), viewer.pdf().info()),
                        "图集属性", window);
}

} // namespace

std::string propertiesText(const std::string& file, std::optional<std::uintmax_t> bytes,
                           int pageCount, int page, std::optional<pdf::PageSize> pageSize,
                           const pdf::DocumentInfo& info) {
    // Every line is added with a trailing newline, and the last one is removed at the end.
    std::string text = "文件：" + file + "\n";
    if (bytes)
        text += "大小：" + megabytes(*bytes) + "\n";
    text += "页数：" + std::to_string(pageCount) + "\n";
    if (pageSize) {
        const auto millimetres = [](float points) {
            // Points to millimetres at 72 points and 25.4 mm per inch, rounded: a width of 595 pt
            // gives 595 × 25.4 / 72 = 209.9, shown as 210.
            return std::to_string(std::lround(points * 25.4 / 72));
        };
        text += "第" + std::to_string(page) + "页尺寸：" + millimetres(pageSize->width) + " × " +
                millimetres(pageSize->height) + " 毫米\n";
    }
    // Metadata fields appear in this fixed order, and an empty one is left out.
    for (const auto& [label, value] :
         {std::pair{"标题：", &info.title}, std::pair{"格式：", &info.format},
          std::pair{"生成程序：", &info.producer}, std::pair{"创建程序：", &info.creator}})
        if (!value->empty())
            text += label + *value + "\n";
    // Drops the final newline; the file and page-count lines are always present, so text is never
    // empty here.
    text.pop_back();
    return text;
}

std::string keysText() {
    return "翻页：Page Down / Page Up、→ / ←、↓ / "
           "↑；滚轮在页底（页顶）再滚一格翻到下一页（上一页）\n"
           "首页 / 末页：Home / End\n"
           "放大 / 缩小：Ctrl + + / Ctrl + -，或按住 Ctrl 滚动滚轮\n"
           "适合页面 / 实际大小 / 适合宽度：Ctrl+0 / Ctrl+1 / Ctrl+2\n"
           "移动页面：拖动页面；按住 Shift 滚动滚轮左右移动\n"
           "选择文字：按住 Shift 拖动（整页可见时直接拖动）；Ctrl+A 选择本页全部文字\n"
           "复制选中的文字：Ctrl+C\n"
           "查找图集中的文字：Ctrl+F，下一个 / 上一个：F3 / Shift+F3\n"
           "搜索图集目录：Ctrl+E\n"
           "打开PDF文件：Ctrl+O\n"
           "打印（选择打印机、纸张、比例，大图分张打印）：Ctrl+P\n"
           "为当前页加书签（我的书签）：Ctrl+D\n"
           "后退 / 前进（跳转之前的位置）：Alt+← / Alt+→\n"
           "连续显示页面 / 单页显示：工具栏“连续”或页面右键菜单\n"
           "全屏 / 退出全屏：F11 / Esc\n"
           "截图（拖出区域，复制到剪贴板）：Ctrl+4；框选放大：Ctrl+Shift+2；测量：Ctrl+"
           "6；退出：Esc\n"
           "页面右键：复制、选择本页文字、打印本页、图集属性、截图、框选放大、测量、放大镜、图纸颜"
           "色";
}

namespace {
constexpr const char* escapeKeyName = "escapeKey";
} // namespace

void updateEscapeKey(QWidget* window, const viewer::AtlasViewer& viewer) {
    // Does nothing before attachPageMenu has created the shortcut.
    if (auto* escape = window->findChild<QShortcut*>(escapeKeyName))
        escape->setEnabled(window->isFullScreen() || viewer.toolOn());
}

void attachPageMenu(QWidget* window, viewer::AtlasViewer& viewer, PageMenuActions actions) {
    viewer::AtlasViewer* shown = &viewer;
    // A status is reported only when copySelection says something was copied.
    auto copy = [shown, status = actions.status] {
        if (shown->copySelection())
            status("已复制选中的文字。");
    };
    // The item list is built on each right-click, so labels and enabled items follow the viewer at
    // that moment; the page is read then, so printing this page uses the page current when the
    // menu opened.
    viewer.setContextMenuHandler([window, shown, copy, actions](QPoint global) {
        const int page = shown->currentPage();
        std::vector<ui::MenuItem> items{
            {"复制", shown->textSelection().hasSelection() ? std::function<void()>(copy) : nullptr},
            {"选择本页全部文字", [shown] { shown->selectAllText(); }},
            {"打印本页", [actions, page] { actions.print(page); }},
            {"图集属性", [window, shown] { showProperties(window, *shown); }},
            {shown->continuous() ? "单页显示" : "连续显示页面",
             [window] {
                 if (auto* button = ui::elementAs<ui::Button>(window, ids::continuousButton))
                     button->click(); // the toolbar's button keeps the mode and remembers it
             }},
            {"截图（Ctrl+4）", actions.snapshot},
            {"框选放大（Ctrl+Shift+2）", actions.zoomToArea},
            {"测量（Ctrl+6）", actions.measure},
            {"放大镜（Ctrl+5）", actions.magnifier},
            {"保存截图为PNG…",
             actions.hasSnapshot && actions.hasSnapshot() ? actions.saveSnapshot : nullptr},
        };
        // The colour modes; the one in use is shown, not offered.
        for (const viewer::ColourMode mode :
             {viewer::ColourMode::Normal, viewer::ColourMode::Inverted,
              viewer::ColourMode::DarkPaper, viewer::ColourMode::HighContrast})
            items.push_back({"图纸颜色：" + std::string(viewer::colourModeName(mode)),
                             mode == shown->colourMode() || !actions.colourMode
                                 ? std::function<void()>()
                                 : [set = actions.colourMode, mode] { set(mode); }});
        ui::popupMenu(window, items, global);
    });

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window); // owned by the window
    escape->setObjectName(escapeKeyName);
    escape->setEnabled(false); // Esc is the search boxes' own until a tool is on or the screen full
    // Toggles full screen and then re-evaluates Esc, since the screen state decides whether Esc is
    // taken from the search boxes.
    auto wholeScreen = [window, shown] {
        window->isFullScreen() ? window->showNormal() : window->showFullScreen();
        updateEscapeKey(window, *shown);
    };
    QObject::connect(escape, &QShortcut::activated, window, [window, shown, actions] {
        // A tool is left first; Esc again gives the screen back.
        if (!(actions.leaveTool && actions.leaveTool()) && window->isFullScreen())
            window->showNormal();
        // Runs after either branch, so Esc is released once no tool is on and the window is back
        // to normal.
        updateEscapeKey(window, *shown);
    });
    struct Key {
        QKeySequence keys;
        std::function<void()> action;
    };
    // QKeySequence::Copy and SelectAll are the platform's standard copy and select-all bindings.
    const Key keys[] = {
        {QKeySequence::Copy, copy},
        {QKeySequence::SelectAll, [shown] { shown->selectAllText(); }},
        {QKeySequence(Qt::Key_F11), wholeScreen},
        {QKeySequence(Qt::Key_F1), [window] { ui::showInformation(keysText(), "快捷键", window); }},
        {QKeySequence(Qt::CTRL | Qt::Key_4), actions.snapshot},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2), actions.zoomToArea},
        {QKeySequence(Qt::CTRL | Qt::Key_6), actions.measure},
        {QKeySequence(Qt::CTRL | Qt::Key_5), actions.magnifier},
        {QKeySequence(Qt::CTRL | Qt::Key_At), actions.zoomToArea}, // Shift+2 on US keyboards
    };
    for (const Key& key : keys) {
        // An action the caller left empty gets no shortcut, leaving that key free.
        if (!key.action)
            continue;
        auto* shortcut = new QShortcut(key.keys, window); // owned by the window
        QObject::connect(shortcut, &QShortcut::activated, window, key.action);
    }
}

} // namespace app
