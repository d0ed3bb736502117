/*
 * Tests that the catalogue layer turns an encrypted catalogue database and a location workbook
 * into the atlas tree shown on screen. The SmallCatalogue fixture writes both files into a
 * temporary folder and captures every trace line. Its build() opens the catalogue, then the
 * workbook, then builds the tree, which needs both opened first. dump() prints the tree as
 * indented text so the expected trees can be compared whole. Separate suites cover the status
 * texts, the indexed in-memory copies, path saves interrupted by a killed process, and damaged
 * catalogues that must still give a tree of known size.
 */
#include "catalogue/atlas_paths.h"
#include "catalogue/catalogue_tree.h"
#include "fixtures/fixtures.h"
#include "ui/ui_text.h"
#include "util/trace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <thread>

namespace {

// Every fixture catalogue here is written with this key and opened with it, so a test that opens
// with any other password expects failure.
const std::string key = "Fv3-Atlas#2026qZ";
// The same profile is used to open the catalogue and the workbook in most tests.
const catalogue::EditionProfile& power = catalogue::profileOf(catalogue::Edition::Power);

// Categories: ids as numbers and as text, a NULL parent, a fifth level, ties in code2.
const char* smallCatalogue = R"(
    create table dongli_cate (sublibid, sublibname, upsublibid text);
    insert into dongli_cate values (1, '锅炉房', '');
    insert into dongli_cate values (2, '管道', '');
    insert into dongli_cate values (3, '燃气锅炉', '1');
    insert into dongli_cate values ('4', '燃油锅炉', 1);
    insert into dongli_cate values (5, '储罐', 3);
    insert into dongli_cate values (6, '乙 卧式', 5);
    insert into dongli_cate values (7, '甲 立式', 5);
    insert into dongli_cate values (8, '第五层', 7);
    insert into dongli_cate values (9, '无父分类', NULL);
    insert into dongli_cate values (10, '空分类', 2);
    create table dongli (id, title, code, ClassID, code2);
    insert into dongli values (101, '锅炉房设计', '02R110', 1, 'b');
    insert into dongli values (102, '锅炉房附录', '02R110-2', 1, 'a');
    insert into dongli values (103, '同序甲', '03R001', 1, 'c');
    insert into dongli values (104, '同序乙', '03R002', 1, 'c');
    insert into dongli values ('105', '燃气', '05R502', 3, 'a');
    insert into dongli values (106, '油罐', '02R111', 5, 'a');
    insert into dongli values (107, '油罐缺', '02R112', 5, 'b');
    insert into dongli values (108, '立式罐', '02R113', 7, 'a');
    insert into dongli values (109, '更深', '02R114', 8, 'a');
    insert into dongli values (110, '无父', '02R115', 9, 'a');
    create table Filepath (id text, path text);
)";

// Each test gets a fresh temporary folder holding the catalogue dongli.dll and the workbook
// 动力.xls, a trace sink that records lines, and an adapter that already has the catalogue columns.
struct SmallCatalogue : ::testing::Test {
    void SetUp() override {
        folder = dir.path().toStdString();
        ASSERT_TRUE(fixtures::writeCatalogue(folder + "/dongli.dll", key, smallCatalogue));
        // Id 106 appears twice so the first row must win, 107 has an empty folder and 108 an empty
        // file name, so neither gets a path, and 105 is written as text to match the text id in
        // the catalogue.
        ASSERT_TRUE(fixtures::writeSheet1(folder + "/动力.xls", R"([
            ["id", "图集所在文件夹", "文件名"],
            [101, "/图集", "02R110.pdf"],
            ["105", "/图集", "05R502.pdf"],
            [106, "/图集/上", "02R111.pdf"],
            [106, "/图集/下", "02R111.pdf"],
            [107, "", "02R112.pdf"],
            [108, "/图集", ""]
        ])"));
        // The sink captures this fixture, so TearDown resets it; otherwise a later trace would
        // reach a destroyed fixture.
        util::setTraceSink([this](std::string_view text) { traces.emplace_back(text); });
        // The columns must exist before the tree is built, because dump and the tests read item
        // text by column name.
        catalogue::addCatalogueColumns(adapter);
    }
    void TearDown() override { util::setTraceSink(nullptr); }

