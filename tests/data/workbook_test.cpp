#include "data/workbook.h"
#include "fixtures/fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace {

struct LocationSheet : ::testing::Test {
    void SetUp() override {
        path = dir.path().toStdString() + "/动力.xls";
        ASSERT_TRUE(fixtures::writeSheet1(path, R"([
            ["ID", "图集所在文件夹", "文件名", "备注"],
            [5, "D:/图集/上", "a.pdf", 12.5],
            ["7", "/srv/atlases", "b.pdf", null],
            [5, "D:/图集/下", "dup.pdf", 3],
            [8, null, "c.pdf", 1e20],
            [9.5, "/x", "d.pdf", "O'Brien"]
        ])"));
        ASSERT_TRUE(connection.openExcelWorkbook(path));
        ASSERT_TRUE(cursor.open("[Sheet1$]", connection, false));
    }
    QTemporaryDir dir;
    std::string path;
    data::WorkbookConnection connection;
    data::SheetCursor cursor;
};

} // namespace

TEST_F(LocationSheet, FindsTheFirstMatchingRowAtOrAfterTheCurrentOne) {
    struct Case {
        const char* criterion;
        const char* file; // "" when no row matches
    };
    for (const Case& c : {Case{"id=5", "a.pdf"}, Case{"id=7", "b.pdf"}, Case{"iD = 7", "b.pdf"},
                          Case{"id=5.0", "a.pdf"}, Case{"id=9.5", "d.pdf"}, Case{"id='7'", "b.pdf"},
                          Case{"[id]=8", "c.pdf"}, Case{"id=6", ""},
                          Case{"备注='O''Brien'", "d.pdf"}, Case{"备注=12.5", "a.pdf"}}) {
        SCOPED_TRACE(c.criterion);
        ASSERT_TRUE(cursor.moveFirst());
        ASSERT_TRUE(cursor.find(c.criterion));
        EXPECT_EQ(cursor.fieldText("文件名"), c.file);
    }
}

TEST_F(LocationSheet, SearchContinuesFromTheCurrentRow) {
    ASSERT_TRUE(cursor.find("id=5"));
    EXPECT_EQ(cursor.fieldText("图集所在文件夹"), "D:/图集/上");
    ASSERT_TRUE(cursor.find("id=5")); // the current row itself matches
    EXPECT_EQ(cursor.fieldText("图集所在文件夹"), "D:/图集/上");
    ASSERT_TRUE(cursor.find("id=8"));
    ASSERT_TRUE(cursor.find("id=5")); // nothing at or after row 4
    EXPECT_EQ(cursor.fieldText("文件名"), "");
    EXPECT_FALSE(cursor.lastErrorText().empty());
    ASSERT_TRUE(cursor.find("id=5", true)); // backward from past the end
    EXPECT_EQ(cursor.fieldText("文件名"), "dup.pdf");
    ASSERT_TRUE(cursor.moveFirst());
    ASSERT_TRUE(cursor.find("id=5"));
    EXPECT_EQ(cursor.fieldText("文件名"), "a.pdf");
}

TEST_F(LocationSheet, CellsReadAsText) {
    ASSERT_TRUE(cursor.find("id=5"));
    EXPECT_EQ(cursor.fieldText("备注"), "12.5");
    EXPECT_EQ(cursor.fieldText("id"), "5");
    ASSERT_TRUE(cursor.find("id=8"));
    EXPECT_EQ(cursor.fieldText("图集所在文件夹"), ""); // an empty cell
    EXPECT_EQ(cursor.lastErrorText(), "");
    EXPECT_EQ(cursor.fieldText("备注"), "1E+20");
}

TEST_F(LocationSheet, OwnMessagesAndFailures) {
    EXPECT_EQ(cursor.fieldText(""), "");
    EXPECT_EQ(cursor.lastErrorText(), "字段名为空");
    EXPECT_EQ(cursor.fieldText("没有这一列"), "");
    EXPECT_EQ(cursor.lastErrorText(), "找不到字段");
    for (const char* malformed : {"id=", "id", "=5", "id=abc", "id='open", "id='a'b'"}) {
        SCOPED_TRACE(malformed);
        EXPECT_FALSE(cursor.find(malformed));
    }
    EXPECT_FALSE(cursor.find("nosuchcolumn=5"));
}

