#include "app/application.h"
#include "app/build_settings.h"
#include "fixtures/fixtures.h"
#include "ui/element_ids.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

namespace {

struct CatalogueWindow : ::testing::Test {
    void SetUp() override {
        folder = dir.path().toStdString();
        std::ofstream(folder + "/present.pdf") << "%PDF-1.4";
        ASSERT_TRUE(fixtures::writeCatalogue(folder + "/dongli.dll", build::builtInPassword, R"(
            create table dongli_cate (sublibid integer, sublibname text, upsublibid text);
            insert into dongli_cate values (1, '锅炉房', '');
            insert into dongli_cate values (2, '空分类', '');
            create table dongli (id integer, title text, code text, ClassID integer, code2 text);
            insert into dongli values (11, '有文件', 'A-1', 1, 'a');
            insert into dongli values (12, '文件丢失', 'A-2', 1, 'b');
            insert into dongli values (13, '未登记', 'A-3', 1, 'c');)"));
        ASSERT_TRUE(fixtures::writeSheet1(folder + "/动力.xls",
                                          "[[\"id\", \"图集所在文件夹\", \"文件名\"], [11, \"" +
                                              folder + "\", \"present.pdf\"], [12, \"" + folder +
                                              "\", \"gone.pdf\"]]"));
    }
    std::string statusAfterSelecting(app::Application& application, int item) {
        auto* tree = ui::elementAs<ui::TreeView>(application.mainWindow(), ids::catalogueTree);
        tree->selectItem(item);
        return ui::shapeText(ui::elementAs<QLabel>(application.mainWindow(), ids::statusLine));
    }
    QTemporaryDir dir;
    std::string folder;
};

} // namespace

TEST_F(CatalogueWindow, SelectingAnAtlasTellsWhereItsFileIs) {
    app::Application application(app::buildSettings(folder));
    ASSERT_TRUE(application.start(false));
    ui::TreeAdapter* adapter = application.catalogueAdapter();
    ASSERT_EQ(adapter->rowCount(), 2);
    const auto atlases = adapter->children(1);
    ASSERT_EQ(atlases.size(), 3u);
    EXPECT_EQ(statusAfterSelecting(application, atlases[0]),
              "双击打开，图集文件位于：" + folder + "/present.pdf");
    EXPECT_EQ(statusAfterSelecting(application, atlases[1]),
              "图集ID：12,该图集文件不存在，请检查：" + folder + "/gone.pdf");
    EXPECT_EQ(statusAfterSelecting(application, atlases[2]),
              "图集ID：13,该图集文件不存在，请将图集文件添加到Excel配置文件中。");
    const std::string before = statusAfterSelecting(application, atlases[2]);
    EXPECT_EQ(statusAfterSelecting(application, 1), before); // a category with children
    EXPECT_EQ(
        statusAfterSelecting(application, adapter->children(ui::rootItem)[1]),
        "图集ID：,该图集文件不存在，请将图集文件添加到Excel配置文件中。"); // an empty category
}

// A missing catalogue: an empty tree, and a notice that names the file and what to do.
TEST_F(CatalogueWindow, MissingDatabaseOpensAnEmptyTreeAndIsTold) {
    std::filesystem::remove(folder + "/dongli.dll");
    app::Application application(app::buildSettings(folder));
    ASSERT_TRUE(application.start(false));
    EXPECT_EQ(application.catalogueAdapter()->rowCount(), 0);
    auto* notice = application.mainWindow()->findChild<QMessageBox*>("notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_NE(notice->text().toStdString().find(folder + "/dongli.dll"), std::string::npos);
}

// The search box filters the tree as the reader types, opens the first match on Enter, moves
// into the results on Down, and Esc brings the tree back as it was.
TEST_F(CatalogueWindow, SearchFiltersOpensAndRestores) {
    app::Application application(app::buildSettings(folder));
    ASSERT_TRUE(application.start(true));
    QWidget* window = application.mainWindow();
    QApplication::setActiveWindow(window);
    auto* tree = ui::elementAs<ui::TreeView>(window, ids::catalogueTree);
    auto* box = ui::elementAs<QLineEdit>(window, ids::catalogueSearchBox);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->accessibleName(), "搜索图集");
    ui::TreeAdapter* catalogue = application.catalogueAdapter();
    tree->expand(catalogue->indexOf(1));
    auto status = [&] { return ui::shapeText(ui::elementAs<QLabel>(window, ids::statusLine)); };

    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), box);
    box->insert(QString::fromUtf8("ａ－2")); // typed by an input method: full-width, a dash
    ui::TreeAdapter* shown = application.shownCatalogue();
    ASSERT_NE(shown, catalogue);
    EXPECT_EQ(tree->adapter(), shown);
    EXPECT_EQ(status(), "找到 1 个与“ａ－2”相符的图集。");
    ASSERT_EQ(shown->itemCount(), 2); // 锅炉房 and its atlas A-2
    const int match = shown->firstChild(1);
    EXPECT_EQ(ui::fromUiText(shown->itemText(match, "bookid")), "12");
    EXPECT_TRUE(tree->isExpanded(shown->indexOf(1)));

    QTest::keyClick(box, Qt::Key_Return); // opens the first match as a double-click would
    EXPECT_EQ(status(), "图集ID：12,该图集文件不存在，请检查：" + folder + "/gone.pdf");
    EXPECT_EQ(application.atlasViewer().currentPage(), 1); // Enter there is no page key

    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), tree);
    EXPECT_EQ(tree->adapter()->itemAt(tree->currentIndex()), match);

    box->setFocus();
    QTest::keyClicks(box, "zz");
    EXPECT_EQ(status(), "没有找到与“ａ－2zz”相符的图集。");
    EXPECT_EQ(application.shownCatalogue()->itemCount(), 0);

    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(tree->adapter(), catalogue);
    EXPECT_TRUE(tree->isExpanded(catalogue->indexOf(1))); // as it was
    EXPECT_FALSE(tree->isExpanded(catalogue->indexOf(2)));
    EXPECT_EQ(status(), "就绪");
}
