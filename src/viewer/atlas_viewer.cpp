#include "viewer/atlas_viewer.h"

#include "ui/element_ids.h"
#include "ui/resources.h"
#include "ui/ui_text.h"
#include "viewer/navigation.h"

#include <filesystem>

namespace viewer {
namespace {

// Wraps rendered pixels without copying them; the picture keeps the pixels alive.
void setPageImage(ui::PictureShape* picture, const PageImage& image) {
    if (!picture)
        return;
    if (!image || image->empty()) {
        picture->setImage(QImage(), nullptr);
        return;
    }
    QImage view(image->pixels.get(), image->width, image->height, image->stride,
                QImage::Format_RGB888);
    picture->setImage(view, image);
}

} // namespace

AtlasViewer::AtlasViewer(QWidget* mainWindow, ui::TreeAdapter* outlineAdapter,
                         std::string programDir, size_t cacheBytes)
    : programDir_(std::move(programDir)), outlineAdapter_(outlineAdapter),
      picture_(ui::elementAs<ui::PictureShape>(mainWindow, ids::pagePicture)),
      pageBox_(ui::elementAs<QLineEdit>(mainWindow, ids::pageBox)),
      pageCountBox_(ui::elementAs<QLineEdit>(mainWindow, ids::pageCountBox)),
      renderer_(std::make_unique<PageRenderer>(pdf_, displayDpi, cacheBytes)) {}

AtlasViewer::~AtlasViewer() {
    // The picture may outlive this viewer for a moment; it must not show pixels freed with it.
    setPageImage(picture_, nullptr);
}

bool AtlasViewer::loadAtlasFile(std::string& path, std::string& password) {
    if (path.empty())
        path = (std::filesystem::path(programDir_) / defaultAtlasFile).string();
    password.clear();
    renderer_->stop(); // nothing may draw from the document that is being replaced
    const bool loaded = pdf_.loadFromFile(path, password);
    if (loaded) {
        renderer_->clear();
        pageCount_ = pdf_.pageCount();
    }
    return loaded;
}

void AtlasViewer::fillOutline(bool clearFirst) {
    if (!outlineAdapter_)
        return;
    if (clearFirst)
        outlineAdapter_->deleteAll();
    const int pageno = outlineAdapter_->columnIndex(QStringLiteral("pageno"));
    ui::TreeAdapter::BulkInsert bulk(*outlineAdapter_);
    for (int index = 1; index <= pdf_.outlineCount(); ++index) {
        const int id = pdf_.outlineId(index);
        const int item = outlineAdapter_->insertItemUtf8(pdf_.outlineTitle(id), ui::rootItem);
        outlineAdapter_->setItemUtf8(item, pageno, std::to_string(pdf_.outlinePage(id)));
    }
}

void AtlasViewer::openDefaultAtlas() {
    std::string path, password;
    loadAtlasFile(path, password);
    fillOutline(false);
    currentPage_ = 1;
    showPage(currentPage_);
}

void AtlasViewer::setUpPageBoxes() {
    for (QLineEdit* box : {pageBox_, pageCountBox_})
        if (box)
            box->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    ui::setEditText(pageBox_, std::to_string(currentPage_));
    ui::setEditText(pageCountBox_, std::to_string(pageCount_));
}

bool AtlasViewer::openAtlas(const std::string& path) {
    std::string file = path, password;
    if (!loadAtlasFile(file, password))
        return false;
    currentPage_ = 1;
    showPageNumber(pageBox_, 1);
    showPageNumber(pageCountBox_, pageCount_);
    fillOutline(true);
    showPage(1);
    return true;
}

void AtlasViewer::showPage(int page) {
    setPageImage(picture_, renderer_->render(page));
    // Pages a reader turns to next are drawn while this one is looked at.
    std::vector<int> ahead;
    for (int neighbour : {page + 1, page - 1})
        if (neighbour >= 1 && neighbour <= pageCount_)
            ahead.push_back(neighbour);
    renderer_->prefetch(std::move(ahead));
}

void AtlasViewer::showPageNumber(QLineEdit* box, int number) {
    ui::setEditText(box, std::to_string(number));
    if (box)
        box->repaint();
}

int AtlasViewer::readPageBox() const {
    return pageNumberFromText(ui::editText(pageBox_));
}

void AtlasViewer::previousPage() {
    currentPage_ = previousPageOf(currentPage_);
    showPage(currentPage_);
    showPageNumber(pageBox_, currentPage_);
}

void AtlasViewer::nextPage() {
    currentPage_ = nextPageOf(currentPage_, pdf_.pageCount());
    showPage(currentPage_);
    showPageNumber(pageBox_, currentPage_);
}

void AtlasViewer::onPageKey(int qtKey) {
    const auto action = pageActionForKey(qtKey);
    if (!action)
        return; // not a page key: the page box keeps what is being typed
    currentPage_ = pageForAction(*action, readPageBox(), pageCount_);
    showPage(currentPage_);
    showPageNumber(pageBox_, currentPage_);
}

void AtlasViewer::goToOutlineEntry(int item) {
    if (!outlineAdapter_)
        return;
    currentPage_ = pageNumberFromText(
        ui::fromUiText(outlineAdapter_->itemText(item, QStringLiteral("pageno"))));
    showPage(currentPage_);
    showPageNumber(pageBox_, currentPage_);
}

} // namespace viewer
