/*
 * Connects the bookmarks tab of the window to a BookmarkStore it owns. The list widget, the
 * export, import and remove buttons and a Ctrl+D shortcut all act on the store and then call
 * refresh. refresh rebuilds the list from store_->list(), so list row i is store entry i. The page
 * shown, where a code's file now is, opening a page and status messages all come through the Hooks
 * given at construction, so the class never reaches the viewer or the catalogue itself.
 */
#include "app/my_bookmarks.h"

#include "ui/common_dialog.h"
#include "ui/element_ids.h"
#include "ui/modal.h"
#include "ui/resources.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"
#include "util/date_format.h"

#include <QInputDialog>
#include <QListWidget>
#include <QSaveFile>
#include <QShortcut>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace app {
namespace {

// Local date as %Y-%m-%d, ten characters within the 16-byte buffer, stored as the marked text of
// each new bookmark.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

} // namespace

MyBookmarks::MyBookmarks(QWidget* window, std::string storeFile, Hooks hooks)
    : window_(window), list_(ui::elementAs<QListWidget>(window, ids::myBookmarkList)),
      hooks_(std::move(hooks)),
      store_(std::make_unique<bookmarks::BookmarkStore>(std::move(storeFile))) {
    // A problem met while opening the store file is reported, but the tab is still set up.
    if (!store_->problem().empty())
        hooks_.status(store_->problem());
    // The list may be absent from the window; every use of list_ checks it first.
    if (list_) {
        // The activated row is used as the store index, which holds only because refresh runs
        // after every store change.
        QObject::connect(list_, &QListWidget::itemActivated, list_,
                         [this](QListWidgetItem* item) { openItem(list_->row(item)); });
    }
    ui::onClick(window, ids::exportBookmarksButton, [this] { askExport(); });
    ui::onClick(window, ids::importBookmarksButton, [this] { askImport(); });
    ui::onClick(window, ids::removeBookmarkButton, [this] {
        if (list_)
            removeItem(list_->currentRow());
    });
    auto* mark = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), window); // owned by the window
    QObject::connect(mark, &QShortcut::activated, window, [this] { markShownPage(); });
    refresh();
}

MyBookmarks::~MyBookmarks() = default;

void MyBookmarks::refresh() {
    if (!list_)
        return;
    list_->clear();
    for (const bookmarks::Bookmark& mark : store_->list()) {
        // A bookmark without a code is labelled by its file name alone: a path ending in
        // maps/x.pdf shows as x.pdf.
        const std::string atlas = mark.atlasCode.empty()
                                      ? std::filesystem::path(mark.atlasFile).filename().string()
                                      : mark.atlasCode;
        // Label is the atlas, the page number, then the marked text; a note adds a second line.
        std::string text = atlas + " 第" + std::to_string(mark.page) + "页  " + mark.marked;
        if (!mark.note.empty())
            text += "\n" + mark.note;
        auto* item = new QListWidgetItem(ui::toUiText(text), list_); // owned by the list
        item->setToolTip(ui::toUiText(mark.atlasFile));
    }
}

void MyBookmarks::markShownPage() {
    std::string file, code;
    int page = 0;
    hooks_.shown(file, code, page);
    // The shown hook gives page 0 when no atlas is open; any page below 1 stops here.
    if (page < 1) {
        hooks_.status("没有打开图集，无法加书签。");
        return;
    }
    QInputDialog ask(window_);
    ask.setWindowTitle(ui::toUiText("加书签"));
    ask.setLabelText(ui::toUiText("为" + (code.empty() ? std::string("本图集") : code) + "第" +
                                  std::to_string(page) + "页加书签，备注（可不填）："));
    ask.setOkButtonText(ui::toUiText("确定"));
    ask.setCancelButtonText(ui::toUiText("取消"));
    ask.setAccessibleName(ui::toUiText("加书签"));
    // If this place is already bookmarked, its note is pre-filled; samePlace is given a bookmark
    // built from code, file and page with empty note and date.
    for (const bookmarks::Bookmark& kept : store_->list()) // marked before: its note to change
        if (kept.samePlace({code, file, page, "", ""}))
            ask.setTextValue(ui::toUiText(kept.note));
    if (ui::doModal(ask) != QDialog::Accepted)
        return;
    // The note goes back from UI text, and the refresh after put keeps rows matching store
    // entries.
    store_->put({code, file, page, ui::fromUiText(ask.textValue()), today()});
    refresh();
    hooks_.status("已为" + (code.empty() ? std::string("本图集") : code) + "第" +
                  std::to_string(page) + "页加书签。");
}

