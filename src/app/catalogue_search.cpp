/*
 * Filters the catalogue tree as the reader types. While a search is on, the tree is bound to a
 * second adapter, results_, which is rebuilt on each keystroke from the index's matches; otherwise
 * the tree shows the catalogue adapter. The first search of a run records which categories were
 * open. restore maps the selected match back to its catalogue item, rebinds the tree, reopens
 * those categories and clears the results.
 */
#include "app/catalogue_search.h"

#include "catalogue/catalogue_tree.h"
#include "ui/key_hook.h"
#include "ui/ui_text.h"
#include "util/text_fold.h"

#include <algorithm>

namespace app {

CatalogueSearch::CatalogueSearch(QLineEdit* box, ui::TreeView* tree, ui::TreeAdapter* catalogue,
                                 Handlers handlers)
    : QObject(box), box_(box), tree_(tree), catalogue_(catalogue),
      results_(new ui::TreeAdapter(tree)), handlers_(std::move(handlers)) {
    catalogue::addCatalogueColumns(*results_);
    box_->setProperty(ui::keepsItsKeysProperty, true); // Enter and the arrows are the box's own
    // Esc restores the tree, Down moves into the matches.
    ui::onKeyPress(box_, [this](int key, Qt::KeyboardModifiers) {
        // Esc is taken only when there is something to clear; otherwise returning false lets it
        // pass.
        if (key == Qt::Key_Escape && (searching_ || !box_->text().isEmpty())) {
            box_->clear();
            restore();
            return true;
        }
        if (key == Qt::Key_Down && searching_ && !found_.empty()) {
            tree_->setFocus();
            tree_->selectItem(found_.front());
            return true;
        }
        return false;
    });
    // textEdited is not emitted for changes made in code, so box_->clear() starts no search.
    QObject::connect(box_, &QLineEdit::textEdited, this,
                     [this](const QString& text) { search(ui::fromUiText(text)); });
    QObject::connect(box_, &QLineEdit::returnPressed, this, [this] {
        if (!searching_ || found_.empty() || !handlers_.open)
            return;
        // The match selected (the first, unless the reader chose another), as a double-click
        // would.
        const int selected = results_->itemAt(tree_->currentIndex());
        handlers_.open(std::find(found_.begin(), found_.end(), selected) != found_.end()
                           ? selected
                           : found_.front());
    });
}

void CatalogueSearch::rebuildIndex(const catalogue::CatalogueModel& catalogue) {
    index_.build(catalogue);
}

ui::TreeAdapter* CatalogueSearch::shownAdapter() const {
    return searching_ ? results_ : catalogue_;
}

void CatalogueSearch::search(const std::string& text) {
    // The folded text only decides whether the box counts as empty; the index gets the text as
    // typed.
    if (util::foldForSearch(text).empty()) { // an empty box (or blanks and dashes only)
        restore();
        return;
    }
    const std::vector<int> matches = index_.find(text, inForceOnly_);
    // The open categories are recorded only when a run begins, before the tree switches to
    // results, so later keystrokes keep the catalogue's state.
    if (!searching_) {
        expandedBefore_.clear();
        for (int item = 1; item <= catalogue_->itemCount(); ++item)
            if (catalogue_->firstChild(item) != ui::noItem &&
                tree_->isExpanded(catalogue_->indexOf(item)))
                expandedBefore_.push_back(item);
    }
    found_ = catalogue::buildSearchResults(*catalogue_, matches, *results_);
    if (!searching_) {
        searching_ = true;
        tree_->bindAdapter(results_);
    }
    tree_->expandAll();
    // The first match is selected, never opened: typing only filters.
    if (!found_.empty())
        tree_->selectItem(found_.front());
    if (handlers_.status)
        handlers_.status(catalogue::searchStatus(text, found_.size()));
}

void CatalogueSearch::setInForceOnly(bool on) {
    inForceOnly_ = on;
    if (searching_)
        search(ui::fromUiText(box_->text()));
}

void CatalogueSearch::restore() {
    if (!searching_)
        return;
    searching_ = false;
    found_.clear();
    // Read before rebinding, while the current index still belongs to the results.
    const int selected = results_->mirroredItem(results_->itemAt(tree_->currentIndex()));
    tree_->bindAdapter(catalogue_);
    for (int item : expandedBefore_)
        tree_->expand(catalogue_->indexOf(item));
    // The match the reader was on stays selected, its categories opened to show it.
    if (selected > 0)
        tree_->selectItem(selected);
    // Cleared only after the tree is bound to the catalogue again.
    results_->deleteAll();
    if (handlers_.status)
        handlers_.status("就绪");
}

} // namespace app
