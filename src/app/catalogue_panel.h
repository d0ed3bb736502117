#pragma once
// The catalogue panel: the category tree filled from the catalogue, its search box, and what
// selecting, double-clicking and right-clicking an atlas do.
#include "app/catalogue_search.h"
#include "app/missing_atlas_files.h"
#include "catalogue/atlas_location.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/catalogue_store.h"
#include "catalogue/path_editor.h"
#include "ui/resources.h"
#include "ui/tree_view.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class CataloguePanel {
public:
    struct Hooks {
        std::function<void(std::string_view)> status;
        std::function<void(const std::string& file)> open; // an atlas whose file is there
        // The status line speaks of this atlas now (null: of no atlas).
        std::function<void(const catalogue::CatalogueEntry*)> spokenOf;
    };
    // Sets up the tree of `mainWindow` (before the catalogue is opened: a long load keeps the
    // window served).
    CataloguePanel(QWidget* mainWindow, const ui::ResourceSource& resources,
                   catalogue::CatalogueStore& store, catalogue::AtlasLocation& location,
                   catalogue::PathEditor& pathEditor, Hooks hooks);

    // Fills the tree from the opened catalogue and workbook, and makes it searchable.
    void load();

    ui::TreeAdapter* adapter() const { return adapter_; }
    // The tree as it is shown now: the search's matches while a search is on.
    ui::TreeAdapter* shownAdapter() const;
    CatalogueSearch* search() const { return search_; }
    const catalogue::CatalogueModel& model() const { return model_; }
    MissingAtlasFiles* missingFiles() const { return missingFiles_.get(); }
    // Whether an atlas's file is there, as last checked (never asks the disk).
    bool fileThere(const catalogue::CatalogueEntry& atlas) const;

private:
    // The catalogue's entry of an item of the tree shown; null for none.
    const catalogue::CatalogueEntry* entryOf(int shownItem) const;
    std::optional<catalogue::CatalogueEntry> leafOf(int shownItem) const;
    void showSelectionStatus(int item);
    void openItem(int item);
    void rightClicked(QPoint point);
    void pathSaved(const std::string& id);

    QWidget* mainWindow_;
    catalogue::CatalogueStore& store_;
    catalogue::AtlasLocation& location_;
    catalogue::PathEditor& pathEditor_;
    Hooks hooks_;
    ui::TreeView* tree_ = nullptr;
    ui::TreeAdapter* adapter_ = nullptr; // owned by the tree
    CatalogueSearch* search_ = nullptr;  // owned by its box
    std::optional<ui::ItemTemplate> contentTemplate_;
    catalogue::CatalogueModel model_;
    std::unique_ptr<MissingAtlasFiles> missingFiles_; // reads model_ and the tree
};

} // namespace app
