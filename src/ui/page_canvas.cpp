/*
 * Implements the page area as a QAbstractScrollArea whose viewport the owner paints through
 * Handlers. The scroll bars' values are the view's position in the content that setContent
 * describes. Mouse and wheel events are tried in a fixed order of modes: the pointing tool, the
 * rectangle tool's band, text selection, panning, and then the base class. A short press and
 * release is reported as a click. Two single-shot timers end the holds: frameHold_ ends a hold on
 * viewport painting, and scrollBarsLate_ ends a hold on the scroll bars and readouts. After
 * releaseFrame, those come back after the next paint or after 30 ms.
 */
#include "ui/page_canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>
#include <QToolTip>
#include <QWheelEvent>

namespace ui {

namespace {
// Pixels scrolled per wheel notch of 120 angle units; a scroll bar's single step is half of it, 30
// pixels.
constexpr int pixelsPerNotch = 60;
// Longer than a zoom is drawn in: the scroll bars follow a view that is slow to come anyway.
constexpr std::chrono::milliseconds scrollBarsHeldAtMost{100};
} // namespace

// Both timers are single-shot and parented to the canvas, so Qt deletes them with it. Their
// timeouts end the frame hold and show the scroll bars again.
PageCanvas::PageCanvas(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setMinimumSize(64, 64);
    viewport()->setAutoFillBackground(false);
    // The desk and the sheets cover it whole: nothing beneath it is drawn first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true); // links answer the pointer passing over them
    frameHold_ = new QTimer(this);
    frameHold_->setSingleShot(true);
    connect(frameHold_, &QTimer::timeout, this, [this] { endFrameHold(); });
    scrollBarsLate_ = new QTimer(this);
    scrollBarsLate_->setSingleShot(true);
    connect(scrollBarsLate_, &QTimer::timeout, this, [this] { showScrollBars(); });
}

// Does nothing while a hold is running or the canvas is hidden, so a second call never extends the
// first. Turning off viewport updates freezes what is on screen. The scroll bars are held 100 ms
// longer than the frame: within = 50 ms holds them up to 150 ms.
void PageCanvas::holdFrame(std::chrono::milliseconds within) {
    if (frameHeld() || !isVisible())
        return;
    viewport()->setUpdatesEnabled(false);
    holdScrollBarsFor(within + scrollBarsHeldAtMost);
    frameHold_->start(within);
}

void PageCanvas::holdScrollBars() {
    holdScrollBarsFor(scrollBarsHeldAtMost);
}

// Returns while already held till release, so such a hold is never lengthened. A hold that is
// waiting for a paint (TillPainted) is turned back into one that waits for release, and its timer
// is restarted.
void PageCanvas::holdScrollBarsFor(std::chrono::milliseconds atMost) {
    if (!isVisible() || scrollBarsHeld_ == ScrollBarsHeld::TillReleased)
        return;
    // Painted while the view is drawn, the scroll bars take a processor from the drawing (their
    // fills are handed to Qt's helper threads, which the window's thread wakes and waits for);
    // painted in the frame that shows the view, they put it on the screen later. So do the boxes
    // they come in and the zoom's text: the window's thread painted them twice over while the
    // second worker waited for its processor.
    for (QWidget* held : heldWithScrollBars())
        held->setUpdatesEnabled(false);
    // The timer shows them again after atMost even if releaseFrame never comes.
    scrollBarsHeld_ = ScrollBarsHeld::TillReleased;
    scrollBarsLate_->start(atMost);
}

void PageCanvas::releaseFrame() {
    // Stopping the timer first keeps a later timeout from running endFrameHold a second time.
    if (frameHeld()) {
        frameHold_->stop();
        endFrameHold();
    }
    // Released scroll bars are not shown at once. They wait for the next paintEvent, which queues
    // showScrollBars.
    if (scrollBarsHeld_ == ScrollBarsHeld::TillReleased) {
        scrollBarsHeld_ = ScrollBarsHeld::TillPainted;
        // Where no paint comes, after about two frames.
        scrollBarsLate_->start(std::chrono::milliseconds(30));
    }
}

// Reached from frameHold_'s timeout or from releaseFrame, whichever comes first.
void PageCanvas::endFrameHold() {
    viewport()->setUpdatesEnabled(true); // paints the whole view
}

// Both the queued call from paintEvent and the scrollBarsLate_ timeout may arrive. Only the first
// does anything, and stopping the timer ends the other path.
void PageCanvas::showScrollBars() {
    if (scrollBarsHeld_ == ScrollBarsHeld::No)
        return;
    scrollBarsHeld_ = ScrollBarsHeld::No;
    scrollBarsLate_->stop();
    for (QWidget* held : heldWithScrollBars())
        held->setUpdatesEnabled(true);
}

// The bars' parent widgets are added only when they are not the canvas itself, so disabling
// updates on this list never freezes the whole canvas. Readouts whose widget was destroyed hold a
// null QPointer and are skipped.
std::vector<QWidget*> PageCanvas::heldWithScrollBars() {
    std::vector<QWidget*> held{verticalScrollBar(), horizontalScrollBar()};
    for (QWidget* bar : {verticalScrollBar(), horizontalScrollBar()})
        if (QWidget* box = bar->parentWidget(); box && box != this)
            held.push_back(box);
    for (const QPointer<QWidget>& readout : readouts_)
        if (readout)
            held.push_back(readout);
    return held;
}

// Kept as QPointer so that a readout deleted elsewhere drops out of the hold instead of dangling.
void PageCanvas::setViewReadouts(std::vector<QWidget*> readouts) {
    readouts_.assign(readouts.begin(), readouts.end());
}

// The frame counts as held exactly while frameHold_ runs.
bool PageCanvas::frameHeld() const {
    return frameHold_->isActive();
}

// Ranges are set before values, so each value is clamped into the new range. Content of 1000×3000
// in an 800×600 view gives ranges 0–200 and 0–2400, and a position of (500, 100) becomes (200,
// 100). Content smaller than the view gives 0–0. settingContent_ keeps scrollContentsBy, fired by
// these calls, from reporting viewChanged.
void PageCanvas::setContent(QSize size, QPoint position) {
    settingContent_ = true;
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, size.width() - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, size.height() - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setSingleStep(pixelsPerNotch / 2);
    verticalScrollBar()->setSingleStep(pixelsPerNotch / 2);
    horizontalScrollBar()->setValue(position.x());
    verticalScrollBar()->setValue(position.y());
    settingContent_ = false;
    updateCursor();
    viewport()->update();
}

QPoint PageCanvas::position() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

QSize PageCanvas::viewSize() const {
    return viewport()->size();
}

// A nonzero maximum means the content is larger than the view in that direction. That makes a left
// drag pan rather than select.
bool PageCanvas::scrollable() const {
    return horizontalScrollBar()->maximum() > 0 || verticalScrollBar()->maximum() > 0;
}

// Switching the tool either way drops a half-drawn band and any pan or selection in progress, so a
// drag begun in one mode is never finished in another.
void PageCanvas::setRectangleTool(bool on) {
    rectangleTool_ = on;
    band_.reset();
    dragging_ = selecting_ = false;
    updateCursor();
    viewport()->update();
}

// A held pointer is released here without telling the pointer handler.
void PageCanvas::setPointingTool(bool on) {
    pointingTool_ = on;
    pointerHeld_ = false;
    dragging_ = selecting_ = false;
    updateCursor();
}

// Reports the press or release at the event's view position, then accepts the event so the base
// class never sees it.
void PageCanvas::holdPointer(bool held, QMouseEvent* event) {
    pointerHeld_ = held;
    updateCursor();
    if (handlers_.pointer)
        handlers_.pointer(event->position(), held);
    event->accept();
}

// Picks the cursor by priority: the pointing tool (blank while its button is held, a cross
// otherwise), the rectangle tool, a pan in progress, a link under the pointer, pannable content,
// and otherwise the viewport's default.
void PageCanvas::updateCursor() {
    if (pointingTool_)
        viewport()->setCursor(pointerHeld_ ? Qt::BlankCursor : Qt::CrossCursor);
    else if (rectangleTool_)
        viewport()->setCursor(Qt::CrossCursor);
    else if (dragging_)
        viewport()->setCursor(Qt::ClosedHandCursor);
    else if (overClickable_)
        viewport()->setCursor(Qt::PointingHandCursor);
    else if (scrollable())
        viewport()->setCursor(Qt::OpenHandCursor);
    else
        viewport()->unsetCursor();
}

// Paints in three layers. First the desk (the style's widget background), clipped to the parts of
// the view outside sheets(). Then the owner's paint, and then the band on top.
void PageCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    QStyleOption option;
    option.initFrom(this);
    option.rect = viewport()->rect();
    // The desk, only around the sheets: a whole view's fill costs the window's thread a
    // millisecond a frame.
    const QRegion desk = handlers_.sheets ? QRegion(option.rect).subtracted(handlers_.sheets())
                                          : QRegion(option.rect);
    if (!desk.isEmpty()) {
        painter.save();
        painter.setClipRegion(desk);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
        painter.restore();
    }
    if (handlers_.paint)
        handlers_.paint(painter);
    // The outline is drawn one pixel in from the right and bottom edges, so it lies on the same
    // pixels as the fill.
    if (band_) {
        painter.setPen(QPen(QColor(30, 110, 220), 1, Qt::DashLine));
        painter.fillRect(*band_, QColor(30, 110, 220, 40));
        painter.drawRect(band_->adjusted(0, 0, -1, -1));
    }
    // Queued, so showScrollBars runs after this paint event has returned rather than inside it.
    if (scrollBarsHeld_ == ScrollBarsHeld::TillPainted) // after this frame is on the screen
        QMetaObject::invokeMethod(
            this, [this] { showScrollBars(); }, Qt::QueuedConnection);
}

