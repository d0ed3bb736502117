/*
 * Runs the viewer's page tools: snapshot and zoom-to-area from a dragged rectangle, measuring by
 * clicked points, and a magnifying loupe held under the cursor. choose installs the viewer
 * callbacks that suit the tool on and clears the rest, and those callbacks feed clicked,
 * regionDragged, pointer and the paint overlays. Page drawing, reading the page's own scales and
 * saving run on SerialWorker threads. Their results come back through onWindowThread, which queues
 * work on context_'s thread, and each result is checked against the document generation and page
 * it was asked for.
 */
#include "app/view_tools.h"

#include "app/page_menu.h"
#include "ui/common_dialog.h"
#include "ui/element_ids.h"
#include "ui/modal.h"
#include "ui/resources.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"
#include "util/trace.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <cmath>
#include <filesystem>

namespace app {

ViewTools::ViewTools(QWidget* window, viewer::AtlasViewer& viewer, UserState& userState,
                     util::SerialWorker& jobs, std::function<void(std::string_view)> status)
    : window_(window), viewer_(viewer), userState_(userState), jobs_(jobs),
      status_(std::move(status)) {
    // An unknown or missing saved word falls back to the normal colours.
    const auto mode = viewer::colourModeOfWord(userState_.settings().colourMode);
    viewer_.setColourMode(mode.value_or(viewer::ColourMode::Normal));
}

ViewTools::~ViewTools() {
    // The rectangle callback captures this; clearing it stops the viewer calling into tools that
    // are gone.
    viewer_.setRectangleTool(nullptr);
}

void ViewTools::onWindowThread(std::function<void()> work) {
    QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

void ViewTools::choose(ViewTool tool) {
    // Choosing the tool already on turns it off, so one menu item or key both enters and leaves
    // it. Every choice starts the measurement afresh.
    tool_ = tool == tool_ ? ViewTool::None : tool;
    points_.clear();
    calibrating_ = lineEnded_ = false;
    viewer_.setRectangleTool(tool_ == ViewTool::None
                                 ? std::function<void(QRectF)>()
                                 : [this](QRectF rect) { regionDragged(rect); });
    const bool measuring = tool_ == ViewTool::Measure;
    const bool magnifying = tool_ == ViewTool::Magnifier;
    // The rectangle callback was set for every tool but None just above; the magnifier alone takes
    // it back off.
    if (magnifying) // the loupe takes the drags, no rectangle
        viewer_.setRectangleTool(nullptr);
    viewer_.setPointingTool(magnifying ? std::function<void(QPointF, bool)>(
                                             [this](QPointF at, bool held) { pointer(at, held); })
                                       : nullptr);
    loupeHeld_ = false;
    loupe_ = QImage();
    // Clicks reach clicked and doubleClicked only while measuring.
    viewer_.setToolClicks(
        measuring ? std::function<void(QPointF)>([this](QPointF at) { clicked(at); }) : nullptr,
        measuring ? std::function<void()>([this] { doubleClicked(); }) : nullptr);
    // An empty overlay for the other tools removes any measurement or loupe drawing left from
    // before.
    viewer::AtlasViewer::Overlay overlay;
    if (measuring)
        overlay = [this](QPainter& painter, const auto& onView) {
            paintMeasurement(painter, onView);
        };
    else if (magnifying)
        overlay = [this](QPainter& painter, const auto&) { paintLoupe(painter); };
    viewer_.setOverlay(std::move(overlay));
    showToolOn();
    updateEscapeKey(window_, viewer_);
    if (tool_ == ViewTool::Snapshot)
        status_("截图：在页面上拖出要复制的区域，Esc 退出。");
    else if (tool_ == ViewTool::ZoomToArea)
        status_("框选放大：在页面上拖出要放大的区域，Esc 退出。");
    else if (magnifying)
        status_("放大镜：在页面上按住左键移动，放大" + std::to_string(magnification_) +
                "倍；Esc 退出。");
    else if (measuring) {
        // Started here so the page's own scales are usually in hand by the first click. The status
        // is refreshed again when they arrive.
        readDocumentScales();
        status_("测量：依次点击各点，双击结束；三个点以上同时给出面积。" + measureText());
    }
}

void ViewTools::showToolOn() {
    if (auto* button = ui::elementAs<ui::Button>(window_, ids::toolsButton))
        ui::setChecked(button, tool_ != ViewTool::None);
}

void ViewTools::showMenu() {
    // Called first because the click has already toggled the button's check, which must show
    // whether a tool is on rather than the click.
    showToolOn(); // the click flipped the button; it says whether a tool is on
    auto* button = ui::elementAs<ui::Button>(window_, ids::toolsButton);
    const auto item = [this](ViewTool tool, std::string text) {
        // A tick marks the tool that is on; choosing it again turns it off through choose.
        return ui::MenuItem{(tool == tool_ ? "✓ " : "") + text, [this, tool] { choose(tool); }};
    };
    std::vector<ui::MenuItem> items{item(ViewTool::Snapshot, "截图（Ctrl+4）"),
                                    item(ViewTool::ZoomToArea, "框选放大（Ctrl+Shift+2）"),
                                    item(ViewTool::Measure, "测量（Ctrl+6）"),
                                    item(ViewTool::Magnifier, "放大镜（Ctrl+5）")};
    // Magnification items appear only while the loupe is on, and the preset scales and calibration
    // only while measuring.
    if (tool_ == ViewTool::Magnifier)
        for (int times : {2, 3, 4})
            items.push_back(
                {(times == magnification_ ? "✓ 放大" : "放大") + std::to_string(times) + "倍",
                 [this, times] { setMagnification(times); }});
    if (tool_ == ViewTool::Measure) { // the scale of the page shown
        for (double n : viewer::presetRatios()) {
            const viewer::DrawingScale scale = viewer::ratioScale(n);
            items.push_back({"测量比例 " + scale.label, [this, scale] { setMeasureScale(scale); }});
        }
        items.push_back({"校准比例（点击两点，输入实际长度）…", [this] { calibrate(); }});
    }
    if (hasSnapshot())
        items.push_back({"保存截图为PNG…", [this] { saveSnapshot(); }});
    if (tool_ != ViewTool::None)
        items.push_back({"退出工具（Esc）", [this] { leave(); }});
    // The menu drops from the button's lower left corner, or from the window's corner if the
    // button is not found.
    ui::popupMenu(window_, items,
                  button ? button->mapToGlobal(QPoint(0, button->height()))
                         : window_->mapToGlobal(QPoint(0, 0)));
}

bool ViewTools::leave() {
    if (tool_ == ViewTool::None)
        return false;
    // choose on the current tool toggles it off.
    choose(tool_);
    return true;
}

void ViewTools::readDocumentScales() {
    // Scales are keyed by document generation and page. A repeat call for what was already read
    // does nothing.
    const std::pair shownNow{viewer_.pdf().generation(), viewer_.currentPage()};
    if (documentScalesOf_ == shownNow)
        return;
    pdf::PdfLibrary& document = viewer_.pdf();
    jobs_.post([this, &document, shownNow] {
        // If the document changed before the job ran, an empty list is stored, so that page falls
        // back to the given scale.
        auto areas = document.generation() == shownNow.first
                         ? document.measuredAreas(shownNow.second)
                         : std::vector<pdf::MeasuredArea>{};
        onWindowThread([this, shownNow, areas = std::move(areas)] {
            documentScales_ = areas;
            documentScalesOf_ = shownNow;
            if (tool_ == ViewTool::Measure)
                status_(measureText());
        });
    });
}

bool ViewTools::documentScalesRead() const {
    // False until the worker's result for this very generation and page has been applied.
    return documentScalesOf_ == std::pair{viewer_.pdf().generation(), viewer_.currentPage()};
}

viewer::DrawingScale ViewTools::scaleAt(viewer::Point at) const {
    // The page's own areas are used only once read for the page shown. Bounds are inclusive and
    // the first area containing the point wins: for an area at x 10, width 100, x 110 is inside
    // and 110.5 is not.
    if (documentScalesRead())
        for (const pdf::MeasuredArea& area : documentScales_)
            if (at.x >= area.x && at.x <= area.x + area.width && at.y >= area.y &&
                at.y <= area.y + area.height)
                return {area.realMmPerPoint,
                        "图纸自带比例" + (area.ratio.empty() ? "" : " " + area.ratio), true};
    const std::string word =
        userState_.measureScale(viewer_.pdf().documentPath(), viewer_.currentPage());
    // With no scale given for this document and page, or a word that does not parse, the scale is
    // 1:1.
    return viewer::scaleOfWord(word).value_or(viewer::ratioScale(1));
}

std::string ViewTools::measureText() const {
    if (calibrating_)
        return points_.empty() ? "校准：点击已知长度的一端" : "校准：点击已知长度的另一端";
    // The scale is taken at the first point, so a whole line or polygon is measured at one scale.
    const viewer::DrawingScale scale = scaleAt(points_.empty() ? viewer::Point{} : points_[0]);
    return viewer::measurementText(points_, scale);
}

void ViewTools::clicked(QPointF at) {
    if (tool_ != ViewTool::Measure)
        return;
    const auto point = viewer_.pagePointOfView(at);
    const auto size = viewer_.currentPageSize();
    // Only points on the page: the desk around it has no scale.
    if (!point || !size || point->x < 0 || point->y < 0 || point->x > size->width ||
        point->y > size->height)
        return;
    // After a double-click the finished line stays drawn until the next click starts a new one.
    if (lineEnded_) { // a new line after one ended
        points_.clear();
        lineEnded_ = false;
    }
    if (documentScalesOf_ != std::pair{viewer_.pdf().generation(), viewer_.currentPage()})
        readDocumentScales(); // another page since the tool was chosen
    points_.push_back(*point);
    // The second calibration click ends calibrating before the dialog opens. A cancel, or a scale
    // calibratedScale refuses, leaves the page's scale unchanged.
    if (calibrating_ && points_.size() == 2) {
        const std::vector<viewer::Point> ends = points_;
        points_.clear();
        calibrating_ = false;
        const auto real = askRealLength();
        const auto scale = real ? viewer::calibratedScale(ends[0], ends[1], *real) : std::nullopt;
        if (scale)
            setMeasureScale(*scale);
        else
            status_("没有校准：需要两个不同的点和大于零的实际长度。");
        viewer_.repaint();
        return;
    }
    status_(measureText());
    viewer_.repaint();
}

std::optional<double> ViewTools::askRealLength() {
    QInputDialog ask(window_);
    ask.setWindowTitle(ui::toUiText("校准比例"));
    ask.setLabelText(ui::toUiText("这两点之间的实际长度（毫米）："));
    ask.setInputMode(QInputDialog::DoubleInput);
    // Lengths run from 0.001 mm to 1e9 mm, to three decimals, starting at 1000 mm.
    ask.setDoubleRange(0.001, 1e9);
    ask.setDoubleDecimals(3);
    ask.setDoubleValue(1000);
    ask.setOkButtonText(ui::toUiText("确定"));
    ask.setCancelButtonText(ui::toUiText("取消"));
    ask.setAccessibleName(ui::toUiText("校准比例"));
    if (ui::doModal(ask) != QDialog::Accepted)
        return std::nullopt;
    return ask.doubleValue();
}

void ViewTools::doubleClicked() {
    // Only marks the line ended. The points stay for drawing and are cleared by the next click.
    lineEnded_ = true;
}

void ViewTools::setMeasureScale(const viewer::DrawingScale& scale) {
    // Stored per document path and page as a word; scaleAt reads it back, so the status already
    // reflects the new scale.
    userState_.setMeasureScale(viewer_.pdf().documentPath(), viewer_.currentPage(),
                               viewer::scaleWord(scale));
    status_("本页测量比例：" + scale.label + "。" + measureText());
    viewer_.repaint();
}

void ViewTools::calibrate() {
    // Switching in from another tool goes through choose; since the tool differs, choose turns
    // measuring on, not off.
    if (tool_ != ViewTool::Measure)
        choose(ViewTool::Measure);
    points_.clear();
    lineEnded_ = false;
    calibrating_ = true;
    status_(measureText());
}

void ViewTools::paintMeasurement(QPainter& painter,
                                 const std::function<QPointF(viewer::Point)>& onView) {
    if (points_.empty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(230, 80, 0), 2));
    QPolygonF line;
    for (const viewer::Point& point : points_)
        line << onView(point);
    painter.drawPolyline(line);
    // From three points on, the area polygon is closed with a dashed edge and a light fill. A
    // calibration segment never is.
    if (line.size() >= 3 && !calibrating_) { // the polygon the area is of, closed lightly
        painter.setPen(QPen(QColor(230, 80, 0), 1, Qt::DashLine));
        painter.drawLine(line.back(), line.front());
        painter.setBrush(QColor(230, 80, 0, 40));
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(line);
    }
    painter.setPen(QPen(QColor(230, 80, 0), 1.5));
    painter.setBrush(Qt::white);
    for (const QPointF& at : line)
        painter.drawEllipse(at, 3.5, 3.5);
}

void ViewTools::setMagnification(int times) {
    // Out-of-range requests are held to 2–4: 5 gives 4, 1 gives 2.
    magnification_ = std::clamp(times, 2, 4);
    status_("放大镜：放大" + std::to_string(magnification_) + "倍");
}

void ViewTools::pointer(QPointF at, bool held) {
    // A hold counts only with the magnifier on.
    loupeHeld_ = held && tool_ == ViewTool::Magnifier;
    loupeAt_ = at;
    if (!loupeHeld_) {
        loupe_ = QImage();
        // Raising the counter makes every queued or running loupe job stale, so none of them puts
        // a picture back after release.
        loupeWanted_->fetch_add(1); // what is still being drawn is not wanted
    } else if (const auto point = viewer_.pagePointOfView(at)) {
        drawLoupe(*point);
    }
    viewer_.repaint(); // the loupe follows at once with what it has
}

void ViewTools::drawLoupe(viewer::Point at) {
    const std::uint64_t generation = viewer_.pdf().generation();
    const int page = viewer_.currentPage();
    // The page as the viewer has read it; where it has let it go, the loupe's worker reads it.
    auto recorded = viewer_.tiles().recordedPage(generation, page);
    const auto [minLineWidth, colours] = viewer_.tiles().drawingChoices();
    const double ratio = window_->devicePixelRatioF();
    // Device pixels per page point, times the magnification. With view scale 1, device ratio 1 and
    // magnification 3, scale is 3.
    const double scale = viewer::pixelsPerPoint(viewer_.view()) * ratio * magnification_;
    const int side = static_cast<int>(std::lround(loupeSize * ratio));
    // The area is centred on the point in magnified pixels. With scale 3 at (100, 50) and side
    // 240, it is (180, 30, 240, 240).
    const pdf::PixelArea area{static_cast<int>(std::lround(at.x * scale)) - side / 2,
                              static_cast<int>(std::lround(at.y * scale)) - side / 2, side, side};
    // fetch_add returns the old count, so wanted is this request's own number, the newest.
    const std::uint64_t wanted = loupeWanted_->fetch_add(1) + 1;
    pdf::PdfLibrary& document = viewer_.pdf();
    // Moved, not copied: the window's thread is never the last to hold a page's record.
    loupeWorker_.post([this, &document, recorded = std::move(recorded), generation, page, scale,
                       area, minLineWidth, colours, ratio, wanted,
                       latest = loupeWanted_]() mutable {
        // Only the newest request is drawn, so a fast-moving cursor does not queue a drawing for
        // every place it passed.
        if (latest->load() != wanted)
            return;      // the cursor has moved on: only its latest place is drawn
        // loupePage_ is read and written only here on the loupe worker. It is reread when the
        // generation or page changes, and is null when the document changed meanwhile.
        if (!recorded) { // kept by this worker alone, for the moves that follow
            if (!loupePage_ || loupePage_->generation != generation || loupePageNumber_ != page) {
                auto read =
                    document.generation() == generation ? document.recordPage(page) : std::nullopt;
                loupePage_ =
                    read ? std::make_shared<const pdf::RecordedPage>(std::move(*read)) : nullptr;
                loupePageNumber_ = page;
            }
            recorded = loupePage_;
            if (!recorded)
                return;
        }
        pdf::PixelImage drawn = document.drawRecorded(*recorded->list, scale, area, minLineWidth);
        // Uses the colour choices and minimum line width taken from the viewer's tiles, so the
        // loupe matches the page around it.
        viewer::applyColourMode(drawn, colours);
        if (drawn.empty())
            return;
        QImage image = QImage(drawn.pixels.get(), drawn.width, drawn.height, drawn.stride,
                              QImage::Format_RGB888)
                           .copy();
        // Tagged with the device ratio so paintLoupe can draw it unscaled, device pixel for device
        // pixel.
        image.setDevicePixelRatio(ratio);
        onWindowThread([this, image, wanted, latest] {
            // Rechecked on the window thread: a release or a newer request since drawing drops
            // this picture.
            if (loupeHeld_ && latest->load() == wanted) {
                loupe_ = image;
                viewer_.repaint();
            }
        });
    });
}

void ViewTools::paintLoupe(QPainter& painter) {
    if (!loupeHeld_ || loupe_.isNull())
        return;
    // The lens is loupeSize logical pixels across, centred on the cursor.
    const QRectF lens(loupeAt_.x() - loupeSize / 2.0, loupeAt_.y() - loupeSize / 2.0, loupeSize,
                      loupeSize);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath round;
    round.addEllipse(lens);
    painter.setClipPath(round);
    painter.drawImage(lens.topLeft(), loupe_); // device pixels for device pixels: no scaling
    painter.setClipping(false);
    painter.setPen(QPen(QColor(60, 60, 60), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(lens);
}

void ViewTools::regionDragged(QRectF viewRect) {
    if (tool_ == ViewTool::ZoomToArea)
        viewer_.zoomToViewRect(viewRect);
    else if (tool_ == ViewTool::Snapshot)
        takeSnapshot(viewRect);
}

void ViewTools::setColourMode(viewer::ColourMode mode) {
    viewer_.setColourMode(mode);
    // The mode is also saved as a word in the settings, which the constructor reads back at start.
    UserSettings settings = userState_.settings();
    settings.colourMode = std::string(viewer::colourModeWord(mode));
    userState_.setSettings(settings);
    status_("图纸颜色：" + std::string(viewer::colourModeName(mode)));
}

void ViewTools::takeSnapshot(QRectF viewRect) {
    const auto area = viewer_.pageAreaOfViewRect(viewRect);
    // Drags that miss the page give no area and no snapshot.
    if (!area) {
        status_("截图的区域不在页面上，请在页面上拖出区域。");
        return;
    }
    const int chosenDpi = userState_.settings().snapshotDpi;
    // The screen's resolution: what the reader sees, pixel for pixel.
    const double dpi =
        chosenDpi > 0 ? chosenDpi
                      : viewer::pixelsPerPoint(viewer_.view()) * 72 * window_->devicePixelRatioF();
    pdf::PdfLibrary& document = viewer_.pdf();
    const std::uint64_t generation = document.generation();
    const int page = viewer_.currentPage();
    // The page is recorded afresh on the jobs worker, and only while the document is still the
    // generation shown when the drag ended.
    jobs_.post([this, &document, generation, page, area = *area, dpi] {
        std::string failure;
        QImage image;
        const auto recorded =
            document.generation() == generation ? document.recordPage(page) : std::nullopt;
        if (recorded) {
            // pdf::boundedDpi may lower the DPI for this area against PdfLibrary::maxPixels.
            // Dividing by 72 gives pixels per point, so 144 DPI makes a 100-point wide area 200
            // pixels.
            const double scale =
                pdf::boundedDpi({area.width, area.height}, dpi, pdf::PdfLibrary::maxPixels) / 72;
            // Origin is floored and size rounded with at least one pixel each way, so a tiny area
            // still draws.
            const pdf::PixelArea pixels{
                static_cast<int>(std::floor(area.x * scale)),
                static_cast<int>(std::floor(area.y * scale)),
                std::max(1, static_cast<int>(std::lround(area.width * scale))),
                std::max(1, static_cast<int>(std::lround(area.height * scale)))};
            // Line width minimum 0 here, unlike the loupe, which takes the viewer's.
            const pdf::PixelImage drawn = document.drawRecorded(*recorded->list, scale, pixels, 0);
            if (!drawn.empty())
                image = QImage(drawn.pixels.get(), drawn.width, drawn.height, drawn.stride,
                               QImage::Format_RGB888)
                            .copy();
        }
        if (image.isNull())
            util::traceMessage("Snapshot of page " + std::to_string(page) + " could not be drawn");
        onWindowThread([this, image, dpi] {
            if (image.isNull()) {
                status_("截图没有成功：这一页无法绘制。");
                return;
            }
            // Kept for saveSnapshot as well as put on the clipboard.
            snapshot_ = image;
            QGuiApplication::clipboard()->setImage(image);
            status_("截图已复制到剪贴板（" + std::to_string(image.width()) + "×" +
                    std::to_string(image.height()) + "像素，" +
                    std::to_string(static_cast<int>(std::lround(dpi))) +
                    " DPI），右键菜单可另存为PNG。");
        });
    });
}

void ViewTools::saveSnapshot() {
    if (!hasSnapshot())
        return;
    ui::FileDialogRequest request;
    request.kind = ui::FileDialogRequest::Kind::Save;
    request.title = "保存截图";
    request.initialName = "截图.png";
    request.filter = "PNG图片(*.png)|*.png";
    request.initialFolder = userState_.lastFolder("snapshots");
    // The remembered folder is used only if it still exists as a directory, else the pictures
    // folder.
    if (request.initialFolder.empty() || !std::filesystem::is_directory(request.initialFolder))
        request.initialFolder = ui::picturesFolder();
    request.defaultExtension = ".png";
    request.overwritePrompt = true;
    const std::string path = ui::CommonDialog().chooseSaveFile(request);
    if (path.empty())
        return; // cancelled
    // The chosen file's folder becomes the starting place next time.
    userState_.setLastFolder("snapshots", std::filesystem::path(path).parent_path().string());
    saveSnapshotTo(path);
}

void ViewTools::saveSnapshotTo(const std::string& path) {
    status_("正在保存截图…");
    // The image is captured by value, so a newer snapshot taken while this one is written does not
    // change the file.
    jobs_.post([this, image = snapshot_, path] {
        // Written beside the target and renamed over it: a file there before stays whole if
        // the writing fails.
        QSaveFile file(ui::toUiText(path));
        const bool saved =
            file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
        if (!saved)
            util::traceMessage("Saving the snapshot failed: " + ui::fromUiText(file.errorString()));
        // The error text is read on the worker and carried over, since file does not outlive the
        // job.
        onWindowThread([this, saved, path, reason = ui::fromUiText(file.errorString())] {
            status_(saved ? "截图已保存：" + path : "截图没有保存（" + reason + "）：" + path);
        });
    });
}

} // namespace app
