#pragma once
// 我的书签: Ctrl+D marks the page shown, with a note if the reader wants one; the tab lists the
// bookmarks of every atlas, newest first, opens one on a double-click or Enter (finding an atlas
// whose file has moved by its code), removes one, and exports or imports them as a file.
#include "bookmarks/bookmark_store.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QListWidget;
class QWidget;

namespace app {

class MyBookmarks {
public:
    struct Hooks {
        // The atlas shown: its file, code and page; the page 0 when none is open.
        std::function<void(std::string& file, std::string& code, int& page)> shown;
        // The file the catalogue records for an atlas code; empty when none.
        std::function<std::string(const std::string& code)> fileOfCode;
        std::function<bool(const std::string& file, int page)> open;
        std::function<void(std::string_view)> status;
    };
    MyBookmarks(QWidget* window, std::string storeFile, Hooks hooks);
    ~MyBookmarks();
    MyBookmarks(const MyBookmarks&) = delete;
    MyBookmarks& operator=(const MyBookmarks&) = delete;

    // Ctrl+D: marks the page shown, asking for a note (nothing when cancelled).
    void markShownPage();
    void openItem(int row);
    void removeItem(int row);
    void exportTo(const std::string& path);
    void importFrom(const std::string& path);

    bookmarks::BookmarkStore& store() { return *store_; }

private:
    void refresh();
    void askExport();
    void askImport();

    QWidget* window_;
    QListWidget* list_ = nullptr;
    Hooks hooks_;
    std::unique_ptr<bookmarks::BookmarkStore> store_;
};

} // namespace app
