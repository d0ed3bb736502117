#pragma once
// The viewer area of the main window: the open atlas, the page shown at a zoom, the page boxes,
// the zoom box and the outline panel, and the buttons and keys that move between pages. The
// find bar and the thumbnails are parts of their own; what to draw next is planned by
// viewer/work_plan and drawn by the tile renderer.
#include "pdf/pdf_library.h"
#include "ui/page_canvas.h"
#include "ui/tree_adapter.h"
#include "util/serial_worker.h"
#include "viewer/colour_mode.h"
#include "viewer/find_bar.h"
#include "viewer/outline_panel.h"
#include "viewer/page_links.h"
#include "viewer/page_stack.h"
#include "viewer/text_selector.h"
#include "viewer/thumbnail_strip.h"
#include "viewer/tile_renderer.h"
#include "viewer/view_state.h"
#include "viewer/work_plan.h"

#include <QComboBox>
#include <QLineEdit>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace viewer {

inline constexpr const char* defaultAtlasFile = "16G101-1.pdf";

enum class OpenResult {
    Opened,
    Unreadable, // missing, no regular file, damaged, not a PDF or locked: the document shown
                // before stays
};

class AtlasViewer {
public:
    AtlasViewer(QWidget* mainWindow, ui::TreeAdapter* outlineAdapter, std::string atlasDir,
                size_t cacheBytes);
    ~AtlasViewer();
    AtlasViewer(const AtlasViewer&) = delete;
    AtlasViewer& operator=(const AtlasViewer&) = delete;

    // The default atlas beside the program.
    std::string defaultAtlasPath() const;
    // Opens the atlas at `path` with its outline and page boxes, at `place` or else on its first
    // page in the view's fit mode or zoom. The file is read on a thread of its own; the document
    // shown stays until the new one is there, then `done` hears how it went. A file that cannot
    // be opened changes nothing. Requests are taken in order.
    using OpenDone = std::function<void(OpenResult)>;
    void open(const std::string& path, std::optional<Place> place = std::nullopt,
              OpenDone done = {});
    // Whether an atlas asked for is still being opened.
    bool opening() const { return openingCount_ > 0; }
    // Shows `page` at a fit mode or a fixed zoom (a remembered place).
    void goToPlace(const Place& place);
    Place place() const;
    // Called whenever the page or the zoom changes.
    void setOnPlaceChanged(std::function<void()> onPlaceChanged) {
        onPlaceChanged_ = std::move(onPlaceChanged);
    }
    // Start-up: the page boxes show the current page and the page count, centred.
    void setUpPageBoxes();

    void previousPage();
    // The wheel turned past the page's end: the next page from its top, or the previous one
    // from its bottom.
    void turnByWheel(int direction);
    // Text selected by a drag between two view points; a click lets the selection go.
    void selectTextBetween(QPointF from, QPointF to);
    void selectAllText();
    // Puts the selected text on the clipboard; false when nothing is selected.
    bool copySelection();
    const TextSelector& textSelection() const { return *selector_; }
    // The references on the page shown, as links.
    PageLinks& links() { return *links_; }
    // What a link's tooltip says, and following it.
    void setLinkHandlers(std::function<std::string(const references::PageReference&)> describe,
                         std::function<void(const references::PageReference&)> follow) {
        describeLink_ = std::move(describe);
        followLink_ = std::move(follow);
    }
    // The link at a view point of the page shown; null for none.
    const references::PageReference* linkAtView(QPointF at) const;
    // The size of the page shown, once it is known.
    std::optional<pdf::PageSize> shownPageSize() const {
        return shown_.sizeKnown ? std::optional(view_.page) : std::nullopt;
    }
    // The part of the current page the window shows, in points from its top-left; nothing
    // before the page's size is known.
    std::optional<Rect> shownPart() const;
    // A right-click on the page asks for a menu at `global`.
    void setContextMenuHandler(std::function<void(QPoint global)> show) {
        contextMenu_ = std::move(show);
    }
    void nextPage();
    // A key pressed anywhere in the window (a Qt key code); only page keys turn the page.
    void onPageKey(int qtKey);
    void goToOutlineEntry(int item);

