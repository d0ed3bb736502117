/*
 * Tests how LocationTable finds rows of the location sheet by atlas id. tableOf writes rows to a
 * real workbook, reads Sheet1 back through WorkbookConnection and builds the table, returning an
 * empty table if any step fails. The cases cover ids written as numbers or text, duplicate ids, a
 * missing id column, and a sheet filled to 65536 rows.
 */
#include "catalogue/location_table.h"
#include "data/workbook.h"
#include "fixtures/fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The sheet as written to a real workbook and read back through the reader process.
catalogue::LocationTable tableOf(const std::string& rows) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/动力.xls";
    EXPECT_TRUE(fixtures::writeSheet1(path, rows));
    data::WorkbookConnection connection;
    EXPECT_TRUE(connection.openExcelWorkbook(path));
    const auto sheet = connection.readSheet("Sheet1");
    EXPECT_TRUE(sheet);
    // An unreadable sheet gives an empty table, so the lookups below fail and do not crash.
    return sheet ? catalogue::LocationTable::fromRows(*sheet) : catalogue::LocationTable();
}

} // namespace

TEST(LocationTable, FindsTheFirstRowOfAnIdWrittenAsNumberOrText) {
    // The header "iD" is in mixed case. Id 5 appears twice, 8 has a null folder, and the fourth
    // column holds values that are not ids.
    const auto table = tableOf(R"([
        ["iD", "图集所在文件夹", "文件名", "备注"],
        [5, "D:/图集/上", "a.pdf", 12.5],
        ["7", "/srv/atlases", "b.pdf", null],
        [5, "D:/图集/下", "dup.pdf", 3],
        [8, null, "c.pdf", 1e20],
        [9.5, "/x", "d.pdf", "O'Brien"]
    ])");
    struct Case {
        const char* id;
        const char* folder; // nullptr: no row
        const char* file;
    };
    // "5.0" finds the row written as 5. The null folder reads as "". "12.5" is only in the fourth
    // column, so nothing is found for it.
    for (const Case& c : {Case{"5", "D:/图集/上", "a.pdf"}, Case{"5.0", "D:/图集/上", "a.pdf"},
                          Case{"7", "/srv/atlases", "b.pdf"}, Case{"8", "", "c.pdf"},
                          Case{"9.5", "/x", "d.pdf"}, Case{"6", nullptr, nullptr},
                          Case{"", nullptr, nullptr}, Case{"12.5", nullptr, nullptr}}) {
        SCOPED_TRACE(c.id);
        const auto* row = table.find(c.id);
        if (!c.folder) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->folder, c.folder);
        EXPECT_EQ(row->file, c.file);
    }
}

TEST(LocationTable, WithoutAnIdColumnNothingIsFound) {
    // An empty sheet, a sheet whose first row is data, and a sheet whose header names no id column
    // all give an empty table.
    for (const char* rows : {"[]", R"([[5, "/a", "b.pdf"], [6, "/a", "c.pdf"]])",
                             R"([["编号", "图集所在文件夹", "文件名"], [6, "/a", "c.pdf"]])"}) {
        SCOPED_TRACE(rows);
        const auto table = tableOf(rows);
        EXPECT_EQ(table.size(), 0u);
        EXPECT_EQ(table.find("6"), nullptr);
    }
}

TEST(LocationTable, AFullSheetOf65536RowsIsReadToTheEnd) {
    std::string rows = R"([["id", "图集所在文件夹", "文件名"])";
    // The header plus ids 1 to 65535 make 65536 rows, the most rows an .xls sheet holds.
    for (int i = 1; i < 65536; ++i)
        rows += ",[" + std::to_string(i) + R"(,"/f",")" + std::to_string(i) + R"(.pdf"])";
    const auto table = tableOf(rows + "]");
    ASSERT_NE(table.find("65535"), nullptr);
    EXPECT_EQ(table.find("65535")->file, "65535.pdf");
    EXPECT_EQ(table.find("65536"), nullptr);
}
