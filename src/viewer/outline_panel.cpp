/*
 * Shows outline entries in a ui::TreeView through a ui::TreeAdapter and ties the tree to page
 * navigation both ways. fill builds items from each entry's depth and keeps items_ parallel to
 * entries_. Clicks and Enter read an item's page column back and hand that page to goTo_. showPage
 * maps a page back to an entry with sectionOfPage and selects it without emitting selection
 * signals, so it has something to select only after fill.
 */
#include "viewer/outline_panel.h"

#include "ui/ui_text.h"
#include "viewer/navigation.h"

#include <QItemSelectionModel>
#include <QKeyEvent>

#include <string>

namespace viewer {

int sectionOfPage(const std::vector<pdf::OutlineEntry>& entries, int page) {
    int section = -1;
    int sectionPage = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const int start = entries[i].page;
        // Entries starting at page 0 or below are skipped. Ties go to the later entry: for starts
        // 1, 5, 5, 3 and page 6 the result is index 2.
        if (start >= 1 && start <= page && start >= sectionPage) {
            section = static_cast<int>(i);
            sectionPage = start;
        }
    }
    return section;
}

OutlinePanel::OutlinePanel(ui::TreeView* tree, ui::TreeAdapter* adapter,
                           std::function<void(int page)> goTo)
    : tree_(tree), adapter_(adapter), goTo_(std::move(goTo)) {
    // Without a tree no signal is connected, so nothing navigates from the panel.
    if (!tree_)
        return;
    tree_->setRootIsDecorated(true);
    tree_->setExpandEnabled(true);
    // A double-click (which also folds an entry with entries under it) and Enter go there; so
    // does a single click, as in other viewers' outlines.
    QObject::connect(tree_, &ui::TreeView::itemActivated, tree_,
                     [this](int item, bool) { goToEntry(item); });
    QObject::connect(tree_, &QTreeView::clicked, tree_,
                     [this](const QModelIndex& index) { goToEntry(adapter_->itemAt(index)); });
    QObject::connect(tree_, &QTreeView::activated, tree_, [this](const QModelIndex& index) {
        goToEntry(adapter_->itemAt(index)); // Enter, where the style activates on it
    });
}

void OutlinePanel::fill(std::vector<pdf::OutlineEntry> entries) {
    entries_ = std::move(entries);
    items_.clear();
    if (!adapter_)
        return;
    adapter_->deleteAll();
    const int pageno = adapter_->columnIndex(QStringLiteral("pageno"));
    {
        ui::TreeAdapter::BulkInsert bulk(*adapter_);
        std::vector<int> parents; // the last item at each depth above the entry
        for (const pdf::OutlineEntry& entry : entries_) {
            // Truncating to the entry's depth leaves its parent at the back. Depths 0, 1, 1, 0 put
            // the second and third entries under the first and the fourth at the root; a jump of
            // more than one level puts the entry under the previous item.
            parents.resize(std::min<size_t>(parents.size(), static_cast<size_t>(entry.depth)));
            const int item = adapter_->insertItemUtf8(
                entry.title, parents.empty() ? ui::rootItem : parents.back());
            adapter_->setItemUtf8(item, pageno, std::to_string(entry.page));
            items_.push_back(item);
            parents.push_back(item);
        }
    }
    // The bulk insert's scope has closed before any item is expanded.
    if (!tree_)
        return;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].open && adapter_->firstChild(items_[i]) != ui::noItem)
            tree_->expand(adapter_->indexOf(items_[i]));
}

void OutlinePanel::showPage(int page) {
    if (!tree_ || !adapter_)
        return;
    const int section = sectionOfPage(entries_, page);
    if (section < 0) {
        tree_->selectionModel()->clearSelection();
        return;
    }
    // The outermost folded entry above the section stands for it: the reader's folding stays.
    QModelIndex shown = adapter_->indexOf(items_[static_cast<size_t>(section)]);
    // Walks from the section up to the root, keeping the outermost collapsed ancestor.
    for (QModelIndex up = shown.parent(); up.isValid(); up = up.parent())
        if (!tree_->isExpanded(up))
            shown = up;
    const QSignalBlocker quiet(tree_->selectionModel()); // highlighting is no going
    tree_->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    // With the selection model's signals blocked, the view is not told of the change, so its
    // viewport is repainted directly.
    tree_->viewport()->update();
    tree_->scrollTo(shown);
}

void OutlinePanel::goToEntry(int item) const {
    if (!adapter_ || item <= 0 || !goTo_)
        return;
    // The page is read from the item's text in the pageno column and parsed like the page box; a
    // page below 1, such as 0, goes nowhere.
    const int page =
        pageNumberFromText(ui::fromUiText(adapter_->itemText(item, QStringLiteral("pageno"))));
    if (page >= 1)
        goTo_(page);
}

} // namespace viewer
