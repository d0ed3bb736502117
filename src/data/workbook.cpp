#include "data/workbook.h"

#include "data/workbook_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace data {

// ---- values and criteria ----

std::string numberText(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        return buffer;
    }
    char buffer[40];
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

namespace {

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lowerAscii(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<double> parseNumber(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (*begin == '+')
        ++begin;
    double value = 0;
    const auto [ptr, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<Criterion> parseCriterion(const std::string& criterion) {
    const auto equals = criterion.find('=');
    if (equals == std::string::npos)
        return std::nullopt;
    Criterion result;
    result.column = trim(criterion.substr(0, equals));
    if (result.column.size() >= 2 && result.column.front() == '[' && result.column.back() == ']')
        result.column = result.column.substr(1, result.column.size() - 2);
    const std::string value = trim(criterion.substr(equals + 1));
    if (result.column.empty() || value.empty())
        return std::nullopt;
    if (value.front() == '\'') {
        // Quoted text; a doubled quote stands for one quote.
        if (value.size() < 2 || value.back() != '\'')
            return std::nullopt;
        const std::string inner = value.substr(1, value.size() - 2);
        for (size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] != '\'')
                result.text += inner[i];
            else if (i + 1 < inner.size() && inner[i + 1] == '\'')
                result.text += inner[i++];
            else
                return std::nullopt;
        }
        result.number = parseNumber(result.text);
        return result;
    }
    result.number = parseNumber(value);
    if (!result.number)
        return std::nullopt; // neither a number nor quoted text
    result.text = value;
    return result;
}

// ---- WorkbookConnection ----

// The file is parsed by the reader process; this process only takes its sheets.
struct WorkbookConnection::Sheets {
    WorkbookSnapshot sheets;
};

WorkbookConnection::WorkbookConnection() = default;
WorkbookConnection::~WorkbookConnection() = default;

bool WorkbookConnection::openExcelWorkbook(const std::string& path) {
    close();
    WorkbookReadError error;
    auto snapshot = readWorkbookIsolated(path, error);
    readerUnavailable_ = error.readerUnavailable;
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
    for (const auto& sheet : sheets_->sheets)
        if (sheet.name == sheetName) {
            lastError_.clear();
            return sheet.rows;
        }
    lastError_ = "找不到工作表：" + sheetName;
    return std::nullopt;
}

// ---- SheetCursor ----

bool SheetCursor::open(const std::string& source, WorkbookConnection& connection,
                       bool sourceIsCommand) {
    close();
    const std::string command = sourceIsCommand ? source : "SELECT * FROM " + source;
    // The one command form the reader understands: SELECT * FROM [Sheet$].
    static const std::string prefix = "select * from [";
    if (lowerAscii(command.substr(0, prefix.size())) != prefix ||
        command.size() < prefix.size() + 2 || command.substr(command.size() - 2) != "$]")
        return false;
    const std::string sheet = command.substr(prefix.size(), command.size() - prefix.size() - 2);
    auto rows = connection.readSheet(sheet);
    if (!rows)
        return false;
    if (!rows->empty()) {
        for (const auto& header : rows->front()) {
            if (const auto* text = std::get_if<std::string>(&header.value))
                columns_.push_back(*text);
            else if (const auto* whole = std::get_if<long long>(&header.value))
                columns_.push_back(std::to_string(*whole));
            else if (const auto* number = std::get_if<double>(&header.value))
                columns_.push_back(numberText(*number));
            else
                columns_.emplace_back();
        }
        rows_.assign(std::make_move_iterator(rows->begin() + 1),
                     std::make_move_iterator(rows->end()));
        for (const auto& name : columns_)
            lowerColumns_.push_back(lowerAscii(name));
    }
    open_ = true;
    row_ = 0;
    return true;
}

void SheetCursor::close() {
    open_ = false;
    columns_.clear();
    lowerColumns_.clear();
    rows_.clear();
    indexes_.clear();
    row_ = 0;
}

int SheetCursor::columnIndex(const std::string& name) const {
    auto sameIgnoringCase = [](std::string_view lower, std::string_view other) {
        if (lower.size() != other.size())
            return false;
        for (size_t i = 0; i < lower.size(); ++i)
            if (static_cast<unsigned char>(lower[i]) !=
                std::tolower(static_cast<unsigned char>(other[i])))
                return false;
        return true;
    };
    for (size_t i = 0; i < lowerColumns_.size(); ++i)
        if (sameIgnoringCase(lowerColumns_[i], name))
            return static_cast<int>(i);
    return -1;
}

// A column's cells sorted by (value, row): number cells by number, text cells by text.
// One sorted array each instead of a map of lists keeps building it cheap for large sheets.
struct SheetCursor::ColumnIndex {
    std::vector<std::pair<double, long long>> numbers;
    std::vector<std::pair<std::string_view, long long>> texts; // views into the snapshot

    template <typename Key>
    static std::optional<long long> nextRow(const std::vector<std::pair<Key, long long>>& list,
                                            const Key& key, long long from, bool backward) {
        if (backward) {
            auto it =
                std::upper_bound(list.begin(), list.end(), std::pair<Key, long long>(key, from));
            if (it == list.begin() || std::prev(it)->first != key)
                return std::nullopt;
            return std::prev(it)->second;
        }
        auto it = std::lower_bound(list.begin(), list.end(), std::pair<Key, long long>(key, from));
        if (it == list.end() || it->first != key)
            return std::nullopt;
        return it->second;
    }
};

const SheetCursor::ColumnIndex& SheetCursor::indexOf(int column) {
    auto& slot = indexes_[column];
    if (!slot) {
        auto index = std::make_shared<ColumnIndex>();
        for (size_t r = 0; r < rows_.size(); ++r) {
            if (static_cast<size_t>(column) >= rows_[r].size())
                continue;
            const auto& value = rows_[r][static_cast<size_t>(column)].value;
            const auto row = static_cast<long long>(r);
            if (const auto* whole = std::get_if<long long>(&value))
                index->numbers.emplace_back(static_cast<double>(*whole), row);
            else if (const auto* number = std::get_if<double>(&value);
                     number && !std::isnan(*number))
                index->numbers.emplace_back(*number, row);
            else if (const auto* text = std::get_if<std::string>(&value))
                index->texts.emplace_back(*text, row);
        }
        std::sort(index->numbers.begin(), index->numbers.end());
        std::sort(index->texts.begin(), index->texts.end());
        slot = std::move(index);
    }
    return *slot;
}

bool SheetCursor::find(const std::string& criterion, bool backward) {
    if (!open_) {
        lastError_ = "记录集未打开";
        return false;
    }
    const auto parsed = parseCriterion(criterion);
    if (!parsed) {
        lastError_ = "查找条件格式错误：" + criterion;
        return false;
    }
    const int column = columnIndex(parsed->column);
    if (column < 0) {
        lastError_ = "找不到字段";
        return false;
    }
    const ColumnIndex& index = indexOf(column);
    const long long count = static_cast<long long>(rows_.size());
    const long long from = backward ? std::min(row_, count - 1) : std::max(row_, 0LL);
    long long best = backward ? -1 : count;
    auto consider = [&](std::optional<long long> row) {
        if (row)
            best = backward ? std::max(best, *row) : std::min(best, *row);
    };
    // A text cell matches the value as written; a number cell matches the same number.
    consider(ColumnIndex::nextRow(index.texts, std::string_view(parsed->text), from, backward));
    if (parsed->number)
        consider(ColumnIndex::nextRow(index.numbers, *parsed->number, from, backward));
    row_ = best;
    lastError_.clear();
    return true;
}

std::string SheetCursor::fieldText(const std::string& column) {
    if (column.empty()) {
        lastError_ = "字段名为空";
        return {};
    }
    if (!open_) {
        lastError_ = "找不到记录";
        return {};
    }
    const int index = columnIndex(column);
    if (index < 0) {
        lastError_ = "找不到字段";
        return {};
    }
    if (row_ < 0 || row_ >= static_cast<long long>(rows_.size())) {
        lastError_ = "当前记录不存在：已在第一条记录之前或最后一条记录之后";
        return {};
    }
    lastError_.clear();
    const auto& row = rows_[static_cast<size_t>(row_)];
    if (static_cast<size_t>(index) >= row.size())
        return {};
    const auto& cell = row[static_cast<size_t>(index)].value;
    if (const auto* text = std::get_if<std::string>(&cell))
        return *text;
    if (const auto* whole = std::get_if<long long>(&cell))
        return std::to_string(*whole);
    if (const auto* number = std::get_if<double>(&cell))
        return numberText(*number);
    return {};
}

void SheetCursor::prepareSearch(const std::string& column) {
    if (const int index = columnIndex(column); open_ && index >= 0)
        indexOf(index);
}

bool SheetCursor::moveFirst() {
    if (!open_) {
        lastError_ = "记录集未打开";
        return false;
    }
    row_ = 0;
    lastError_.clear();
    return true;
}

} // namespace data