void PageCanvas::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // Keeps the remainder below a notch. A high-resolution wheel sending 40 per event gives
        // one zoom step after three events. Integer division truncates toward zero, so a total of
        // -50 gives no step and stays in the rest.
        wheelZoomRest_ += delta.y();
        const int steps = wheelZoomRest_ / 120;
        wheelZoomRest_ -= steps * 120;
        if (steps != 0 && handlers_.zoomWheel)
            handlers_.zoomWheel(steps, event->position());
        event->accept();
        return;
    }
    // Shift turns the wheel sideways, as in other viewers; a tilting wheel scrolls sideways too.
    const bool sideways = event->modifiers() & Qt::ShiftModifier;
    const int vertical = sideways ? 0 : delta.y();
    // Shift turns a vertical delta into a horizontal one. Where the platform already reports
    // Shift+wheel as an x delta, that delta is used instead.
    const int horizontal = sideways ? (delta.y() != 0 ? delta.y() : delta.x()) : delta.x();
    // One notch (120) moves 60 pixels; the scroll bar clamps values that fall outside its range.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() -
                                    horizontal * pixelsPerNotch / 120);
    // At the page's end a notch more turns the page, as in other viewers; a notch that only
    // reaches the end scrolls.
    QScrollBar* bar = verticalScrollBar();
    // Tested before scrolling. A turn towards the bottom (negative delta) counts only when the bar
    // is already at its maximum, and a turn towards the top only at its minimum.
    const bool atEnd = vertical < 0 ? bar->value() == bar->maximum()
                                    : vertical > 0 && bar->value() == bar->minimum();
    if (atEnd && handlers_.turnPage) {
        // Collected like the zoom's rest. At the bottom, a delta of -120 gives notches = -1 and
        // turnPage(1), the next page.
        wheelTurnRest_ += vertical;
        const int notches = wheelTurnRest_ / 120;
        wheelTurnRest_ -= notches * 120;
        if (notches != 0)
            handlers_.turnPage(notches < 0 ? 1 : -1);
    } else {
        // Leaving the end resets the rest, so part-notches gathered earlier never add to a later
        // turn.
        wheelTurnRest_ = 0;
        bar->setValue(bar->value() - vertical * pixelsPerNotch / 120);
    }
    event->accept();
}

