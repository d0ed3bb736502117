#include "catalogue/catalogue_tree.h"

#include "ui/ui_text.h"
#include "util/closable_queue.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace catalogue {
namespace {

const QString cate1 = QStringLiteral("cate1");
const QString cateid = QStringLiteral("cateid");
const QString bookcode = QStringLiteral("bookcode");
const QString bookname = QStringLiteral("bookname");
const QString bookfile = QStringLiteral("bookfile");
const QString bookid = QStringLiteral("bookid");
const QString bookstate = QStringLiteral("bookstate");

// Entries pass from the thread that runs the loads to the thread that fills the model and tree.
using EntryQueue = util::ClosableQueue<std::vector<CatalogueEntry>>;

// Walks the catalogue level by level and lists every entry in the tree's order.
class CatalogueWalker {
public:
    CatalogueWalker(CatalogueStore& store, std::function<void(std::vector<CatalogueEntry>&&)> sink)
        : store_(store), sink_(std::move(sink)) {}

    void walk() {
        for (const CategoryRow& category : store_.topCategories())
            addCategory(category, -1, 1);
        flush();
    }

private:
    int add(CatalogueEntry entry) {
        chunk_.push_back(std::move(entry));
        if (chunk_.size() >= chunkSize)
            flush();
        return next_++;
    }
    void flush() {
        if (!chunk_.empty())
            sink_(std::exchange(chunk_, {}));
    }

    void addCategory(const CategoryRow& category, int parent, int level) {
        const int index = add({CatalogueEntry::Kind::Category,
                               parent,
                               level,
                               category.id,
                               category.name,
                               {},
                               {},
                               {}});
        // A category that names one of its own ancestors as parent is listed but not filled
        // again: a damaged catalogue must not multiply the tree level after level.
        if (std::find(ancestors_.begin(), ancestors_.end(), category.id) != ancestors_.end())
            return;
        ancestors_.push_back(category.id);
        fill(level, category.id, index);
        ancestors_.pop_back();
    }

    void fill(int level, const std::string& categoryId, int categoryIndex) {
        for (AtlasRow& atlas : store_.atlasesOf(categoryId))
            add({CatalogueEntry::Kind::Atlas,
                 categoryIndex,
                 level,
                 std::move(atlas.id),
                 std::move(atlas.title),
                 std::move(atlas.code),
                 {},
                 {}});
        if (level >= deepestLevel)
            return;
        // The deepest categories are listed by name, the others as the catalogue stores them.
        const auto order =
            level + 1 == deepestLevel ? CategoryOrder::ByName : CategoryOrder::Stored;
        for (const CategoryRow& child : store_.categoriesUnder(categoryId, order))
            addCategory(child, categoryIndex, level + 1);
    }

    static constexpr size_t chunkSize = 512;
    CatalogueStore& store_;
    std::function<void(std::vector<CatalogueEntry>&&)> sink_;
    std::vector<CatalogueEntry> chunk_;
    int next_ = 0;
    std::vector<std::string> ancestors_; // ids of the categories being filled, outermost first
};

// Resolves each atlas's path through the workbook, keeps the entries in the model and, with a
// tree, inserts their items.
class TreeFiller {
public:
    TreeFiller(AtlasLocation& location, CatalogueModel& model, ui::TreeAdapter* adapter,
               std::unordered_map<std::string, AtlasStanding> standings)
        : location_(location), model_(model), adapter_(adapter), standings_(std::move(standings)) {
        if (adapter_) {
            cateid_ = adapter_->columnIndex(cateid);
            bookcode_ = adapter_->columnIndex(bookcode);
            bookname_ = adapter_->columnIndex(bookname);
            bookfile_ = adapter_->columnIndex(bookfile);
            bookid_ = adapter_->columnIndex(bookid);
            bookstate_ = adapter_->columnIndex(bookstate);
        }
    }

    void insert(std::vector<CatalogueEntry>& entries) {
        for (CatalogueEntry& entry : entries) {
            if (entry.isAtlas()) {
                entry.path = location_.resolveAtlasFile(entry.id);
                if (const auto standing = standings_.find(entry.id); standing != standings_.end())
                    entry.standing = standing->second;
            }
            if (adapter_)
                show(entry);
            model_.append(std::move(entry));
        }
    }

private:
    void show(const CatalogueEntry& entry) {
        const int parent =
            entry.parent < 0 ? ui::rootItem : model_.itemOf(static_cast<size_t>(entry.parent));
        if (!entry.isAtlas()) {
            const int item = adapter_->insertItemUtf8(entry.name, parent);
            adapter_->setItemUtf8(item, cateid_, entry.id);
            return;
        }
        const int item = adapter_->insertItemUtf8(std::string(), parent);
        adapter_->setItemUtf8(item, bookcode_, shownCode(entry));
        adapter_->setItemUtf8(item, bookid_, entry.id);
        adapter_->setItemUtf8(item, bookname_, entry.name);
        adapter_->setItemUtf8(item, bookfile_, entry.path);
        if (!entry.standing.current())
            adapter_->setItemUtf8(item, bookstate_, standingMark(entry.standing));
    }