    // Zoom: a fit mode, a fixed zoom (1 = actual size) about the view's middle, a step.
    void setFit(FitMode fit);
    void setZoom(double zoom);
    void stepZoom(int direction);
    void zoomAt(int steps, Point anchor);
    // Hairlines drawn at least one device pixel wide, or as the page says.
    void setThinLineEnhancement(bool on);
    // How long the last frame stays after a zoom while the sharp view is drawn (tests lengthen
    // it, to see the sharp view come first on a slow machine too).
    void setZoomFrameHold(std::chrono::milliseconds hold) { zoomFrameHold_ = hold; }
    bool thinLineEnhancement() const { return thinLines_; }
    // How the drawings are coloured on the screen.
    void setColourMode(ColourMode mode);
    ColourMode colourMode() const { return colourMode_; }
    // A rectangle tool: rectangles dragged on the page go to `dragged` (view points) instead of
    // panning or selecting; nothing: the tool is off.
    void setRectangleTool(std::function<void(QRectF)> dragged);
    bool rectangleToolOn() const { return rectangleDragged_ != nullptr; }
    // Whether a tool (rectangle or pointing) takes the page's drags.
    bool toolOn() const { return rectangleDragged_ != nullptr || pointer_ != nullptr; }
    // Drawn over the current page after it, told where a page point lies in the view; nothing:
    // none.
    using Overlay = std::function<void(QPainter&, const std::function<QPointF(Point)>& onView)>;
    void setOverlay(Overlay overlay) {
        overlay_ = std::move(overlay);
        repaint();
    }
    // Paints the page area again (what an overlay draws changed).
    void repaint();
    // A click (no drag) with a rectangle tool on, and a double-click: view points.
    void setToolClicks(std::function<void(QPointF)> clicked, std::function<void()> doubleClicked) {
        toolClicked_ = std::move(clicked);
        toolDoubleClicked_ = std::move(doubleClicked);
    }
    // A pointing tool: where the left button is held on the page (view points) and its release
    // go to `pointer`; nothing: off.
    void setPointingTool(std::function<void(QPointF at, bool held)> pointer);
    // The size of the current page, in either mode; nothing before it is known.
    std::optional<pdf::PageSize> currentPageSize() const;
    // The page point under a view point of the current page; nothing before its size is known.
    std::optional<Point> pagePointOfView(QPointF at) const;
    // Zooms so that a rectangle of the view (logical pixels) fills the window.
    void zoomToViewRect(QRectF rect);
    // The part of the current page under a rectangle of the view, in points from its top-left;
    // nothing when the rectangle misses the page or its size is not known yet.
    std::optional<Rect> pageAreaOfViewRect(QRectF rect) const;

    void showPage(int page);
    // Turns to `page` (kept within the document), as the page box does.
    void goToPage(int page);
    // Pages one under another, scrolled through, instead of one page at a time.
    void setContinuous(bool on);
    bool continuous() const { return continuous_; }
    // Continuous mode: the pages laid out, and those in view.
    const PageStack& pageStack() const { return stack_; }
    std::vector<int> pagesInView() const { return visibleStackedPages(); }
    // The page named in the page box.
    int readPageBox() const;

