#pragma once
// The search box over the catalogue tree: each keystroke shows the atlases whose code or title
// holds the text, under their categories; an empty box or Esc brings the tree back as it was.
#include "catalogue/atlas_search.h"
#include "ui/tree_adapter.h"
#include "ui/tree_view.h"

#include <QLineEdit>
#include <QObject>

#include <functional>
#include <string>
#include <vector>

namespace app {

class CatalogueSearch : public QObject {
public:
    struct Handlers {
        std::function<void(const std::string&)> status; // the number found
        std::function<void(int item)> open;             // an atlas of the shown tree
    };
    CatalogueSearch(QLineEdit* box, ui::TreeView* tree, ui::TreeAdapter* catalogue,
                    Handlers handlers);

    // Indexes the catalogue as it is now.
    void rebuildIndex(const catalogue::CatalogueModel& catalogue);
    // The adapter the tree shows: the catalogue, or the matches while a search is on.
    ui::TreeAdapter* shownAdapter() const;
    bool searching() const { return searching_; }
    // Filters for `text`; empty text restores the tree.
    void search(const std::string& text);
    void restore();
    // Withdrawn and replaced atlases left out of the matches (a search on is done again).
    void setInForceOnly(bool on);

private:
    QLineEdit* box_;
    ui::TreeView* tree_;
    ui::TreeAdapter* catalogue_;
    ui::TreeAdapter* results_; // owned by the tree, as Qt parents go
    Handlers handlers_;
    catalogue::AtlasSearchIndex index_;
    std::vector<int> found_;          // the matches' items in the results
    std::vector<int> expandedBefore_; // catalogue categories open when the search began
    bool searching_ = false;
    bool inForceOnly_ = false;
};

} // namespace app