    AtlasLocation& location_;
    CatalogueModel& model_;
    ui::TreeAdapter* adapter_;
    std::unordered_map<std::string, AtlasStanding> standings_; // by atlas id
    int cateid_ = 0, bookcode_ = 0, bookname_ = 0, bookfile_ = 0, bookid_ = 0, bookstate_ = 0;
};

} // namespace

CatalogueModel buildCatalogueTree(CatalogueStore& store, AtlasLocation& location,
                                  ui::TreeAdapter* adapter) {
    CatalogueModel model;
    std::optional<ui::TreeAdapter::BulkInsert> bulk;
    if (adapter) {
        bulk.emplace(*adapter);
        model.setFirstItem(adapter->itemCount() + 1);
    }
    // Read before the loads begin: they hold the connection from then on.
    TreeFiller filler(location, model, adapter, store.loadStandings());
    // The loads run on a second thread while this one resolves paths and fills the tree; the
    // tree, the workbook and the pump stay on this thread.
    EntryQueue queue;
    auto pump = store.query().takePump();
    std::jthread loads;
    try {
        loads = std::jthread([&] {
            CatalogueWalker(store, [&](auto&& chunk) { queue.push(std::move(chunk)); }).walk();
            queue.close();
        });
    } catch (const std::system_error&) {
        CatalogueWalker(store, [&](auto&& chunk) { filler.insert(chunk); }).walk();
        store.query().setPump(std::move(pump));
        return model;
    }
    while (auto chunk = queue.pop()) {
        filler.insert(*chunk);
        if (pump)
            pump();
    }
    loads.join();
    store.query().setPump(std::move(pump));
    return model;
}

void openCatalogueAndWorkbook(CatalogueStore& store, AtlasLocation& location,
                              const EditionProfile* profile, const std::string& programDir,
                              const std::string& password) {
    openCatalogueAndWorkbook(store, location, profile, programDir, programDir, password);
}

void openCatalogueAndWorkbook(CatalogueStore& store, AtlasLocation& location,
                              const EditionProfile* profile, const std::string& catalogueDir,
                              const std::string& workbookDir, const std::string& password) {
    // The workbook does not depend on the database: it is read while the key is derived.
    std::jthread workbook;
    try {
        workbook = std::jthread([&] { location.openLocationWorkbook(profile, workbookDir); });
    } catch (const std::system_error&) {
        location.openLocationWorkbook(profile, workbookDir);
    }
    if (profile)
        store.openCatalogue(*profile, catalogueDir, password);
    if (workbook.joinable())
        workbook.join();
    location.setSavedPaths(store.loadSavedPaths());
}

void addCatalogueColumns(ui::TreeAdapter& adapter) {
    for (const char* column : catalogueColumns)
        adapter.addColumn(QString::fromLatin1(column));
    // A row shows a category's name, or an atlas's mark and code (and whether it is still in
    // force), then its title: screen
    // readers say the same, never the file path or the ids.
    adapter.setSpokenText([](const ui::TreeAdapter& tree, int item) {
        QStringList shown;
        for (const char* column : {"cate1", "bookcode", "bookstate", "bookname"}) {
            const QString text = tree.itemText(item, QString::fromLatin1(column));
            if (!text.isEmpty())
                shown << text;
        }
        return shown.join(QLatin1Char(' '));
    });
}

void refreshAtlasItems(CatalogueModel& model, ui::TreeAdapter* adapter, AtlasLocation& location,
                       const std::string& atlasId) {
    const std::string path = location.resolveAtlasFile(atlasId);
    for (size_t index : model.setAtlasPath(atlasId, path)) {
        if (!adapter)
            continue;
        const CatalogueEntry& entry = model.entries()[index];
        const int item = model.itemOf(index);
        adapter->setItemUtf8(item, adapter->columnIndex(bookfile), path);
        adapter->setItemUtf8(item, adapter->columnIndex(bookcode), shownCode(entry));
    }
}

std::string presentMark(const std::string& path) {
    return path.empty() ? "[×]" : "[√]";
}

std::string shownCode(const CatalogueEntry& atlas) {
    return atlas.carriesMark() ? presentMark(atlas.path) + atlas.code : atlas.code;
}

} // namespace catalogue
