/*
 * Connects the catalogue tree view to the catalogue. The constructor prepares the tree and hooks
 * up the store's query pump and the path editor, so it runs before the catalogue is opened. load
 * then builds the model, starts the missing-file checks, connects the tree's signals and adds the
 * search. Items always reach the model through shownAdapter, which is the search's results while a
 * search is on, so selecting, opening and right-clicking work in either view.
 */
#include "app/catalogue_panel.h"

#include "app/standing_notices.h"
#include "catalogue/atlas_status.h"
#include "catalogue/catalogue_tree.h"
#include "ui/element_ids.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QShortcut>

namespace app {
namespace {

std::optional<ui::ItemTemplate> loadItemTemplate(const ui::ResourceSource& resources,
                                                 const std::string& name) {
    const auto xml = resources.read(name);
    return xml ? ui::ItemTemplate::fromXml(*xml) : std::nullopt;
}

} // namespace

CataloguePanel::CataloguePanel(QWidget* mainWindow, const ui::ResourceSource& resources,
                               catalogue::CatalogueStore& store, catalogue::AtlasLocation& location,
                               catalogue::PathEditor& pathEditor, Hooks hooks)
    : mainWindow_(mainWindow), store_(store), location_(location), pathEditor_(pathEditor),
      hooks_(std::move(hooks)), tree_(ui::elementAs<ui::TreeView>(mainWindow, ids::catalogueTree)) {
    // Without the tree element no adapter is made, so load returns at once and fileThere gives
    // false.
    if (!tree_)
        return;
    tree_->setItemTemplate(loadItemTemplate(resources, "tree-gourp.xml"));
    contentTemplate_ = loadItemTemplate(resources, "tree-content.xml");
    // Items without children draw with the content template.
    tree_->setTemplateChooser([this](int item) -> const ui::ItemTemplate* {
        // The chooser asks for the adapter shown at draw time, so the rule also holds for search
        // results; returning null leaves the tree's own template.
        const ui::TreeAdapter* shown = shownAdapter();
        return shown && shown->firstChild(item) == ui::noItem && contentTemplate_
                   ? &*contentTemplate_
                   : nullptr;
    });
    tree_->setIndentation(20);
    adapter_ = new ui::TreeAdapter(tree_);
    tree_->setExpandEnabled(true);
    tree_->bindAdapter(adapter_);
    catalogue::addCatalogueColumns(*adapter_);
    // A long result keeps the window system served, but no input reaches a handler mid-load.
    store_.query().setPump(
        [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    // The location learns the new path before pathSaved refreshes the items from it.
    pathEditor_.setOnSaved([this](const std::string& id, const std::string& path) {
        location_.rememberSavedPath(id, path);
        pathSaved(id);
    });
}

void CataloguePanel::load() {
    if (!adapter_)
        return;
    model_ = catalogue::buildCatalogueTree(store_, location_, adapter_);
    // Built after model_, which it is given.
    missingFiles_ = std::make_unique<MissingAtlasFiles>(model_, adapter_, [this] {
        if (search_ && search_->searching())
            search_->shownAdapter()->mirroredTextsChanged(); // the matches show the notes too
    });
    missingFiles_->checkAll();
    // Each call to load connects these again, so a second load would deliver each signal twice.
    QObject::connect(tree_, &ui::TreeView::itemSelected, tree_,
                     [this](int item) { showSelectionStatus(item); });
    QObject::connect(tree_, &ui::TreeView::itemActivated, tree_,
                     [this](int item, bool) { openItem(item); });
    QObject::connect(tree_, &ui::TreeView::rightClicked, tree_,
                     [this](QPoint point) { rightClicked(point); });

    auto* box = ui::elementAs<QLineEdit>(mainWindow_, ids::catalogueSearchBox);
    // Without a search box, search_ stays null and shownAdapter is always the catalogue's adapter.
    if (!box)
        return;
    search_ = new CatalogueSearch(box, tree_, adapter_, // owned by the box
                                  {[this](const std::string& text) { hooks_.status(text); },
                                   [this](int item) { openItem(item); }});
    search_->rebuildIndex(model_);
    // Ctrl+E, as in the file manager, goes to the search box; Ctrl+F stays for the atlas's text.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), mainWindow_);
    QObject::connect(shortcut, &QShortcut::activated, box, [box] {
        box->setFocus(Qt::ShortcutFocusReason);
        box->selectAll();
    });
}

ui::TreeAdapter* CataloguePanel::shownAdapter() const {
    return search_ ? search_->shownAdapter() : adapter_;
}

const catalogue::CatalogueEntry* CataloguePanel::entryOf(int shownItem) const {
    const ui::TreeAdapter* shown = shownAdapter();
    // mirroredItem turns a shown item back into its catalogue item before the model is asked.
    return shown ? model_.entryOfItem(shown->mirroredItem(shownItem)) : nullptr;
}

// Items without children are spoken of as atlases; an empty category is one with neither id
// nor path.
std::optional<catalogue::CatalogueEntry> CataloguePanel::leafOf(int shownItem) const {
    // There are three outcomes: nullopt for an item with children, a copy of the entry for an
    // atlas leaf, and an empty entry for any other leaf, so callers can still report on it.
    const ui::TreeAdapter* shown = shownAdapter();
    if (!shown || shown->firstChild(shownItem) != ui::noItem)
        return std::nullopt; // a category: the tree has expanded or collapsed it
    const catalogue::CatalogueEntry* entry = entryOf(shownItem);
    return entry && entry->isAtlas() ? *entry : catalogue::CatalogueEntry{};
}

void CataloguePanel::showSelectionStatus(int item) {
    const auto atlas = leafOf(item);
    if (!atlas)
        return;
    hooks_.status(
        withStanding(*atlas, catalogue::selectionStatus(atlas->path, atlas->id,
                                                        catalogue::pathExists(atlas->path))));
    if (hooks_.spokenOf)
        hooks_.spokenOf(atlas->isAtlas() ? &*atlas : nullptr);
}

void CataloguePanel::openItem(int item) {
    const auto atlas = leafOf(item);
    if (!atlas)
        return;
    const bool exists = catalogue::pathExists(atlas->path);
    // The status is set whether or not the file exists; only an existing file reaches hooks_.open.
    hooks_.status(catalogue::openStatus(atlas->path, atlas->id, exists));
    if (exists)
        hooks_.open(atlas->path);
}

bool CataloguePanel::fileThere(const catalogue::CatalogueEntry& atlas) const {
    const auto& entries = model_.entries();
    // Only an entry stored in model_.entries() is accepted: its offset there gives the tree item,
    // and an empty note on that item means the last check found the file. A copy, such as leafOf
    // returns, fails the range test and gives false.
    if (atlas.path.empty() || !adapter_ || &atlas < entries.data() ||
        &atlas >= entries.data() + entries.size())
        return false;
    return adapter_->itemNote(model_.itemOf(static_cast<size_t>(&atlas - entries.data())))
        .isEmpty();
}

void CataloguePanel::rightClicked(QPoint point) {
    const int item = tree_->hitTest(point);
    // An item number of 0 or less means the click hit no item.
    if (item <= 0)
        return;
    const catalogue::CatalogueEntry* entry = entryOf(item);
    // Categories and leaves that are not atlases pass an empty id.
    pathEditor_.onRightClick(entry && entry->isAtlas() ? entry->id : std::string(),
                             tree_->viewport()->mapToGlobal(point), mainWindow_);
}

void CataloguePanel::pathSaved(const std::string& id) {
    // Items first take their texts from the location, and then the file of that id is checked
    // again.
    catalogue::refreshAtlasItems(model_, adapter_, location_, id);
    if (missingFiles_)
        missingFiles_->checkAtlas(id);
    if (search_ && search_->searching())
        search_->shownAdapter()->mirroredTextsChanged(); // the matches show the tree's texts
}

} // namespace app
