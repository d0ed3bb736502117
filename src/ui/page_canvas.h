#pragma once
// The page area: a scrollable surface that its owner paints. It scrolls with the wheel, sideways
// with Shift, pans when dragged with the left button, and passes Ctrl + wheel on as zoom steps.
// The wheel turned on at the page's bottom (or top) asks for the next (or previous) page. A drag
// with Shift, or where there is nothing to pan, selects text; a right-click asks for a menu. The
// owner says what under the pointer can be clicked (a link) and what its tooltip says; a press and
// release in one place is handed on as a click.
#include <QAbstractScrollArea>
#include <QPointer>
#include <QRegion>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace ui {

class PageCanvas : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PageCanvas(QWidget* parent = nullptr);

    struct Handlers {
        std::function<void(QPainter&)> paint;                 // the visible surface
        std::function<void(int steps, QPointF at)> zoomWheel; // + zooms in, at a view point
        std::function<void()> viewChanged;                    // resized or scrolled
        std::function<void(int direction)> turnPage;          // +1 the next page, -1 previous
        // A drag selecting text, from where it began to where it is now (view points).
        std::function<void(QPointF from, QPointF to)> selectText;
        std::function<void(QPoint global)> contextMenu; // a right-click
        // With a rectangle tool on: the rectangle dragged (view points).
        std::function<void(QRectF rect)> rectangleDragged;
        std::function<void(QPointF at)> toolClicked; // a click without a drag, a tool on
        std::function<void()> toolDoubleClicked;
        // With the pointing tool on: where the left button is held (view points), and its
        // release.
        std::function<void(QPointF at, bool held)> pointer;
        // The pointer moved over the view without a button held: true when what is under it
        // can be clicked (a link).
        std::function<bool(QPointF at)> hover;
        // A click with the left button that neither panned nor selected: true when taken.
        std::function<bool(QPointF at)> click;
        // What a tooltip at a view point says; empty: none.
        std::function<QString(QPointF at)> toolTip;
        // Where `paint` covers the view with opaque pixels: the desk is not drawn there first.
        std::function<QRegion()> sheets;
    };
    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

    // A rectangle tool: a left drag draws a rectangle, handed on when the button is let go
    // (snapshot, zoom to a rectangle); off, a drag pans or selects text as before.
    void setRectangleTool(bool on);
    bool rectangleTool() const { return rectangleTool_; }
    // A pointing tool (the loupe): the left button held and moved is handed on, nothing else.
    void setPointingTool(bool on);
    bool pointingTool() const { return pointingTool_; }

    // The scrollable content's size and the view's position in it (logical pixels).
    void setContent(QSize size, QPoint position);
    QPoint position() const;
    QSize viewSize() const;
    // Keeps the frame on the screen as it is for `within` at most, or till released: a picture
    // that comes within that time is shown at once, with no frame of stand-ins before it, and
    // the window's thread leaves the processors to whoever draws it meanwhile. The scroll bars
    // are held as well. A hold under way is not made longer.
    void holdFrame(std::chrono::milliseconds within);
    // Keeps the scroll bars as they are till released (100 ms at most) while the view goes on:
    // after a release they follow the view in a frame of their own.
    void holdScrollBars();
    // Ends a hold of the frame or the scroll bars: the view is as it should be.
    void releaseFrame();
    bool frameHeld() const;
    // Widgets beside the canvas that tell of its view (the zoom box): held with the scroll bars,
    // and shown again with them, after the view.
    void setViewReadouts(std::vector<QWidget*> readouts);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    bool scrollable() const;
    void updateCursor();
    // The pointing tool's button held down or let go.
    void holdPointer(bool held, QMouseEvent* event);

    Handlers handlers_;
    QTimer* frameHold_ = nullptr;
    // The scroll bars held, shown again once the view is: after its paint, or after
    // `scrollBarsLate_` where no paint comes.
    enum class ScrollBarsHeld { No, TillReleased, TillPainted };
    ScrollBarsHeld scrollBarsHeld_ = ScrollBarsHeld::No;
    QTimer* scrollBarsLate_ = nullptr;
    std::vector<QPointer<QWidget>> readouts_;
    // What waits for the view with the scroll bars: the bars, the boxes Qt keeps them in, the
    // readouts.
    std::vector<QWidget*> heldWithScrollBars();
    void holdScrollBarsFor(std::chrono::milliseconds atMost);
    void endFrameHold();
    void showScrollBars();
    bool settingContent_ = false;
    bool dragging_ = false;
    bool selecting_ = false;
    bool rectangleTool_ = false;
    bool pointingTool_ = false;
    bool pointerHeld_ = false;
    bool overClickable_ = false; // the pointer is over a link
    QPoint pressedAt_;           // where the left button went down, to tell a click
    std::optional<QRect> band_;  // the rectangle being dragged
    QPoint dragStart_;
    QPoint positionAtDragStart_;
    int wheelZoomRest_ = 0; // part of a notch from high-resolution wheels
    int wheelTurnRest_ = 0; // the wheel turned on past the page's end, towards a page turn
};

} // namespace ui
