#pragma once
// Reading an Excel 97-2003 workbook: a connection to the file, whose sheets are read once, in a
// reader process of their own, when it opens.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace data {

struct CellValue {
    // Empty cell, whole number, other number, or text (dates come as text).
    std::variant<std::monostate, long long, double, std::string> value;
};

class WorkbookConnection {
public:
    WorkbookConnection();
    ~WorkbookConnection();
    WorkbookConnection(const WorkbookConnection&) = delete;
    WorkbookConnection& operator=(const WorkbookConnection&) = delete;

    bool openExcelWorkbook(const std::string& path);
    bool isOpen() const;
    bool close();
    std::string lastErrorText() const { return lastError_; }
    // Whether the last open failed because the reader program could not be started.
    bool readerUnavailable() const { return readerUnavailable_; }
    // Whether the last open failed because the reader program crashed on the file.
    bool readerCrashed() const { return readerCrashed_; }

    // The sheet's rows, first row included; nothing when the workbook is closed or has no sheet
    // of that name.
    std::optional<std::vector<std::vector<CellValue>>> readSheet(const std::string& sheetName);

private:
    struct Sheets;
    std::unique_ptr<Sheets> sheets_; // the workbook's sheets, read when it was opened
    std::string lastError_;
    bool readerUnavailable_ = false;
    bool readerCrashed_ = false;
};

// The text form of a number as a workbook reader shows it: 12, 12.5, 1E+20.
std::string numberText(double value);

// A cell as text: a number as a workbook reader shows it, an empty cell as empty text.
std::string cellText(const CellValue& cell);

} // namespace data
