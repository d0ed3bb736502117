#pragma once
// The zoom and find keys of other viewers, as shortcuts of the main window.
class QWidget;

namespace viewer {
class AtlasViewer;
}

namespace app {

// Ctrl+= or Ctrl++ and Ctrl+- step the zoom, Ctrl+0 fits the page, Ctrl+1 shows actual size,
// Ctrl+2 fits the width; Ctrl+F opens the find bar, F3 and Shift+F3 step through the hits.
void attachViewerKeys(QWidget* window, viewer::AtlasViewer& viewer);

} // namespace app
