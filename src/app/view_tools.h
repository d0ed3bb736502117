#pragma once
// Working on part of a sheet: 截图 (a region dragged goes to the clipboard as a picture, and can
// be saved as PNG), 框选放大 (a region dragged fills the window), and the colours the drawings
// are shown in. Pictures are drawn off the window's thread.
#include "app/user_state.h"
#include "util/serial_worker.h"
#include "viewer/atlas_viewer.h"
#include "viewer/measure.h"

#include <QImage>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QPainter;
class QWidget;

namespace app {

enum class ViewTool { None, Snapshot, ZoomToArea, Measure, Magnifier };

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
    // A click on the page with the measuring tool on (view points), and a double-click that
    // ends the line.
    void clicked(QPointF at);
    void doubleClicked();

    // Measuring: the scale given for the page shown (a preset ratio), or two points to be
    // clicked next and their real length asked; the points measured so far.
    void setMeasureScale(const viewer::DrawingScale& scale);
    void calibrate();
    const std::vector<viewer::Point>& measuredPoints() const { return points_; }
    // The scale a measurement starting at `at` rests on: the drawing's own where the page states
    // it there, else the one given for the page, else 1:1.
    viewer::DrawingScale scaleAt(viewer::Point at) const;
    // Whether the page's own scales have been read (they are read off the window's thread).
    bool documentScalesRead() const;

    // The loupe: the left button held at `at` (view points) shows the page there magnified,
    // drawn from the page by a worker; let go, it goes.
    void pointer(QPointF at, bool held);
    void setMagnification(int times); // 2, 3 or 4
    int magnification() const { return magnification_; }
    // The loupe's picture while it is shown (null otherwise), device pixels.
    const QImage& loupe() const { return loupe_; }
    static constexpr int loupeSize = 240; // logical pixels across

private:
    void takeSnapshot(QRectF viewRect);
    void readDocumentScales();
    // The real length of a calibrating segment, as the reader types it; nothing when cancelled.
    std::optional<double> askRealLength();
    void paintMeasurement(QPainter& painter, const std::function<QPointF(viewer::Point)>& onView);
    std::string measureText() const;
    void drawLoupe(viewer::Point at);
    void paintLoupe(QPainter& painter);
    void showToolOn();
    void onWindowThread(std::function<void()> work);

    QWidget* window_;
    viewer::AtlasViewer& viewer_;
    UserState& userState_;
    util::SerialWorker& jobs_;
    std::function<void(std::string_view)> status_;
    ViewTool tool_ = ViewTool::None;
    QImage snapshot_;
    std::vector<viewer::Point> points_;
    bool lineEnded_ = false;
    bool calibrating_ = false;
    // The page's own measured areas, for the page and document they were read from.
    std::vector<pdf::MeasuredArea> documentScales_;
    std::pair<std::uint64_t, int> documentScalesOf_{0, 0};
    int magnification_ = 3;
    bool loupeHeld_ = false;
    QPointF loupeAt_;
    QImage loupe_;
    std::shared_ptr<std::atomic<std::uint64_t>> loupeWanted_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
    // The page the loupe's worker read itself, where the viewer had let it go; the worker's own.
    std::shared_ptr<const pdf::RecordedPage> loupePage_;
    int loupePageNumber_ = 0;
    util::SerialWorker loupeWorker_; // last: it stops first
};

} // namespace app
