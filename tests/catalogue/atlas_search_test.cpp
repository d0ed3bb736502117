#include "catalogue/atlas_search.h"
#include "catalogue/catalogue_tree.h"
#include "ui/ui_text.h"
#include "util/text_fold.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A small catalogue: two level-1 categories, a nested one, atlases with marks, an empty category.
struct SearchTree : ::testing::Test {
    void SetUp() override {
        catalogue::addCatalogueColumns(tree);
        const int structure = category("结构", ui::rootItem, 1);
        beams =
            atlas(structure, 1, "16G101-1", "混凝土结构施工图平面整体表示方法制图规则和构造详图");
        const int nested = category("基础", structure, 2);
        const int deeper = category("筏板", nested, 3);
        raft = atlas(deeper, 3, "16G101-3", "独立基础、条形基础、筏形基础及桩基承台");
        const int power = category("动力", ui::rootItem, 1);
        boiler = atlas(power, 3, "05R401-1", "锅炉房工程设计施工图", "");
        category("空分类", ui::rootItem, 1);
        index.build(model);
    }
    // The model's entry and the tree's item made together, as the catalogue tree makes them.
    int category(const std::string& name, int parent, int level) {
        model.append(
            {catalogue::CatalogueEntry::Kind::Category, parent - 1, level, "", name, {}, {}, {}});
        return tree.insertItemUtf8(name, parent);
    }
    int atlas(int parent, int level, const std::string& code, const std::string& title,
              std::optional<std::string> path = std::nullopt) {
        catalogue::CatalogueEntry entry{catalogue::CatalogueEntry::Kind::Atlas,  parent - 1, level,
                                        std::to_string(tree.itemCount() + 1),    title,      code,
                                        path.value_or("/图集/" + code + ".pdf"), {}};
        const int item = tree.insertItemUtf8("", parent);
        tree.setItemUtf8(item, tree.columnIndex("bookcode"), catalogue::shownCode(entry));
        tree.setItemUtf8(item, tree.columnIndex("bookname"), title);
        tree.setItemUtf8(item, tree.columnIndex("bookid"), entry.id);
        tree.setItemUtf8(item, tree.columnIndex("bookfile"), entry.path);
        model.append(std::move(entry));
        return item;
    }
    catalogue::CatalogueModel model;
    ui::TreeAdapter tree;
    catalogue::AtlasSearchIndex index;
    int beams = 0, raft = 0, boiler = 0;
};

} // namespace

TEST(FoldForSearch, CaseWidthsDashesAndBlanks) {
    struct Case {
        const char* text;
        const char* folded;
    };
    for (const Case& c : {Case{"16G101-1", "16g1011"}, Case{"１６Ｇ１０１－１", "16g1011"},
                          Case{"16g 101 1", "16g1011"}, Case{"05R401—1", "05r4011"},
                          Case{"锅炉房", "锅炉房"}, Case{"桩基　承台", "桩基承台"}, Case{"", ""}}) {
        EXPECT_EQ(util::foldForSearch(c.text), c.folded) << c.text;
    }
}

TEST_F(SearchTree, FindsByCodeOrTitleInTreeOrder) {
    const std::vector<std::pair<std::string, std::vector<int>>> cases = {
        {"16g1011", {beams}},         // code without its dash, any case
        {"16G101", {beams, raft}},    // a code's start
        {"１６ｇ１０１－３", {raft}}, // full-width
        {"16g 101-3", {raft}},        // blanks and dashes ignored
        {"基础", {raft}},             // a word of a title
        {"施工图", {beams, boiler}},  // in two titles
        {"05R401", {boiler}},         // the mark is not part of the code
        {"√", {}},                    // nor can it be found
        {"动力", {}},                 // category names are no atlases
        {"桩基承台x", {}},            // no match
        {"1", {beams, raft, boiler}}, // one hit an atlas, however many in its keys
    };
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(index.find(query), expected) << query;
    EXPECT_TRUE(index.find("").empty());
    EXPECT_TRUE(index.find(" - ").empty());
    EXPECT_EQ(index.size(), 3u);
}

TEST_F(SearchTree, ResultsKeepTheAncestorsOfEachMatch) {
    ui::TreeAdapter results;
    catalogue::addCatalogueColumns(results);
    const auto found = catalogue::buildSearchResults(tree, {raft, boiler}, results);
    ASSERT_EQ(found.size(), 2u);
    auto name = [&](int item) { return ui::fromUiText(results.itemText(item, "cate1")); };
    // 结构 > 基础 > 筏板 > 16G101-3, and 动力 > 05R401-1; nothing else.
    EXPECT_EQ(results.itemCount(), 6);
    const auto top = results.children(ui::rootItem);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(name(top[0]), "结构");
    EXPECT_EQ(name(top[1]), "动力");
    EXPECT_EQ(results.parentOf(results.parentOf(results.parentOf(found[0]))), top[0]);
    EXPECT_EQ(ui::fromUiText(results.itemText(found[0], "bookfile")), "/图集/16G101-3.pdf");
    EXPECT_EQ(ui::fromUiText(results.itemText(found[1], "bookid")), std::to_string(boiler));
    EXPECT_EQ(catalogue::searchStatus("锅炉", 2), "找到 2 个与“锅炉”相符的图集。");
    EXPECT_EQ(catalogue::searchStatus("x", 0), "没有找到与“x”相符的图集。");
}