    // One line per item: indentation by depth, then the columns the tree sets.
    std::string dump(int parent = ui::rootItem, int depth = 0) const {
        std::string out;
        for (int item : adapter.children(parent)) {
            // Two spaces per level and empty columns left out, so a category prints only cate1 and
            // cateid, and an atlas with no workbook row prints no bookfile.
            out += std::string(static_cast<size_t>(depth) * 2, ' ');
            for (const char* column :
                 {"cate1", "cateid", "bookcode", "bookstate", "bookname", "bookfile", "bookid"}) {
                const std::string text = ui::fromUiText(adapter.itemText(item, column));
                if (!text.empty())
                    out += std::string(column) + "=" + text + " ";
            }
            // Children follow their parent at once, so the text shows the tree in depth-first
            // order.
            out += "\n" + dump(item, depth + 1);
        }
        return out;
    }

    // The order matters: the tree reads the opened catalogue store and the opened workbook, so
    // both are opened before buildCatalogueTree runs.
    void build(const catalogue::EditionProfile* workbookProfile = &power) {
        store.openCatalogue(power, folder, key);
        location.openLocationWorkbook(workbookProfile, folder);
        model = catalogue::buildCatalogueTree(store, location, &adapter);
    }

    QTemporaryDir dir;
    std::string folder;
    std::vector<std::string> traces;
    catalogue::CatalogueStore store;
    catalogue::AtlasLocation location;
    ui::TreeAdapter adapter;
    catalogue::CatalogueModel model;
};

} // namespace

TEST_F(SmallCatalogue, TreeFollowsTheLoadsLevelByLevel) {
    build();
    // Under each category its atlases come first, sorted by code2 (102 'a' before 101 'b', then
    // 103 and 104, which tie on 'c'), and then its subcategories. Category 8 at the fifth level,
    // category 9 with a NULL parent, and their atlases 109 and 110 do not appear. Only atlases
    // under third- and fourth-level categories carry [√] or [×] before the code: 106 has a path,
    // while 107 and 108 do not.
    EXPECT_EQ(dump(), R"(cate1=锅炉房 cateid=1 
  bookcode=02R110-2 bookname=锅炉房附录 bookid=102 
  bookcode=02R110 bookname=锅炉房设计 bookfile=/图集/02R110.pdf bookid=101 
  bookcode=03R001 bookname=同序甲 bookid=103 
  bookcode=03R002 bookname=同序乙 bookid=104 
  cate1=燃气锅炉 cateid=3 
    bookcode=05R502 bookname=燃气 bookfile=/图集/05R502.pdf bookid=105 
    cate1=储罐 cateid=5 
      bookcode=[√]02R111 bookname=油罐 bookfile=/图集/上/02R111.pdf bookid=106 
      bookcode=[×]02R112 bookname=油罐缺 bookid=107 
      cate1=乙 卧式 cateid=6 
      cate1=甲 立式 cateid=7 
        bookcode=[×]02R113 bookname=立式罐 bookid=108 
  cate1=燃油锅炉 cateid=4 
cate1=管道 cateid=2 
  cate1=空分类 cateid=10 
)");
    // A build from good files traces nothing.
    EXPECT_TRUE(traces.empty());
}