    int currentPage() const { return currentPage_; }
    int pageCount() const { return pageCount_; }
    pdf::PdfLibrary& pdf() { return pdf_; }
    TileRenderer& tiles() { return *tiles_; }
    FindBar& findBar() { return *findBar_; }
    ThumbnailStrip& thumbnails() { return *thumbnails_; }
    const ViewState& view() const { return view_; }
    ui::PageCanvas* canvas() const { return canvas_; }
    QLineEdit* pageBox() const { return pageBox_; }
    QLineEdit* pageCountBox() const { return pageCountBox_; }
    // Whether anything of the page shown is drawn yet (a glimpse, its preview or a tile).
    bool pageDrawn();
    // Whether every visible tile of the page shown is drawn at the current zoom.
    bool pageSharp();
    // Whether the last frame painted showed the view as it is now, all of it sharp.
    bool sharpOnScreen() const;

private:
    // On the window's thread, once the file of an open is read.
    void opened(bool loaded, std::optional<Place> place, const OpenDone& done);
    // The whole page shown small: its preview, or else a glimpse of it.
    PageImage standIn();
    // The pieces of the view to draw first at a new scale, kept until drawn.
    std::vector<WorkKey> viewPieces();
    std::vector<std::pair<WorkKey, PageImage>> sharpPieces();
    // Shows `page`, and its number in the page box.
    void turnTo(int page);
    void showHit(const TextFinder::Hit& hit);
    void revealHit();
    void paint(QPainter& painter);
    // Whether all of the page in view was painted sharp.
    bool paintPage(QPainter& painter);
    // The link the pointer is over, with no tool taking the pointer; null for none.
    const references::PageReference* linkUnderPointer(QPointF at) const;
    // The whole pixels the pages shown cover on the canvas.
    QRegion sheetsOnCanvas();
    // The sheet of the page shown, in logical pixels.
    QRectF sheetOnCanvas() const;
    // Continuous mode: the stack laid out again from the sizes known (the page read keeps its
    // place on the screen); true when it changed.
    bool layOutStack();
    // The page's own view and what is shown of it, each visible page in turn; the view and the
    // page shown are the stack's again afterwards.
    // Planning asks only what is known of the sizes; painting lays a page not read yet out at
    // the size the others have.
    void forEachStackedPage(bool assumeSizes, const std::function<void()>& each);
    std::vector<int> visibleStackedPages() const;
    // Continuous mode: the view with the page's top at the view's top.
    void scrollToStackedPage(int page);
    // Continuous mode: the page at the middle of the view becomes the current one.
    void followScroll();
    void viewChanged();
    void workFinished();
    void applyView(const ViewState& view);
    double deviceRatio() const;
    void requestWork();
    // A scroll: the frame it asks for is drawn before the workers are woken for what it
    // uncovered, so they do not take the processors from it: not from the page, nor from the
    // rest of the window drawn in the same frame (its scroll bars), nor from the painter's own
    // helper threads that frame waits for.
    void requestWorkAfterFrame();
    // Once the frame being drawn is done.
    void requestWorkOnceDrawn();
    void requestDeferredWork();
    bool workAfterFrame_ = false;
    // What planning the work of the page shown starts from (its view pieces aside).
    PlanInput planInput();
    // The current page's own view (in continuous mode, placed where the stack puts it); nothing
    // before its size is known.
    std::optional<ViewState> currentPageView() const;
    // Continuous mode: whether the page's size has been read.
    bool sizeRead(int page) const;
    void showZoomText();
    // Repaints only where pictures came since the last paint, when nothing else changed.
    void repaintNewPictures();
    // The page's top-left corner on the canvas, in logical pixels.
    QPointF pageCorner() const;
    // Where a picture drawn at `pictureScale` lies on the canvas, in logical pixels.
    QRectF placeOnCanvas(const WorkKey& picture, double pictureScale) const;
    PageImage cached(const WorkKey& key) { return tiles_->cachedImage(key); }