// Presses are tried in a fixed order: the right-click menu, the pointing tool, the rectangle tool,
// text selection, then panning. A press that none of them takes goes to the base class.
void PageCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && handlers_.contextMenu) {
        handlers_.contextMenu(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (pointingTool_ && event->button() == Qt::LeftButton) {
        holdPointer(true, event);
        return;
    }
    if (rectangleTool_ && event->button() == Qt::LeftButton) {
        dragStart_ = event->position().toPoint();
        band_ = QRect(dragStart_, dragStart_);
        viewport()->update();
        event->accept();
        return;
    }
    // Recorded for every left press that gets this far, so mouseReleaseEvent can tell a click from
    // a drag.
    if (event->button() == Qt::LeftButton)
        pressedAt_ = event->position().toPoint();
    // Without pannable content a plain left drag selects; with it, only a Shift drag does. Without
    // a selectText handler the press falls through to panning.
    const bool selecting = event->button() == Qt::LeftButton &&
                           ((event->modifiers() & Qt::ShiftModifier) || !scrollable());
    if (selecting && handlers_.selectText) {
        selecting_ = true;
        dragStart_ = event->position().toPoint();
        handlers_.selectText(dragStart_, dragStart_);
        event->accept();
        return;
    }
    // The pan keeps its start point and the scroll position at that moment. Moves are measured
    // from these, not from the last event.
    if (event->button() == Qt::LeftButton && scrollable()) {
        dragging_ = true;
        dragStart_ = event->position().toPoint();
        positionAtDragStart_ = position();
        updateCursor();
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

// Modes are checked in press order. A move reaches the hover test only when no mode is active and
// no button is held.
void PageCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (pointerHeld_) {
        if (handlers_.pointer)
            handlers_.pointer(event->position(), true);
        event->accept();
        return;
    }
    if (band_) {
        band_ = QRect(dragStart_, event->position().toPoint()).normalized();
        viewport()->update();
        event->accept();
        return;
    }
    if (selecting_) {
        // selecting_ is set only when selectText exists, so the handler is called here without a
        // check.
        handlers_.selectText(dragStart_, event->position());
        event->accept();
        return;
    }
    if (!dragging_) {
        if (event->buttons() == Qt::NoButton && handlers_.hover) {
            const bool over = handlers_.hover(event->position());
            if (over != overClickable_) {
                overClickable_ = over;
                updateCursor();
            }
        }
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // The content follows the pointer: dragging 50 pixels down lowers the vertical value by 50
    // from where the drag began.
    const QPoint moved = event->position().toPoint() - dragStart_;
    horizontalScrollBar()->setValue(positionAtDragStart_.x() - moved.x());
    verticalScrollBar()->setValue(positionAtDragStart_.y() - moved.y());
    event->accept();
}

// Releases are matched in the same order as presses, and each mode is ended only by the left
// button.
void PageCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (pointerHeld_ && event->button() == Qt::LeftButton) {
        holdPointer(false, event);
        return;
    }
    if (band_ && event->button() == Qt::LeftButton) {
        const QRect dragged = QRect(dragStart_, event->position().toPoint()).normalized();
        band_.reset();
        viewport()->update();
        event->accept();
        // A band under 4 pixels on either side counts as a click: a 10×2 drag calls toolClicked,
        // not rectangleDragged.
        if (dragged.width() >= 4 && dragged.height() >= 4) {
            if (handlers_.rectangleDragged)
                handlers_.rectangleDragged(QRectF(dragged));
        } else if (handlers_.toolClicked) { // a click, not a drag
            handlers_.toolClicked(event->position());
        }
        return;
    }
    // A press and release in one place neither pans nor selects: it clicks.
    const bool clicked = event->button() == Qt::LeftButton &&
                         (event->position().toPoint() - pressedAt_).manhattanLength() < 4;
    if (selecting_ && event->button() == Qt::LeftButton) {
        selecting_ = false;
        event->accept();
        if (clicked && handlers_.click)
            handlers_.click(event->position());
        return;
    }
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        updateCursor();
        event->accept();
        if (clicked && handlers_.click)
            handlers_.click(event->position());
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// Only the rectangle tool takes double-clicks; in every other case the base class handles them.
void PageCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (rectangleTool_ && event->button() == Qt::LeftButton) {
        if (handlers_.toolDoubleClicked)
            handlers_.toolDoubleClicked();
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

// Returning true for a tooltip keeps the base class from handling it. An empty text hides any
// tooltip still showing.
bool PageCanvas::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && handlers_.toolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = handlers_.toolTip(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// The scroll ranges depend on the view's size but are set only by setContent. After a resize they
// stay as they were until setContent is called again; viewChanged reports the new size.
void PageCanvas::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (handlers_.viewChanged)
        handlers_.viewChanged();
}

// Qt calls this when a scroll bar's value changes. The deltas are ignored, and the whole view is
// repainted instead of its pixels being shifted.
void PageCanvas::scrollContentsBy(int, int) {
    if (!settingContent_ && handlers_.viewChanged)
        handlers_.viewChanged();
    viewport()->update();
}

} // namespace ui
