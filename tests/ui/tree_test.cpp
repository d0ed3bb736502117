#include "ui/tree_view.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <vector>

namespace {
struct CatalogueLikeTree : ::testing::Test {
    CatalogueLikeTree() {
        adapter = new ui::TreeAdapter(&view);
        adapter->addColumn("cate1");
        adapter->addColumn("bookcode");
        view.bindAdapter(adapter);
        category = adapter->insertItemText("钢筋混凝土", ui::rootItem);
        atlas = adapter->insertItemText("", category);
        adapter->setItemText(atlas, "bookcode", "16G101-1");
        emptyCategory = adapter->insertItemText("空分类", ui::rootItem);
        view.resize(300, 200);
    }
    ui::TreeView view;
    ui::TreeAdapter* adapter;
    int category, atlas, emptyCategory;
};
} // namespace

TEST_F(CatalogueLikeTree, ItemsKeepTheirColumnsAndChildren) {
    EXPECT_EQ(adapter->itemText(category, "cate1"), "钢筋混凝土");
    EXPECT_EQ(adapter->itemText(atlas, "bookcode"), "16G101-1");
    EXPECT_EQ(adapter->itemText(atlas, "cate1"), "");
    EXPECT_EQ(adapter->itemText(atlas, "nosuchcolumn"), "");
    EXPECT_EQ(adapter->firstChild(category), atlas);
    EXPECT_EQ(adapter->firstChild(atlas), ui::noItem);
    EXPECT_EQ(adapter->parentOf(atlas), category);
    EXPECT_EQ(adapter->insertItemText("orphan", 999), 0);
    EXPECT_EQ(adapter->rowCount(), 2);
    EXPECT_EQ(adapter->rowCount(adapter->indexOf(category)), 1);
    adapter->deleteAll();
    EXPECT_EQ(adapter->rowCount(), 0);
    EXPECT_EQ(adapter->itemText(atlas, "bookcode"), "");
}

TEST_F(CatalogueLikeTree, BulkInsertShowsEveryItemAfterwards) {
    {
        ui::TreeAdapter::BulkInsert bulk(*adapter);
        for (int i = 0; i < 1000; ++i)
            adapter->insertItemText(QString::number(i), emptyCategory);
    }
    EXPECT_EQ(adapter->rowCount(adapter->indexOf(emptyCategory)), 1000);
    EXPECT_EQ(adapter->data(adapter->index(999, 0, adapter->indexOf(emptyCategory))).toString(),
              "999");
}

TEST_F(CatalogueLikeTree, DoubleClickFlipsACategoryThenTellsItsActivation) {
    std::vector<std::pair<int, bool>> raised;
    QObject::connect(&view, &ui::TreeView::itemActivated,
                     [&](int item, bool expanded) { raised.emplace_back(item, expanded); });
    view.activateItem(category);
    EXPECT_TRUE(view.isExpanded(adapter->indexOf(category)));
    view.activateItem(category);
    EXPECT_FALSE(view.isExpanded(adapter->indexOf(category)));
    view.activateItem(atlas); // no children: nothing to flip, the event comes all the same
    EXPECT_EQ(raised, (std::vector<std::pair<int, bool>>{
                          {category, true}, {category, false}, {atlas, false}}));
}

TEST_F(CatalogueLikeTree, SelectionTellsTheItem) {
    int selected = 0;
    QObject::connect(&view, &ui::TreeView::itemSelected, [&](int item) { selected = item; });
    view.selectItem(emptyCategory);
    EXPECT_EQ(selected, emptyCategory);
}

TEST_F(CatalogueLikeTree, TheChooserPicksAnItemsTemplateOnce) {
    auto group = ui::ItemTemplate::fromXml(
        R"(<itemTemplate height="30"><cell column="cate1"/></itemTemplate>)");
    auto content = ui::ItemTemplate::fromXml(
        R"(<itemTemplate height="18"><cell column="bookcode" stretch="1"/></itemTemplate>)");
    ASSERT_TRUE(group && content);
    int asked = 0;
    view.setItemTemplate(group);
    view.setTemplateChooser([&](int item) -> const ui::ItemTemplate* {
        ++asked;
        return adapter->firstChild(item) == ui::noItem ? &*content : nullptr;
    });
    EXPECT_EQ(view.templateFor(atlas)->height(), 18);
    EXPECT_EQ(view.templateFor(emptyCategory)->height(), 18);
    EXPECT_EQ(view.templateFor(category)->height(), 30);
    const int askedOnce = asked;
    EXPECT_EQ(view.templateFor(atlas)->height(), 18);
    EXPECT_LE(askedOnce, 3);
    EXPECT_EQ(asked, askedOnce);
}

TEST(ItemTemplate, MalformedXmlGivesNothing) {
    for (const char* xml : {"", "<itemTemplate>", "<other/>", "not xml at all <<<"})
        EXPECT_FALSE(ui::ItemTemplate::fromXml(xml)) << xml;
    auto parsed = ui::ItemTemplate::fromXml(
        R"(<itemTemplate height="99999"><cell column="a" width="40" align="right" color="#ff0000"/></itemTemplate>)");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->height(), 22); // out-of-range height ignored
    ASSERT_EQ(parsed->cells().size(), 1u);
    EXPECT_TRUE(parsed->cells()[0].alignRight);
}
