#pragma once
// The viewer area of the main window: the open atlas, the page shown at a zoom, the page boxes,
// the zoom box, the outline panel, and the buttons and keys that move between pages.
#include "ui/page_canvas.h"
#include "ui/tree_adapter.h"
#include "viewer/pdf_library.h"
#include "viewer/text_finder.h"
#include "viewer/tile_renderer.h"
#include "viewer/view_state.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegion>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace viewer {

inline constexpr const char* defaultAtlasFile = "16G101-1.pdf";

class AtlasViewer {
public:
    AtlasViewer(QWidget* mainWindow, ui::TreeAdapter* outlineAdapter, std::string programDir,
                size_t cacheBytes);
    ~AtlasViewer();

    // Loads an atlas; an empty path means the default atlas beside the program, and the path
    // variable receives it. The password variable is emptied. A file that cannot be opened
    // leaves the document loaded before.
    bool loadAtlasFile(std::string& path, std::string& password);
    // Lists the outline of the loaded document, after deleting the old entries when asked.
    void fillOutline(bool clearFirst);
    // Start-up: page 1 of the default atlas, with its outline.
    void openDefaultAtlas();
    // Start-up with another atlas: page 1 of `path`, with its outline; false (nothing loaded)
    // when it cannot be opened.
    bool openStartAtlas(const std::string& path);
    // Shows `page` at a fit mode or a fixed zoom (a remembered place).
    void goToPlace(int page, FitMode fit, double zoom);
    // Called whenever the page or the zoom changes.
    void setOnPlaceChanged(std::function<void()> onPlaceChanged) {
        onPlaceChanged_ = std::move(onPlaceChanged);
    }
    // Start-up: the page boxes show the current page and the page count, centred.
    void setUpPageBoxes();

    // Opens the atlas at `path` on its first page. A file that cannot be opened changes
    // nothing: the document shown before stays, with its outline and page boxes.
    bool openAtlas(const std::string& path);
    void previousPage();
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
    bool thinLineEnhancement() const { return thinLines_; }

    // Finding text: the find bar over the page opens with its box focused; `direction` > 0
    // goes to the next hit, < 0 to the previous, across pages and round.
    void openFindBar();
    void closeFindBar();
    void findNext(int direction);
    void find(const std::string& text);
    TextFinder& finder() { return *finder_; }
    std::optional<TextFinder::Hit> currentHit() const { return currentHit_; }

    void showPage(int page);
    void showPageNumber(QLineEdit* box, int number);
    int readPageBox() const;

    int currentPage() const { return currentPage_; }
    int pageCount() const { return pageCount_; }
    PdfLibrary& pdf() { return pdf_; }
    TileRenderer& tiles() { return *tiles_; }
    const ViewState& view() const { return view_; }
    ui::PageCanvas* canvas() const { return canvas_; }
    QLineEdit* pageBox() const { return pageBox_; }
    QLineEdit* pageCountBox() const { return pageCountBox_; }
    // Whether a page's thumbnail shows the page (not the blank it starts with).
    bool thumbnailShown(int page) const {
        return page >= 1 && page <= static_cast<int>(thumbnailDrawn_.size()) &&
               thumbnailDrawn_[static_cast<size_t>(page - 1)];
    }
    // Whether anything of the page shown is drawn yet (a glimpse, its preview or a tile).
    bool pageDrawn();
    // Whether every visible tile of the page shown is drawn at the current zoom.
    bool pageSharp();

private:
    // The whole page shown small: its preview, or else a glimpse of it.
    PageImage standIn();
    // The pieces of the view to draw first at a new scale, none when its tiles are there.
    std::vector<TileKey> viewPieces();
    // The sharp pictures there are of the page shown in view at the current scale: its tiles and
    // the pieces of the view drawn at this zoom.
    std::vector<std::pair<TileKey, PageImage>> sharpPieces();
    // The device pixels of the page in view that `sharp` leaves uncovered.
    QRegion unsharpArea(const std::vector<std::pair<TileKey, PageImage>>& sharp) const;
    // Shows `page`, and its number in the page box.
    void turnTo(int page);
    void paint(QPainter& painter);
    void viewChanged();
    void workFinished();
    void applyView(const ViewState& view);
    double deviceRatio() const;
    double deviceScale() const;
    // Device pixels per point of a view: a whole scale key, so tiles and their places agree.
    double deviceScaleOf(const ViewState& view) const;
    PixelArea visibleDeviceArea(const ViewState& view) const;
    std::vector<TileKey> wantedWork();
    void requestWork();
    void showZoomText();
    void findProgress();
    void postOnce(std::atomic<bool>& pending, void (AtlasViewer::*handler)());
    void goToHit(const TextFinder::Hit& hit);
    void revealHit();
    void showFindCount();
    void fillThumbnails();
    std::vector<int> visibleThumbnailPages() const;
    void updateThumbnails();

    std::string programDir_;
    ui::TreeAdapter* outlineAdapter_;
    ui::PageCanvas* canvas_;
    QLineEdit* pageBox_;
    QLineEdit* pageCountBox_;
    QComboBox* zoomBox_;
    PdfLibrary pdf_;
    std::unique_ptr<TileRenderer> tiles_; // declared after the library it draws from
    std::unique_ptr<TextFinder> finder_;
    QWidget* findBar_;
    QLineEdit* findBox_;
    QLabel* findCount_;
    std::optional<TextFinder::Hit> currentHit_;
    QListWidget* thumbnails_;
    std::vector<bool> thumbnailDrawn_; // by page - 1
    bool revealPending_ = false;       // the current hit is to be scrolled into view
    std::atomic<bool> findPending_{false};
    ViewState view_;
    int currentPage_ = 1;
    int pageCount_ = 0;
    int shownPage_ = 0; // the page on the canvas; 0 for none
    std::uint64_t shownGeneration_ = 0;
    bool shownSizeKnown_ = false;
    size_t foregroundJobs_ = 0;       // the work for the page shown, ahead of the neighbours'
    int lastSharpScaleKey_ = 0;       // tiles of this scale stand in while others are drawn
    std::vector<TileKey> viewPieces_; // of the view as it was when its scale was zoomed to
    std::atomic<bool> updatePending_{false};
    std::function<void()> onPlaceChanged_;
    bool thinLines_ = true;
    // Queued calls from the workers and the zoom box's signals end with this object.
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

} // namespace viewer