// The optional status table: atlases it names as withdrawn or replaced are marked, in the row a
// screen reader speaks too; what it does not name, or names with another word, is in force.
TEST_F(SmallCatalogue, AStatusTableMarksAtlasesNoLongerInForce) {
    // Id 108 is text and 999 names no atlas. Rows 101 and 103 use words other than the two marking
    // words, so they must leave their atlases unmarked.
    ASSERT_TRUE(
        fixtures::writeCatalogue(folder + "/dongli.dll", key, std::string(smallCatalogue) + R"(
        create table AtlasStatus (id, status, replacedBy, since);
        insert into AtlasStatus values (106, '被替代', '05R502', '2022-09-01');
        insert into AtlasStatus values ('108', '废止', '', '2019-05-01');
        insert into AtlasStatus values (101, '现行', '', '');
        insert into AtlasStatus values (103, '作废了', '', '');
        insert into AtlasStatus values (999, '废止', '', '');
    )"));
    build();
    const std::string tree = dump();
    EXPECT_NE(tree.find("bookcode=[√]02R111 bookstate=已替代 bookname=油罐"), std::string::npos)
        << tree;
    EXPECT_NE(tree.find("bookcode=[×]02R113 bookstate=已废止 bookname=立式罐"), std::string::npos)
        << tree;
    // A search for any later bookstate= after the withdrawn one finds none, so exactly the two
    // atlases are marked.
    EXPECT_EQ(tree.find("bookstate=", tree.find("bookstate=已废止") + 1), std::string::npos)
        << "only the two are marked:\n"
        << tree;
    EXPECT_TRUE(traces.empty());

    // Replaced atlases name the replacing code and the date, withdrawn atlases give the date
    // alone, and atlases in force give an empty notice.
    struct Case {
        const char* code;
        const char* notice;
    } cases[] = {{"02R111", "已被05R502替代（2022-09-01）"},
                 {"02R113", "已废止（2019-05-01）"},
                 {"02R110", ""},
                 {"03R001", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const catalogue::CatalogueEntry* atlas = model.atlasOfCode(c.code);
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(catalogue::standingNotice(atlas->standing), c.notice);
    }
    const catalogue::CatalogueEntry* replaced = model.atlasOfCode("02R111");
    // The entry's index is its offset in entries(), which itemOf maps back to the adapter item.
    const int item = model.itemOf(static_cast<size_t>(replaced - model.entries().data()));
    // The accessible text joins the marked code, the state and the name with spaces, so a screen
    // reader hears the state as well.
    EXPECT_EQ(
        ui::fromUiText(adapter.data(adapter.indexOf(item), Qt::AccessibleTextRole).toString()),
        "[√]02R111 已替代 油罐");
    // replacedBy holds a code that atlasOfCode can resolve. Here it leads to atlas 105 and the
    // path the workbook gives that atlas.
    EXPECT_EQ(model.atlasOfCode(replaced->standing.replacedBy)->path, "/图集/05R502.pdf");
}

TEST_F(SmallCatalogue, LoadsGiveTypedRows) {
    store.openCatalogue(power, folder, key);
    // Only the categories with an empty parent count as top categories, 1 and 2 in stored order.
    // Category 9, whose parent is NULL, is not one.
    ASSERT_EQ(store.topCategories().size(), 2u);
    EXPECT_EQ(store.topCategories()[1].name, "管道");
    const auto atlases = store.atlasesOf("1");
    // These come back in code2 order, so 102 with 'a' comes first and 104, the second 'c', comes
    // last.
    ASSERT_EQ(atlases.size(), 4u);
    EXPECT_EQ(atlases[0].code, "02R110-2");
    EXPECT_EQ(atlases[3].id, "104");
    EXPECT_TRUE(store.atlasesOf("2").empty());
    // Ids that are no decimal integers never reach a statement.
    for (const char* id : {"1 or 1=1", "abc", "", "1;drop table dongli", "1.0"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(store.atlasesOf(id).empty());
        EXPECT_TRUE(store.categoriesUnder(id, catalogue::CategoryOrder::Stored).empty());
    }
    // The dongli table still answers after the injection-shaped ids.
    EXPECT_EQ(store.atlasesOf("1").size(), 4u); // the table is still there
}

TEST_F(SmallCatalogue, TheModelHoldsWhatTheTreeShows) {
    build();
    // Each adapter item has exactly one model entry.
    ASSERT_EQ(model.entries().size(), static_cast<size_t>(adapter.itemCount()));
    // Items are numbered from 1 to itemCount.
    for (int item = 1; item <= adapter.itemCount(); ++item) {
        const catalogue::CatalogueEntry* entry = model.entryOfItem(item);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->isAtlas(), !adapter.itemText(item, "bookid").isEmpty());
        EXPECT_EQ(ui::toUiText(entry->path), adapter.itemText(item, "bookfile"));
        // A negative parent marks a top-level entry. Otherwise parent is an index into entries(),
        // and its item must be the adapter parent.
        if (entry->parent >= 0)
            EXPECT_EQ(model.itemOf(static_cast<size_t>(entry->parent)), adapter.parentOf(item));
    }
    // Item 0 and the item past the last have no entry.
    EXPECT_EQ(model.entryOfItem(0), nullptr);
    EXPECT_EQ(model.entryOfItem(adapter.itemCount() + 1), nullptr);
}

// A catalogue that opens but whose atlas table cannot be read: the categories are listed, and the
// failure is kept to be told, once.
TEST_F(SmallCatalogue, ALoadThatFailsAfterAGoodOpenIsKept) {
    store.openCatalogue(power, folder, key);
    EXPECT_FALSE(store.problem());
    EXPECT_FALSE(store.loadProblem());
    // Loads can be answered from the store's temp copy as well as the main table, so both must be
    // dropped for the atlas load to fail.
    ASSERT_TRUE(store.database().execute("drop table main.dongli"));
    ASSERT_TRUE(store.database().execute("drop table temp.dongli"));
    // Earlier traces are cleared so the count below holds only the build's own lines.
    traces.clear();
    model = catalogue::buildCatalogueTree(store, location, &adapter);
    EXPECT_GT(adapter.itemCount(), 0); // the categories
    ASSERT_TRUE(store.loadProblem());
    EXPECT_NE(store.loadProblem()->find("dongli"), std::string::npos) << *store.loadProblem();
    // The load failure is traced exactly once during the build.
    EXPECT_EQ(traces.size(), 1u);
}

TEST_F(SmallCatalogue, MissingOrWronglyKeyedDatabaseGivesAnEmptyTreeAndTraces) {
    // The first pass opens the existing file with a wrong password. The second uses the right key
    // after deleting the file. Both must end the same way.
    for (const std::string& password : {std::string("0123456789abcdef"), key}) {
        SCOPED_TRACE(password);
        if (password == key)
            std::filesystem::remove(folder + "/dongli.dll");
        traces.clear();
        // A fresh store and tree in each pass, so nothing opened in the first pass carries over.
        catalogue::CatalogueStore fresh;
        fresh.openCatalogue(power, folder, password);
        ui::TreeAdapter tree;
        catalogue::buildCatalogueTree(fresh, location, &tree);
        EXPECT_EQ(tree.rowCount(), 0);
        ASSERT_EQ(traces.size(), 2u);
        // rfind(text, 0) == 0 checks that the trace starts with the text: the connection failure
        // first, then the failed table read.
        EXPECT_EQ(traces[0].rfind("数据库连接失败！", 0), 0u);
        EXPECT_EQ(traces[1].rfind("取表内容失败！", 0), 0u);
    }
}

TEST_F(SmallCatalogue, WithoutWorkbookEveryAtlasLacksAPath) {
    // One pass removes the workbook file but still passes a profile. The other keeps the file but
    // passes no profile, so the workbook is never opened.
    for (bool missing : {true, false}) {
        SCOPED_TRACE(missing);
        if (missing)
            std::filesystem::remove(folder + "/动力.xls");
        catalogue::CatalogueStore fresh;
        catalogue::AtlasLocation noWorkbook;
        fresh.openCatalogue(power, folder, key);
        noWorkbook.openLocationWorkbook(missing ? &power : nullptr, folder);
        // The fixture adapter is reused across passes, so its items are deleted before each build.
        adapter.deleteAll();
        catalogue::buildCatalogueTree(fresh, noWorkbook, &adapter);
        const std::string tree = dump();
        EXPECT_EQ(tree.find("bookfile="), std::string::npos);
        // 02R111 has a workbook row, but with no workbook open it is shown as lacking a file.
        EXPECT_NE(tree.find("bookcode=[×]02R111"), std::string::npos);
    }
}

TEST_F(SmallCatalogue, LookupsFindAnyRowAfterAMiss) {
    build();
    catalogue::AtlasLocation& l = location;
    // A miss on an unknown id must not stop later lookups from finding rows.
    EXPECT_EQ(l.lookupAtlasFile("999"), "");
    EXPECT_EQ(l.lookupAtlasFile("101"), "/图集/02R110.pdf");
    // Id 106 has two rows, and the first one, the folder 上, is returned.
    EXPECT_EQ(l.lookupAtlasFile("106"), "/图集/上/02R111.pdf");
    EXPECT_EQ(l.lookupAtlasFile(""), "");
    // The same id found a second time shows lookups can go back to earlier rows.
    EXPECT_EQ(l.lookupAtlasFile("101"), "/图集/02R110.pdf");
}

TEST(SelectionStatus, ThreeMessages) {
    // With no path the status asks for the atlas to be added to the workbook, and with an empty id
    // it says so with an empty id. A path that exists means a double-click opens it, and a path
    // that does not exist is named for checking.
    EXPECT_EQ(catalogue::selectionStatus("", "17", false),
              "图集ID：17,该图集文件不存在，请将图集文件添加到Excel配置文件中。");
    EXPECT_EQ(catalogue::selectionStatus("", "", false),
              "图集ID：,该图集文件不存在，请将图集文件添加到Excel配置文件中。");
    EXPECT_EQ(catalogue::selectionStatus("/a/b.pdf", "17", true),
              "双击打开，图集文件位于：/a/b.pdf");
    EXPECT_EQ(catalogue::selectionStatus("/a/b.pdf", "17", false),
              "图集ID：17,该图集文件不存在，请检查：/a/b.pdf");
    // Opening words the missing-file advice its own way; the other two texts are the same.
    EXPECT_EQ(catalogue::openStatus("", "9", false),
              "图集ID：9,该图集文件不存在，请将图集存储位置添加到Excel配置文件中。");
    EXPECT_EQ(catalogue::openStatus("/a.pdf", "9", true), "双击打开，图集文件位于：/a.pdf");
    EXPECT_EQ(catalogue::openStatus("/a.pdf", "9", false),
              "图集ID：9,该图集文件不存在，请检查：/a.pdf");
}

// The indexed copies must answer every load exactly as the stored tables do, ties included.
TEST(IndexedCopies, AnswerLikeTheStoredTables) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // The columns are generated so that every kind of tie the loads can meet occurs many times.
    std::string sql = "create table dongli_cate (sublibid, sublibname text, upsublibid text);"
                      "create table dongli (id, title, code, ClassID, code2);";
    for (int i = 1; i <= 300; ++i) {
        // Categories 1 to 5 are top-level, and the rest hang under 2 to 7 by 1 + i % 7. Names come
        // from (i * 37) % 11, so there are only eleven distinct names.
        sql += "insert into dongli_cate values(" + std::to_string(i) + ",'c" +
               std::to_string((i * 37) % 11) + "','" + (i <= 5 ? "" : std::to_string(1 + i % 7)) +
               "');";
        // Few distinct sort keys, mixed types, some NULLs: plenty of ties.
        const std::string code2 = i % 13 == 0  ? "NULL"
                                  : i % 5 == 0 ? std::to_string(i % 3)
                                               : "'k" + std::to_string(i % 4) + "'";
        // Ids run 999 down to 700, opposite to insertion order. ClassID 1 + i % 9 spreads the
        // atlases over categories 1 to 9.
        sql += "insert into dongli values(" + std::to_string(1000 - i) + ",'t" + std::to_string(i) +
               "','c" + std::to_string(i) + "'," + std::to_string(1 + i % 9) + "," + code2 + ");";
    }
    ASSERT_TRUE(fixtures::writeCatalogue(folder + "/dongli.dll", key, sql));
    catalogue::CatalogueStore store;
    store.openCatalogue(power, folder, key);
    data::TextGrid stored;
    int rows = 0, columns = 0;
    // Indexes on the copies are listed in the temp schema, not the main one.
    ASSERT_TRUE(store.query().queryToGrid("select name from sqlite_temp_master where type='index'",
                                          stored, rows, columns));
    EXPECT_EQ(rows, 3); // both copies are indexed
    // Ids 0 and 10 match no rows in either table, so empty answers are compared as well.
    for (int id = 0; id <= 10; ++id) {
        SCOPED_TRACE(id);
        const std::string text = std::to_string(id);
        // Ids of the stored rows, in order, header row left out.
        auto storedIds = [&](const std::string& sql) {
            std::vector<std::string> ids;
            EXPECT_TRUE(store.query().queryToGrid(sql, stored, rows, columns));
            // Row 1 of the grid is the header, so the ids start at row 2.
            for (int r = 2; r <= stored.rows(); ++r)
                ids.push_back(stored.cell(r, 1));
            return ids;
        };
        std::vector<std::string> ids;
        for (const auto& atlas : store.atlasesOf(text))
            ids.push_back(atlas.id);
        // The loaded atlases must match the main table sorted by code2, in the same order even
        // among ties.
        EXPECT_EQ(ids, storedIds("select id,title,code from main.dongli where ClassID=" + text +
                                 " order by code2"));
        for (const auto order :
             {catalogue::CategoryOrder::ByName, catalogue::CategoryOrder::Stored}) {
            ids.clear();
            for (const auto& category : store.categoriesUnder(text, order))
                ids.push_back(category.id);
            // ByName must match sorting by sublibname, and Stored must match the main table with
            // no ORDER BY.
            EXPECT_EQ(ids, storedIds("select sublibid,sublibname from main.dongli_cate where "
                                     "upsublibid=" +
                                     text +
                                     (order == catalogue::CategoryOrder::ByName
                                          ? " order by sublibname asc"
                                          : "")));
        }
    }
}

// A save cut short by a killed process leaves the database whole, with the old row or the new.
TEST(PathSaves, SurviveAKilledProcess) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string file = folder + "/dongli.dll";
    // The database starts with only an empty Filepath table.
    ASSERT_TRUE(fixtures::writeCatalogue(file, key, "create table Filepath (id text, path text);"));
    for (int i = 0; i < 200; ++i)
        std::filesystem::create_directories(folder + "/v" + std::to_string(i));
    // Kills at different moments after the first save make it likely that some land in the middle
    // of a save.
    for (int delayMs : {0, 5, 20, 45}) {
        SCOPED_TRACE(delayMs);
        // The pipe lets the child report that its first save finished.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Save over and over until killed; the first save done (the key derived), say so.
            close(ready[0]);
            data::SqliteDatabase db;
            std::string path = file;
            // The child leaves with _exit so that nothing the parent registered, such as test
            // output, runs in the forked copy.
            if (!db.openKeyed(path, false, key) ||
                catalogue::saveAtlasPathRecord(db, "7", folder + "/v0") !=
                    catalogue::PathSaveOutcome::Saved ||
                write(ready[1], "s", 1) != 1)
                _exit(1);
            // The child keeps rewriting id 7, cycling through v0 to v199.
            for (int i = 1;; i = (i + 1) % 200)
                catalogue::saveAtlasPathRecord(db, "7", folder + "/v" + std::to_string(i));
        }
        close(ready[1]);
        char saving = 0;
        pollfd wait{ready[0], POLLIN, 0};
        // The parent waits at most 30 seconds for the child's byte.
        const bool told = poll(&wait, 1, 30000) == 1 && read(ready[0], &saving, 1) == 1;
        close(ready[0]);
        if (told)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        // The kill and the reap come before any assertion, so a failed check cannot leave the
        // child running.
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(told) << "the child never saved";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        data::SqliteDatabase db;
        std::string path = file;
        ASSERT_TRUE(db.openKeyed(path, false, key));
        data::SqliteQuery query;
        query.attach(db);
        data::TextGrid grid;
        int rows = 0, columns = 0;
        // The integrity check must report ok on the reopened file.
        ASSERT_TRUE(query.queryToGrid("PRAGMA integrity_check", grid, rows, columns));
        EXPECT_EQ(grid.cell(2, 1), "ok");
        ASSERT_TRUE(
            query.queryToGrid("select path from Filepath where id='7'", grid, rows, columns));
        // Two grid rows means the header plus one row: a save interrupted at any point never
        // leaves two rows or none for the id.
        ASSERT_EQ(rows, 2); // the header and exactly one row for the id
        // The stored path is one of the v folders, from the old save or the new one.
        EXPECT_EQ(grid.cell(2, 1).rfind(folder + "/v", 0), 0u);
    }
}

