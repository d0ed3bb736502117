#pragma once
// The viewer area of the main window: the open atlas, the page shown, the page boxes, the
// outline panel, and the buttons and keys that move between pages.
#include "ui/tree_adapter.h"
#include "ui/widgets.h"
#include "viewer/page_renderer.h"
#include "viewer/pdf_library.h"

#include <QLineEdit>

#include <memory>
#include <string>

namespace viewer {

inline constexpr double displayDpi = 200.0;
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

    void showPage(int page);
    void showPageNumber(QLineEdit* box, int number);
    int readPageBox() const;

    int currentPage() const { return currentPage_; }
    int pageCount() const { return pageCount_; }
    PdfLibrary& pdf() { return pdf_; }
    PageRenderer& renderer() { return *renderer_; }
    ui::PictureShape* picture() const { return picture_; }
    QLineEdit* pageBox() const { return pageBox_; }
    QLineEdit* pageCountBox() const { return pageCountBox_; }

private:
    std::string programDir_;
    ui::TreeAdapter* outlineAdapter_;
    ui::PictureShape* picture_;
    QLineEdit* pageBox_;
    QLineEdit* pageCountBox_;
    PdfLibrary pdf_;
    std::unique_ptr<PageRenderer> renderer_; // declared after the library it draws from
    int currentPage_ = 1;
    int pageCount_ = 0;
};

} // namespace viewer