    std::string atlasDir_;
    ui::PageCanvas* canvas_;
    QLineEdit* pageBox_;
    QLineEdit* pageCountBox_;
    QComboBox* zoomBox_;
    pdf::PdfLibrary pdf_;
    std::unique_ptr<TileRenderer> tiles_; // declared after the library it draws from
    std::unique_ptr<FindBar> findBar_;
    std::unique_ptr<OutlinePanel> outline_;
    std::unique_ptr<TextSelector> selector_;
    std::unique_ptr<PageLinks> links_;
    std::function<std::string(const references::PageReference&)> describeLink_;
    std::function<void(const references::PageReference&)> followLink_;
    std::function<void(QPoint global)> contextMenu_;
    std::unique_ptr<ThumbnailStrip> thumbnails_;
    std::unique_ptr<util::SerialWorker> opener_; // reads files to open, one after another
    int openingCount_ = 0;
    bool showingOpened_ = false; // the place of a new document is no reader's move
    bool revealPending_ = false; // the current hit is to be scrolled into view
    // Where a place opened at asks the view to be on its page, once the page's size is known.
    std::optional<Point> cornerPending_;
    void scrollToPendingCorner();
    // The corner the view was put at, till the reader scrolls on: kept when the view's size
    // changes with the scroll bars that come once the page is set in place.
    std::optional<Point> cornerShown_;
    // `view` scrolled so that the page point `corner` is at its top-left, and kept there.
    void showAtCorner(const ViewState& view, Point corner);
    ViewState view_;
    bool continuous_ = false;
    PageStack stack_;                                 // continuous mode's layout
    std::vector<std::optional<pdf::PageSize>> sizes_; // of the pages read, continuous mode
    int currentPage_ = 1;
    int pageCount_ = 0;
    ShownPage shown_; // the page on the canvas
    // The tiles and pieces of this scale stand in while others are drawn.
    int lastSharpScaleKey_ = 0;
    std::vector<WorkKey> lastSharpPieces_;
    std::vector<WorkKey> viewPieces_; // of the page shown, at the scales seen, newest last
    // After a zoom, the last frame stays on the screen for most of a frame's time while the
    // sharp view is drawn: it mostly comes within that time, and is shown at once, the window's
    // thread having left the processors to the workers meanwhile. What is not sharp by then is
    // stood in roughly (unsmoothed) till the frame's time is over: smoothing stand-ins costs
    // the window's thread milliseconds while the workers draw. What is still missing then is
    // stood in smoothly.
    static constexpr std::chrono::milliseconds zoomSettling{16};
    std::chrono::milliseconds zoomFrameHold_{12};
    // Held only while zooms come sharp within that time: where the drawing takes longer, the
    // stand-ins show at once, as they would after the hold anyway. Learnt apart for views of the
    // whole sheet, which draw all of it, and views of a part: a dense sheet fitted may take
    // longer than the hold where a zoom into it does not.
    std::array<bool, 2> zoomsSharpWithinHold_{true, true}; // [the whole sheet in view]
    bool zoomedToWholeSheet_ = false;
    std::optional<std::chrono::steady_clock::time_point> zoomedAt_; // not sharp since
    // The view is sharp: shown, and whether a zoom came sharp within the hold learnt.
    void zoomSharp();
    QTimer* zoomSettling_ = nullptr; // runs while the zoom settles; owned by context_
    bool roughStandIns() const;
    // What the last paint showed: what changed since is all that needs painting again.
    struct Painted {
        ViewState view;
        ShownPage shown;
        PageImage standIn;
        std::set<WorkKey> sharp;
        bool allSharp = false;
    } painted_;
    std::atomic<bool> updatePending_{false};
    std::function<void()> onPlaceChanged_;
    bool thinLines_ = true;
    ColourMode colourMode_ = ColourMode::Normal;
    std::function<void(QRectF)> rectangleDragged_;
    Overlay overlay_;
    std::function<void(QPointF)> toolClicked_;
    std::function<void()> toolDoubleClicked_;
    std::function<void(QPointF, bool)> pointer_;
    // The sheet left and the corner seen of it, while the next one's size is not known yet.
    std::optional<std::pair<pdf::PageSize, Point>> sameSizeCorner_;
    // Queued calls from the workers and the zoom box's signals end with this object.
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

} // namespace viewer
