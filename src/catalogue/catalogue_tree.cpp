#include "catalogue/catalogue_tree.h"

#include "ui/ui_text.h"
#include "util/closable_queue.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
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

// One item of the tree in the order it is inserted. Items get consecutive ids, so an entry names
// its parent by the parent's id.
struct TreeEntry {
    int parent = ui::rootItem;
    int level = 1;
    bool isAtlas = false;
    std::string id;
    std::string name; // category name or atlas title
    std::string code;
};

// Entries pass from the thread that runs the loads to the thread that fills the adapter.
using EntryQueue = util::ClosableQueue<std::vector<TreeEntry>>;

// Walks the catalogue through the loads, level by level, and lists every item in insertion order.
class CatalogueWalker {
public:
    CatalogueWalker(CatalogueStore& store, int firstItemId,
                    std::function<void(std::vector<TreeEntry>&&)> sink)
        : store_(store), nextItem_(firstItemId), sink_(std::move(sink)) {}

    void walk() {
        const data::TextGrid& top = store_.topCategories();
        for (int row = 2; row <= top.rows(); ++row)
            addCategory(top, row, ui::rootItem, 1);
        flush();
    }

private:
    int add(TreeEntry entry) {
        chunk_.push_back(std::move(entry));
        if (chunk_.size() >= chunkSize)
            flush();
        return nextItem_++;
    }
    void flush() {
        if (!chunk_.empty())
            sink_(std::exchange(chunk_, {}));
    }

    void addCategory(const data::TextGrid& grid, int row, int parentItem, int level) {
        const std::string& id = grid.cell(row, 1);
        const int item = add({parentItem, level, false, id, grid.cell(row, 2), {}});
        // A category that names one of its own ancestors as parent is listed but not filled
        // again: a damaged catalogue must not multiply the tree level after level.
        if (std::find(ancestors_.begin(), ancestors_.end(), id) != ancestors_.end())
            return;
        ancestors_.push_back(id);
        fill(level, id, item);
        ancestors_.pop_back();
    }

    void fill(int level, const std::string& categoryId, int categoryItem) {
        const int atlasRows = store_.loadAtlases(categoryId);
        const data::TextGrid& atlases = store_.atlases();
        for (int row = 2; row <= atlasRows; ++row)
            add({categoryItem, level, true, atlases.cell(row, 1), atlases.cell(row, 2),
                 atlases.cell(row, 3)});
        if (level >= deepestLevel)
            return;
        switch (level) {
        case 1:
            store_.loadLevel2Categories(categoryId);
            break;
        case 2:
            store_.loadLevel3Categories(categoryId);
            break;
        default:
            store_.loadLevel4Categories(categoryId);
            break;
        }
        // Each level's grid is refilled only by loads for the level below, so it stays intact
        // while it is walked.
        const data::TextGrid& children = level == 1   ? store_.level2Categories()
                                         : level == 2 ? store_.level3Categories()
                                                      : store_.level4Categories();
        for (int row = 2; row <= children.rows(); ++row)
            addCategory(children, row, categoryItem, level + 1);
    }

    static constexpr size_t chunkSize = 512;
    CatalogueStore& store_;
    int nextItem_;
    std::function<void(std::vector<TreeEntry>&&)> sink_;
    std::vector<TreeEntry> chunk_;
    std::vector<std::string> ancestors_; // ids of the categories being filled, outermost first
};

// Inserts the listed items, resolving each atlas's path through the workbook.
class TreeFiller {
public:
    TreeFiller(AtlasLocation& location, ui::TreeAdapter& adapter)
        : location_(location), adapter_(adapter), cateid_(adapter.columnIndex(cateid)),
          bookcode_(adapter.columnIndex(bookcode)), bookname_(adapter.columnIndex(bookname)),
          bookfile_(adapter.columnIndex(bookfile)), bookid_(adapter.columnIndex(bookid)) {}

