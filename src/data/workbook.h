#pragma once
// Reading an Excel 97-2003 workbook: a connection to the file, and a cursor over one sheet's rows
// taken as a snapshot when it opens.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

    // The sheet's rows, first row included; nothing when the workbook is closed or has no sheet
    // of that name.
    std::optional<std::vector<std::vector<CellValue>>> readSheet(const std::string& sheetName);

private:
    struct Sheets;
    std::unique_ptr<Sheets> sheets_; // the workbook's sheets, read when it was opened
    std::string lastError_;
    bool readerUnavailable_ = false;
};

class SheetCursor {
public:
    SheetCursor() = default;

    // `source` is a table such as "[Sheet1$]" (read as "SELECT * FROM " + source), or with
    // `sourceIsCommand` a command of that form. The cursor stands on the first row afterwards.
    bool open(const std::string& source, WorkbookConnection& connection, bool sourceIsCommand);
    bool isOpen() const { return open_; }
    void close();

    // Moves to the first row at or after the current one (at or before, backward) whose column
    // equals the value of a criterion "column=value". A value is a number, or text in single
    // quotes; a number matches number cells of that value and text cells of that text. No match
    // leaves the cursor past the end and is no failure; a malformed criterion or an unknown
    // column is.
    bool find(const std::string& criterion, bool backward = false);
    // The current row's cell of the named column (any letter case) as text; empty text when it
    // cannot be read, with the reason in lastErrorText.
    std::string fieldText(const std::string& column);
    bool moveFirst();
    // Prepares searching a column now rather than at the first find on it.
    void prepareSearch(const std::string& column);
    std::string lastErrorText() const { return lastError_; }

private:
    int columnIndex(const std::string& name) const;
    struct ColumnIndex;
    const ColumnIndex& indexOf(int column);

    bool open_ = false;
    std::vector<std::string> columns_;
    std::vector<std::string> lowerColumns_;
    std::vector<std::vector<CellValue>> rows_; // data rows, the header row excluded
    long long row_ = 0;                        // -1 before the first, rows_.size() past the last
    std::string lastError_;
    // Per column, built on the first find on it: the rows sorted by value.
    std::unordered_map<int, std::shared_ptr<const ColumnIndex>> indexes_;
};

// The text form of a number as a workbook reader shows it: 12, 12.5, 1E+20.
std::string numberText(double value);

struct Criterion {
    std::string column;
    std::string text;             // the value as written, quotes removed
    std::optional<double> number; // the value when it is a number
};
std::optional<Criterion> parseCriterion(const std::string& criterion);

} // namespace data