void MyBookmarks::openItem(int row) {
    if (row < 0 || row >= static_cast<int>(store_->list().size()))
        return;
    const bookmarks::Bookmark mark = store_->list()[static_cast<size_t>(row)];
    std::string file = mark.atlasFile;
    // A file that has moved is found by its code, where the catalogue knows where it is now.
    if (!std::filesystem::is_regular_file(file) && !mark.atlasCode.empty()) {
        const std::string now = hooks_.fileOfCode(mark.atlasCode);
        if (!now.empty() && std::filesystem::is_regular_file(now))
            file = now;
    }
    // Whichever path was tried, the message names the recorded file, not the catalogue's.
    if (!std::filesystem::is_regular_file(file)) {
        hooks_.status("图集文件不存在：" + mark.atlasFile);
        return;
    }
    // The open hook's bool result is not used here.
    hooks_.open(file, mark.page);
}

void MyBookmarks::removeItem(int row) {
    if (row < 0 || row >= static_cast<int>(store_->list().size()))
        return;
    // The store is handed the bookmark at that row, not the row number.
    store_->remove(store_->list()[static_cast<size_t>(row)]);
    refresh();
    hooks_.status("书签已删除。");
}

void MyBookmarks::exportTo(const std::string& path) {
    QSaveFile file(ui::toUiText(path)); // a file there before stays whole if writing fails
    const std::string text = bookmarks::bookmarksText(store_->list());
    // Each step runs only if the one before succeeded; a write returning fewer bytes than the
    // text, say 100 of 120, counts as failure and commit is never reached.
    const bool saved = file.open(QIODevice::WriteOnly) &&
                       file.write(text.data(), static_cast<qint64>(text.size())) ==
                           static_cast<qint64>(text.size()) &&
                       file.commit();
    // The error text comes from QSaveFile for whichever step failed.
    hooks_.status(saved ? "已导出" + std::to_string(store_->list().size()) + "个书签：" + path
                        : "书签没有导出（" + ui::fromUiText(file.errorString()) + "）：" + path);
}

void MyBookmarks::importFrom(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // in is false when the file could not be opened or read, and then nothing is parsed, so an
    // unreadable file and a text the parser rejects give the same message.
    const auto read = in ? bookmarks::readBookmarksText(text.str()) : std::nullopt;
    if (!read) {
        hooks_.status("这不是Folivane的书签文件，没有导入：" + path);
        return;
    }
    // merge returns how many were new; the rest of those read were already stored, so 10 read with
    // 7 added reports 3 kept.
    const int added = store_->merge(*read);
    refresh();
    hooks_.status("已导入" + std::to_string(added) + "个书签（已有的" +
                  std::to_string(read->size() - static_cast<size_t>(added)) +
                  "个保留原来的备注）。");
}

void MyBookmarks::askExport() {
    ui::FileDialogRequest request;
    request.kind = ui::FileDialogRequest::Kind::Save;
    request.title = "导出书签";
    request.initialName = "Folivane书签.txt";
    request.filter = "书签文件(*.txt)|*.txt";
    request.initialFolder = ui::desktopFolder();
    request.defaultExtension = ".txt";
    request.overwritePrompt = true;
    // An empty path from the dialog writes nothing.
    const std::string path = ui::CommonDialog().chooseSaveFile(request);
    if (!path.empty())
        exportTo(path);
}

void MyBookmarks::askImport() {
    ui::FileDialogRequest request;
    request.title = "导入书签";
    request.filter = "书签文件(*.txt)|*.txt|所有文件(*)|*";
    request.initialFolder = ui::desktopFolder();
    request.fileMustExist = true;
    const std::string path = ui::CommonDialog().chooseOpenFile(request);
    // An empty path from the dialog reads nothing.
    if (!path.empty())
        importFrom(path);
}

} // namespace app
