/*
 * Tests the workbook reader. WorkbookConnection opens a .xls file through a separate reader
 * program and reads sheets by name, keeping an error text and whether the reader crashed.
 * numberText formats numbers as a workbook reader shows them. A scripted reader that kills itself
 * checks that a crash is reported as one.
 */
#include "data/workbook.h"
#include "data/workbook_file.h"
#include "fixtures/fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

TEST(Workbook, NotAWorkbookOrNoSheet1) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    std::ofstream(folder + "/text.xls") << "id,文件夹,文件名\n1,a,b\n";
    std::ofstream(folder + "/zip.xls") << "PK\x03\x04 an xlsx renamed to xls";
    data::WorkbookConnection connection;
    EXPECT_FALSE(connection.isOpen());
    // Plain text, a zip file and a missing file all fail, leave the connection closed and set an
    // error text.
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
    // An open workbook that has no sheet of that name gives nullopt and names the missing sheet.
    EXPECT_EQ(connection.readSheet("Sheet1"), std::nullopt);
    EXPECT_EQ(connection.lastErrorText(), "找不到工作表：Sheet1");
    const auto other = connection.readSheet("工作表1");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->size(), 2u);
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

// Why a workbook could not be read reaches the log: the reader's own words, or how it ended.
TEST(Workbook, TheReasonAWorkbookIsNotReadIsKept) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    std::ofstream(folder + "/text.xls") << "id,文件夹,文件名\n1,a,b\n";
    data::WorkbookConnection connection;
    EXPECT_FALSE(connection.openExcelWorkbook(folder + "/text.xls"));
    const std::string said = connection.lastErrorText();
    // The error names the file, followed by the reader's reason.
    EXPECT_NE(said.find(folder + "/text.xls（"), std::string::npos) << said;
    EXPECT_EQ(said.find("退出码"), std::string::npos) << said; // FreeXL's words, not a number
    EXPECT_FALSE(connection.readerCrashed());

    const std::string crashing = folder + "/crashing-reader";
    // The script sends SIGSEGV to its own process, a reader that crashes.
    std::ofstream(crashing) << "#!/bin/sh\nkill -SEGV $$\n";
    std::filesystem::permissions(crashing, std::filesystem::perms::owner_all);
    const std::string reader = data::workbookReaderPath();
    data::setWorkbookReaderPath(crashing);
    EXPECT_FALSE(connection.openExcelWorkbook(folder + "/text.xls"));
    // The real reader path is restored before the checks, so a failed check cannot leave the
    // crashing script in place.
    data::setWorkbookReaderPath(reader);
    EXPECT_TRUE(connection.readerCrashed()); // what the fuzz target counts as a finding
    // The text gives the signal number, 11 for SIGSEGV.
    EXPECT_NE(connection.lastErrorText().find("读取程序崩溃，信号11"), std::string::npos)
        << connection.lastErrorText();
}