    void insert(std::vector<TreeEntry>& entries) {
        for (TreeEntry& entry : entries) {
            if (!entry.isAtlas) {
                const int item = adapter_.insertItemUtf8(std::move(entry.name), entry.parent);
                adapter_.setItemUtf8(item, cateid_, std::move(entry.id));
                continue;
            }
            const int item = adapter_.insertItemUtf8(std::string(), entry.parent);
            std::string path = location_.resolveAtlasFile(entry.id);
            adapter_.setItemUtf8(item, bookcode_,
                                 entry.level >= 3 ? presentMark(path) + entry.code
                                                  : std::move(entry.code));
            adapter_.setItemUtf8(item, bookid_, std::move(entry.id));
            adapter_.setItemUtf8(item, bookname_, std::move(entry.name));
            adapter_.setItemUtf8(item, bookfile_, std::move(path));
        }
    }

private:
    AtlasLocation& location_;
    ui::TreeAdapter& adapter_;
    const int cateid_, bookcode_, bookname_, bookfile_, bookid_;
};

} // namespace

void buildCatalogueTree(CatalogueStore& store, AtlasLocation& location, ui::TreeAdapter& adapter) {
    ui::TreeAdapter::BulkInsert bulk(adapter);
    TreeFiller filler(location, adapter);
    const int firstItem = adapter.itemCount() + 1;
    // The loads run on a second thread while this one resolves paths and fills the adapter; the
    // adapter, the workbook and the pump stay on this thread.
    EntryQueue queue;
    auto pump = store.query().takePump();
    std::jthread loads;
    try {
        loads = std::jthread([&] {
            CatalogueWalker(store, firstItem, [&](auto&& chunk) {
                queue.push(std::move(chunk));
            }).walk();
            queue.close();
        });
    } catch (const std::system_error&) {
        CatalogueWalker(store, firstItem, [&](auto&& chunk) { filler.insert(chunk); }).walk();
        store.query().setPump(std::move(pump));
        return;
    }
    while (auto chunk = queue.pop()) {
        filler.insert(*chunk);
        if (pump)
            pump();
    }
    loads.join();
    store.query().setPump(std::move(pump));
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
    // A row shows a category's name, or an atlas's mark and code, then its title: screen
    // readers say the same, never the file path or the ids.
    adapter.setSpokenText([](const ui::TreeAdapter& tree, int item) {
        QStringList shown;
        for (const char* column : {"cate1", "bookcode", "bookname"}) {
            const QString text = tree.itemText(item, QString::fromLatin1(column));
            if (!text.isEmpty())
                shown << text;
        }
        return shown.join(QLatin1Char(' '));
    });
}

void refreshAtlasItems(ui::TreeAdapter& adapter, AtlasLocation& location,
                       const std::string& atlasId) {
    const int code = adapter.columnIndex(bookcode), file = adapter.columnIndex(bookfile);
    const QString id = ui::toUiText(atlasId);
    const std::string path = location.resolveAtlasFile(atlasId);
    for (int item = 1; item <= adapter.itemCount(); ++item) {
        if (adapter.itemText(item, bookid) != id || adapter.firstChild(item) != ui::noItem)
            continue;
        adapter.setItemUtf8(item, file, path);
        // Only atlases of deep categories carry a mark.
        if (const auto unmarked = codeWithoutMark(adapter.itemTextUtf8(item, code)))
            adapter.setItemUtf8(item, code, presentMark(path) + *unmarked);
    }
}

std::string presentMark(const std::string& path) {
    return path.empty() ? "[×]" : "[√]";
}

std::optional<std::string> codeWithoutMark(std::string_view shown) {
    for (std::string_view mark : {std::string_view("[√]"), std::string_view("[×]")})
        if (shown.substr(0, mark.size()) == mark)
            return std::string(shown.substr(mark.size()));
    return std::nullopt;
}

std::string plainCode(std::string_view shown) {
    return codeWithoutMark(shown).value_or(std::string(shown));
}

AtlasItem atlasItem(const ui::TreeAdapter& adapter, int item) {
    AtlasItem result;
    result.hasChildren = adapter.firstChild(item) != ui::noItem;
    result.path = ui::fromUiText(adapter.itemText(item, bookfile));
    result.id = ui::fromUiText(adapter.itemText(item, bookid));
    return result;
}

} // namespace catalogue
