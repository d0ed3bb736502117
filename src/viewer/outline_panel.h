#pragma once
// The outline panel: the document's outline as a tree with its levels, folded as the document
// says; a click, Enter or a double-click on an entry goes to its page, and the entry of the
// section being read is highlighted as the pages turn.
#include "pdf/pdf_library.h"
#include "ui/tree_adapter.h"
#include "ui/tree_view.h"

#include <functional>
#include <vector>

namespace viewer {

// The entry of `entries` (in document order) of the section page `page` lies in: the last of
// those starting at the latest page not after it; -1 when the page comes before every entry.
int sectionOfPage(const std::vector<pdf::OutlineEntry>& entries, int page);

class OutlinePanel {
public:
    // `tree` may be null (a layout without the panel): the outline is then only filled.
    OutlinePanel(ui::TreeView* tree, ui::TreeAdapter* adapter, std::function<void(int page)> goTo);

    void fill(std::vector<pdf::OutlineEntry> entries);
    // Highlights the section of `page`, or the folded entry it lies under; the tree's folding
    // stays as the reader left it.
    void showPage(int page);
    // Goes to the page of the tree item `item`.
    void goToEntry(int item) const;

private:
    ui::TreeView* tree_;
    ui::TreeAdapter* adapter_;
    std::function<void(int page)> goTo_;
    std::vector<pdf::OutlineEntry> entries_;
    std::vector<int> items_; // the tree item of each entry
};

} // namespace viewer
