#pragma once
// The 缩略图 tab: a small picture of every page, drawn as it scrolls into view and only while
// the list is seen; a click shows the page, the page shown is marked.
#include "viewer/work_key.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QListWidget;
class QWidget;

namespace viewer {

class ThumbnailStrip {
public:
    // `chosen`: a page was clicked; `seenChanged`: other pages came into view.
    ThumbnailStrip(QWidget* mainWindow, std::function<void(int page)> chosen,
                   std::function<void()> seenChanged);
    ~ThumbnailStrip();
    ThumbnailStrip(const ThumbnailStrip&) = delete;
    ThumbnailStrip& operator=(const ThumbnailStrip&) = delete;

    // A blank entry for every page of a new document.
    void fill(int pageCount);
    void markShown(int page);
    // The pages whose entries are in view; none while the list is not seen.
    std::vector<int> visiblePages() const;
    // Pages in view that are still blank take their preview, where `preview` has one.
    void update(const std::function<PageImage(int page)>& preview);
    // Whether a page's entry shows the page (not the blank it starts with).
    bool drawn(int page) const;

private:
    QListWidget* list_;
    std::vector<bool> drawn_; // by page - 1
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

} // namespace viewer
