#include "app/application.h"
#include "app/build_settings.h"
#include "fixtures/fixtures.h"
#include "ui/element_ids.h"
#include "ui/widgets.h"

#include <QLabel>
#include <QTemporaryDir>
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

TEST_F(CatalogueWindow, MissingDatabaseOpensAnEmptyTreeWithoutAMessage) {
    std::filesystem::remove(folder + "/dongli.dll");
    app::Application application(app::buildSettings(folder));
    ASSERT_TRUE(application.start(false));
    EXPECT_EQ(application.catalogueAdapter()->rowCount(), 0);
    EXPECT_EQ(ui::shapeText(ui::elementAs<QLabel>(application.mainWindow(), ids::statusLine)),
              "就绪");
}
