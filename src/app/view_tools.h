#pragma once
// Working on part of a sheet: 截图 (a region dragged goes to the clipboard as a picture, and can
// be saved as PNG), 框选放大 (a region dragged fills the window), and the colours the drawings
// are shown in. Pictures are drawn off the window's thread.
#include "app/user_state.h"
#include "util/serial_worker.h"
#include "viewer/atlas_viewer.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QWidget;

namespace app {

enum class ViewTool { None, Snapshot, ZoomToArea };

class ViewTools {
public:
    // `jobs` draws and saves the snapshots and must stop before the tools go; `status` tells
    // outcomes on the status line.
    ViewTools(QWidget* window, viewer::AtlasViewer& viewer, UserState& userState,
              util::SerialWorker& jobs, std::function<void(std::string_view)> status);
    ~ViewTools();
    ViewTools(const ViewTools&) = delete;
    ViewTools& operator=(const ViewTools&) = delete;

    // The tool a drag on the page now serves; choosing the one that is on leaves it.
    void choose(ViewTool tool);
    ViewTool tool() const { return tool_; }
    // The 工具 button's menu of the tools.
    void showMenu();
    // Esc: leaves the tool that is on; false when none was.
    bool leave();

    void setColourMode(viewer::ColourMode mode);

    // The last snapshot, once one has been taken; saving it asks where.
    bool hasSnapshot() const { return !snapshot_.isNull(); }
    const QImage& snapshot() const { return snapshot_; }
    void saveSnapshot();
    void saveSnapshotTo(const std::string& path);

    // The region dragged with a tool on (tests drive it through the page as a reader would).
    void regionDragged(QRectF viewRect);

private:
    void takeSnapshot(QRectF viewRect);
    void showToolOn();
    void onWindowThread(std::function<void()> work);

    QWidget* window_;
    viewer::AtlasViewer& viewer_;
    UserState& userState_;
    util::SerialWorker& jobs_;
    std::function<void(std::string_view)> status_;
    ViewTool tool_ = ViewTool::None;
    QImage snapshot_;
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

} // namespace app