TEST(Workbook, NotAWorkbookOrNoSheet1) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    std::ofstream(folder + "/text.xls") << "id,文件夹,文件名\n1,a,b\n";
    std::ofstream(folder + "/zip.xls") << "PK\x03\x04 an xlsx renamed to xls";
    data::WorkbookConnection connection;
    EXPECT_FALSE(connection.isOpen());
    for (const char* name : {"/text.xls", "/zip.xls", "/missing.xls"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(connection.openExcelWorkbook(folder + name));
        EXPECT_FALSE(connection.isOpen());
        EXPECT_FALSE(connection.lastErrorText().empty());
    }

    ASSERT_TRUE(fixtures::writeWorkbook(
        folder + "/other.xls", R"({"sheets": [{"name": "工作表1", "rows": [["id"], [1]]}]})"));
    ASSERT_TRUE(connection.openExcelWorkbook(folder + "/other.xls"));
    EXPECT_TRUE(connection.isOpen());
    data::SheetCursor cursor;
    EXPECT_FALSE(cursor.open("[Sheet1$]", connection, false));
    EXPECT_FALSE(cursor.isOpen());
    EXPECT_FALSE(cursor.find("id=1"));
    EXPECT_EQ(cursor.fieldText("id"), "");
    EXPECT_EQ(cursor.lastErrorText(), "找不到记录");
}

TEST(Workbook, EmptySheet1HasNoRows) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/empty.xls";
    ASSERT_TRUE(fixtures::writeSheet1(path, "[]"));
    data::WorkbookConnection connection;
    ASSERT_TRUE(connection.openExcelWorkbook(path));
    data::SheetCursor cursor;
    ASSERT_TRUE(cursor.open("[Sheet1$]", connection, false));
    EXPECT_FALSE(cursor.find("id=1")); // the sheet has no "id" column
}

TEST(NumberText, AsAWorkbookReaderShowsThem) {
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c : {Case{12, "12"}, Case{-3, "-3"}, Case{12.5, "12.5"}, Case{0.1, "0.1"},
                          Case{1e20, "1E+20"}, Case{1.0 / 3, "0.333333333333333"}}) {
        EXPECT_EQ(data::numberText(c.value), c.text);
    }
}

TEST(Workbook, SheetWithoutHeaderRowFindsNoIdColumn) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/noheader.xls";
    ASSERT_TRUE(fixtures::writeSheet1(path, R"([[5, "/a", "b.pdf"], [6, "/a", "c.pdf"]])"));
    data::WorkbookConnection connection;
    ASSERT_TRUE(connection.openExcelWorkbook(path));
    data::SheetCursor cursor;
    ASSERT_TRUE(cursor.open("[Sheet1$]", connection, false));
    EXPECT_FALSE(cursor.find("id=6"));
    EXPECT_EQ(cursor.fieldText("文件名"), "");
}

TEST(Workbook, AFullSheetOf65536RowsIsSearchedToTheEnd) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/full.xls";
    std::string rows = R"([["id", "图集所在文件夹", "文件名"])";
    for (int i = 1; i < 65536; ++i)
        rows += ",[" + std::to_string(i) + R"(,"/f",")" + std::to_string(i) + R"(.pdf"])";
    ASSERT_TRUE(fixtures::writeSheet1(path, rows + "]"));
    data::WorkbookConnection connection;
    ASSERT_TRUE(connection.openExcelWorkbook(path));
    data::SheetCursor cursor;
    ASSERT_TRUE(cursor.open("[Sheet1$]", connection, false));
    ASSERT_TRUE(cursor.find("id=65535"));
    EXPECT_EQ(cursor.fieldText("文件名"), "65535.pdf");
    ASSERT_TRUE(cursor.moveFirst());
    ASSERT_TRUE(cursor.find("id=65536"));
    EXPECT_EQ(cursor.fieldText("文件名"), "");
}
