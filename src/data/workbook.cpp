/*
 * Turns cell values into display text and keeps the sheets of an opened workbook.
 * openExcelWorkbook hands the path to readWorkbookIsolated, records its failure flags and message,
 * and on success keeps the whole snapshot; readSheet then only searches that snapshot by name, so
 * later reads never touch the file. lastError_ is set or cleared by each open and each readSheet.
 */
#include "data/workbook.h"

#include "data/workbook_file.h"

#include <cmath>
#include <cstdio>

namespace data {

// ---- values ----

std::string numberText(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // Whole values below 1e15 print without a fraction: 42.0 gives "42", -3.0 gives "-3"; larger
    // whole values fall through to the %G form.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        return buffer;
    }
    char buffer[40];
    // Fifteen significant digits in %G form: 0.1 gives "0.1", 1e20 gives "1E+20"; only the part
    // before the E is trimmed.
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    std::string text = buffer;
    // Drop trailing zeros of the fraction: 12.5000 -> 12.5.
    const auto exponent = text.find('E');
    std::string mantissa = text.substr(0, exponent);
    if (mantissa.find('.') != std::string::npos) {
        mantissa.erase(mantissa.find_last_not_of('0') + 1);
        if (mantissa.back() == '.')
            mantissa.pop_back();
    }
    return mantissa + (exponent == std::string::npos ? "" : text.substr(exponent));
}

std::string cellText(const CellValue& cell) {
    if (const auto* text = std::get_if<std::string>(&cell.value))
        return *text;
    if (const auto* whole = std::get_if<long long>(&cell.value))
        return std::to_string(*whole);
    if (const auto* number = std::get_if<double>(&cell.value))
        return numberText(*number);
    return {};
}

// ---- WorkbookConnection ----

// The file is parsed by the reader process; this process only takes its sheets.
struct WorkbookConnection::Sheets {
    WorkbookSnapshot sheets;
};

WorkbookConnection::WorkbookConnection() = default;
WorkbookConnection::~WorkbookConnection() = default;

bool WorkbookConnection::openExcelWorkbook(const std::string& path) {
    // Closed first, so a failed open leaves no earlier workbook behind.
    close();
    WorkbookReadError error;
    auto snapshot = readWorkbookIsolated(path, error);
    // Both flags are set on every open, so they describe only the latest attempt.
    readerUnavailable_ = error.readerUnavailable;
    readerCrashed_ = error.readerCrashed;
    if (!snapshot) {
        lastError_ = error.text;
        return false;
    }
    sheets_ = std::make_unique<Sheets>(Sheets{std::move(*snapshot)});
    lastError_.clear();
    return true;
}

bool WorkbookConnection::isOpen() const {
    return sheets_ != nullptr;
}

bool WorkbookConnection::close() {
    sheets_.reset();
    return true;
}

std::optional<std::vector<std::vector<CellValue>>>
WorkbookConnection::readSheet(const std::string& sheetName) {
    if (!sheets_) {
        lastError_ = "工作簿未打开";
        return std::nullopt;
    }
    // With two sheets of one name the first wins; its rows are returned as a copy.
    for (const auto& sheet : sheets_->sheets)
        if (sheet.name == sheetName) {
            lastError_.clear();
            return sheet.rows;
        }
    lastError_ = "找不到工作表：" + sheetName;
    return std::nullopt;
}

} // namespace data
