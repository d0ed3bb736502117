#pragma once
// What the page offers besides turning and zooming: its right-click menu (copy, select the
// page's text, print this page, the atlas's properties), Ctrl+C and Ctrl+A, F11 for the whole
// screen and Esc back, F1 for the keys and gestures.
#include "pdf/pdf_library.h"
#include "viewer/atlas_viewer.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace app {

struct PageMenuActions {
    std::function<void(int page)> print;
    std::function<void(std::string_view)> status;
    std::function<bool()> leaveTool;                    // Esc: false when no tool was on
    std::function<void(viewer::ColourMode)> colourMode; // 图纸颜色
    std::function<void()> snapshot, zoomToArea, measure, magnifier; // the tools
    std::function<void()> saveSnapshot;                             // none: no snapshot yet
    std::function<bool()> hasSnapshot;
};
void attachPageMenu(QWidget* window, viewer::AtlasViewer& viewer, PageMenuActions actions);
// Esc serves while a tool is on or the screen is full, and is the search boxes' own otherwise.
void updateEscapeKey(QWidget* window, const viewer::AtlasViewer& viewer);

// The properties told of an atlas: its file, size, pages, the page's size in millimetres and
// what the document says of itself.
std::string propertiesText(const std::string& file, std::optional<std::uintmax_t> bytes,
                           int pageCount, int page, std::optional<pdf::PageSize> pageSize,
                           const pdf::DocumentInfo& info);

// The keys and gestures, as F1 shows them.
std::string keysText();

} // namespace app
