#include "catalogue/catalogue_tree.h"

#include "ui/ui_text.h"

#include <filesystem>

namespace catalogue {
namespace {

const QString cate1 = QStringLiteral("cate1");
const QString cateid = QStringLiteral("cateid");
const QString bookcode = QStringLiteral("bookcode");
const QString bookname = QStringLiteral("bookname");
const QString bookfile = QStringLiteral("bookfile");
const QString bookid = QStringLiteral("bookid");

class TreeBuilder {
public:
    TreeBuilder(CatalogueStore& store, AtlasLocation& location, ui::TreeAdapter& adapter)
        : store_(store), location_(location), adapter_(adapter) {}

    void build() {
        const data::TextGrid& top = store_.topCategories();
        for (int row = 2; row <= top.rows(); ++row)
            addCategory(top, row, ui::rootItem, 1);
    }

private:
    void addCategory(const data::TextGrid& grid, int row, int parentItem, int level) {
        const std::string& id = grid.cell(row, 1);
        const int item = adapter_.insertItemText(ui::toUiText(grid.cell(row, 2)), parentItem);
        adapter_.setItemText(item, cateid, ui::toUiText(id));
        fill(level, id, item);
    }

    void fill(int level, const std::string& categoryId, int categoryItem) {
        const int atlasRows = store_.loadAtlases(categoryId);
        const data::TextGrid& atlases = store_.atlases();
        for (int row = 2; row <= atlasRows; ++row)
            addAtlas(atlases.cell(row, 1), atlases.cell(row, 2), atlases.cell(row, 3),
                     categoryItem, level);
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

    void addAtlas(const std::string& id, const std::string& title, const std::string& code,
                  int categoryItem, int level) {
        const int item = adapter_.insertItemText(QString(), categoryItem);
        const std::string path = location_.lookupAtlasFile(id);
        adapter_.setItemText(item, bookcode,
                             ui::toUiText(level >= 3 ? presentMark(path) + code : code));
        adapter_.setItemText(item, bookid, ui::toUiText(id));
        adapter_.setItemText(item, bookname, ui::toUiText(title));
        adapter_.setItemText(item, bookfile, ui::toUiText(path));
    }

    CatalogueStore& store_;
    AtlasLocation& location_;
    ui::TreeAdapter& adapter_;
};

} // namespace

void buildCatalogueTree(CatalogueStore& store, AtlasLocation& location, ui::TreeAdapter& adapter) {
    ui::TreeAdapter::BulkInsert bulk(adapter);
    TreeBuilder(store, location, adapter).build();
}

std::string presentMark(const std::string& path) { return path.empty() ? "[×]" : "[√]"; }

std::string selectionStatus(const std::string& path, const std::string& id, bool exists) {
    if (path.empty())
        return "图集ID：" + id + ",该图集文件不存在，请将图集文件添加到Excel配置文件中。";
    if (exists)
        return "双击打开，图集文件位于：" + path;
    return "图集ID：" + id + ",该图集文件不存在，请检查：" + path;
}

AtlasItem atlasItem(const ui::TreeAdapter& adapter, int item) {
    AtlasItem result;
    result.hasChildren = adapter.firstChild(item) != ui::noItem;
    result.path = ui::fromUiText(adapter.itemText(item, bookfile));
    result.id = ui::fromUiText(adapter.itemText(item, bookid));
    return result;
}

bool pathExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

} // namespace catalogue
