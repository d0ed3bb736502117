/*
 * Tests the SQLite wrapper. SqliteDatabase opens keyed, encrypted files and reports errors.
 * SqliteQuery, once attached to an open database, fills a TextGrid whose first row holds the
 * column names and whose cells are numbered from 1. The TempFolder fixture gives each test a
 * temporary folder for its files.
 */
#include "data/sqlite_database.h"
#include "data/sqlite_query.h"
#include "fixtures/fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace {
const std::string key = "Fv3-Atlas#2026qZ";

struct TempFolder : ::testing::Test {
    std::string file(const std::string& name) const {
        return dir.path().toStdString() + "/" + name;
    }
    QTemporaryDir dir;
};
} // namespace

using SqliteDatabaseTest = TempFolder;

// openKeyed takes the path by reference and writes back the name it actually opened.
TEST_F(SqliteDatabaseTest, EmptyPathOpensInMemoryAndNamesIt) {
    data::SqliteDatabase db;
    std::string path;
    EXPECT_TRUE(db.openKeyed(path, false, key));
    EXPECT_EQ(path, ":memory:");
    EXPECT_TRUE(db.execute("create table t(a)"));
    EXPECT_EQ(db.lastErrorText(), "");
}

TEST_F(SqliteDatabaseTest, OpeningFailsForMissingFilesWrongKeysAndNonDatabases) {
    ASSERT_TRUE(fixtures::writeCatalogue(file("图集.db"), key,
                                         "create table t(a); insert into t values(1)"));
    std::ofstream(file("text.db")) << "this is no database, only some text that is long enough";

    struct Case {
        std::string path, password;
        bool opens;
    };
    // Only the right key opens the file. A wrong key, a missing file, a text file and an empty
    // password each fail and leave an error text.
    for (const Case& c :
         {Case{file("图集.db"), key, true}, Case{file("图集.db"), "0123456789abcdef", false},
          Case{file("missing.db"), key, false}, Case{file("text.db"), key, false},
          Case{file("图集.db"), "", false}}) {
        SCOPED_TRACE(c.path + " / " + c.password);
        data::SqliteDatabase db;
        std::string path = c.path;
        EXPECT_EQ(db.openKeyed(path, false, c.password), c.opens);
        if (!c.opens) {
            EXPECT_FALSE(db.lastErrorText().empty());
        }
    }
    // Opening without create must not make the missing file.
    EXPECT_FALSE(std::filesystem::exists(file("missing.db")));
}

TEST_F(SqliteDatabaseTest, CreateOnAnExistingFileOpensItAsItIs) {
    ASSERT_TRUE(
        fixtures::writeCatalogue(file("c.db"), key, "create table t(a); insert into t values(7)"));
    data::SqliteDatabase db;
    std::string path = file("c.db");
    // With create set, an existing database is opened with its rows as they are.
    ASSERT_TRUE(db.openKeyed(path, true, key));
    EXPECT_TRUE(db.recordExists("t", "a=7"));
    EXPECT_FALSE(db.recordExists("t", "a=8"));
    // A missing table and a malformed condition both answer false.
    EXPECT_FALSE(db.recordExists("no_such_table", "a=7"));
    EXPECT_FALSE(db.recordExists("t", "a="));
}

TEST_F(SqliteDatabaseTest, FileIsEncryptedOnDisk) {
    ASSERT_TRUE(fixtures::writeCatalogue(
        file("c.db"), key,
        "create table secret_table(a); insert into secret_table values('平法制图')"));
    std::ifstream in(file("c.db"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Neither a table name nor the SQLite header text appears in the raw bytes.
    EXPECT_EQ(bytes.find("secret_table"), std::string::npos);
    EXPECT_EQ(bytes.find("SQLite format 3"), std::string::npos);
}

struct SqliteQueryTest : TempFolder {
    void SetUp() override {
        std::string path = file("q.db");
        ASSERT_TRUE(fixtures::writeCatalogue(path, key,
                                             "create table a(id, title, code);"
                                             "insert into a values(1, '平法', '16G101-1');"
                                             "insert into a values(2, NULL, '16G101-2');"));
        // The test's own connection opens the file that the fixture wrote, and the query is
        // attached to it.
        ASSERT_TRUE(db.openKeyed(path, false, key));
        ASSERT_TRUE(query.attach(db));
    }
    data::SqliteDatabase db;
    data::SqliteQuery query;
    data::TextGrid grid;
    int rows = -1, columns = -1;
};

TEST_F(SqliteQueryTest, OneRowGivesHeaderAndValues) {
    ASSERT_TRUE(query.queryToGrid("select id,title,code from a where id=1", grid, rows, columns));
    // rows counts the header row, so one matching row gives 2. With 3 columns the grid has 6
    // cells.
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(grid.cell(1, 1), "id");
    EXPECT_EQ(grid.cell(1, 3), "code");
    EXPECT_EQ(grid.cell(2, 2), "平法");
    EXPECT_EQ(grid.cellCount(), 6u);
}

TEST_F(SqliteQueryTest, NullReadsAsEmptyText) {
    ASSERT_TRUE(query.queryToGrid("select title from a where id=2", grid, rows, columns));
    EXPECT_EQ(grid.cell(2, 1), "");
}

TEST_F(SqliteQueryTest, NoMatchAndFailureBothEmptyTheGrid) {
    ASSERT_TRUE(query.queryToGrid("select * from a", grid, rows, columns));
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(query.queryToGrid("select * from a where id=99", grid, rows, columns));
    EXPECT_TRUE(grid.empty());
    // No match gives an empty grid with zero rows and zero columns, not a header alone.
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(columns, 0);

    ASSERT_TRUE(query.queryToGrid("select * from a", grid, rows, columns));
    // The grid was filled just before, so this checks that a failed query also clears it.
    EXPECT_FALSE(query.queryToGrid("select * from missing_table", grid, rows, columns));
    EXPECT_TRUE(grid.empty());
    EXPECT_EQ(rows + columns, 0);
    EXPECT_NE(db.lastErrorText().find("missing_table"), std::string::npos);
}

TEST(SqliteQueryUnattached, AttachWithoutConnectionFailsAndQueriesFail) {
    data::SqliteDatabase never;
    data::SqliteQuery query;
    // A database that was never opened cannot be attached, and queries through the query then
    // fail.
    EXPECT_FALSE(query.attach(never));
    data::TextGrid grid;
    int rows = 0, columns = 0;
    EXPECT_FALSE(query.queryToGrid("select 1", grid, rows, columns));
}