// Damaged catalogues: each gives a tree of known size (maybe empty), and building always ends.
TEST(HostileCatalogues, GiveEmptyOrBoundedTrees) {
    struct Case {
        const char* name;
        std::string sql; // empty: the file is not a database at all
        int items;
    };
    // One top category 1, followed by 50 rows that reuse id 1 with parent '1'.
    std::string selfParents = "create table dongli_cate (sublibid, sublibname, upsublibid text);"
                              "create table dongli (id, title, code, ClassID, code2);"
                              "insert into dongli_cate values (1, 'a', '');";
    for (int i = 0; i < 50; ++i)
        selfParents += "insert into dongli_cate values (1, 'again', '1');";
    // The expected counts: 1 for a single top category with NULL values, whose atlas has no
    // ClassID; 51 for 'a' plus its 50 copies; and 4 for 'a', its atlas X-1, 'b' under it and 'c',
    // which adds nothing below although its id is 1 again.
    const std::vector<Case> cases = {
        {"not a database", "", 0},
        {"no tables", "create table other (x);", 0},
        {"no parent column",
         "create table dongli_cate (sublibid, sublibname); create table dongli (id, title, code, "
         "ClassID, code2); insert into dongli_cate values (1, 'a');",
         0},
        {"nulls everywhere",
         "create table dongli_cate (sublibid, sublibname, upsublibid); create table dongli (id, "
         "title, code, ClassID, code2); insert into dongli_cate values (NULL, NULL, ''); insert "
         "into dongli values (NULL, NULL, NULL, NULL, NULL);",
         1},
        {"own ancestor", selfParents, 51},
        {"each other's parents",
         "create table dongli_cate (sublibid, sublibname, upsublibid text); create table dongli "
         "(id, "
         "title, code, ClassID, code2); insert into dongli_cate values (1, 'a', ''); insert into "
         "dongli_cate values (2, 'b', '1'); insert into dongli_cate values (1, 'c', '2'); insert "
         "into dongli values (5, 't', 'X-1', 1, 'a');",
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        if (c.sql.empty())
            std::ofstream(folder + "/dongli.dll") << std::string(5000, 'x');
        else
            ASSERT_TRUE(fixtures::writeCatalogue(folder + "/dongli.dll", key, c.sql));
        // Traces are dropped, because these cases fail on purpose.
        util::setTraceSink([](std::string_view) {});
        catalogue::CatalogueStore store;
        catalogue::AtlasLocation location;
        ui::TreeAdapter adapter;
        catalogue::addCatalogueColumns(adapter);
        // Here the catalogue and the workbook are opened in a single call, and the folder holds no
        // workbook.
        catalogue::openCatalogueAndWorkbook(store, location, &power, folder, key);
        const auto model = catalogue::buildCatalogueTree(store, location, &adapter);
        EXPECT_EQ(adapter.itemCount(), c.items);
        EXPECT_EQ(model.entries().size(), static_cast<size_t>(c.items));
        util::setTraceSink(nullptr);
    }
}
