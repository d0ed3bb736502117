/*
 * Builds an atlas-id lookup from a sheet's rows and answers lookups for ids given as text.
 * fromRows reads the header row to find the id, folder and file columns, then indexes each later
 * row's id as text or as a number. find tries both indexes and returns the earlier sheet row.
 */
#include "catalogue/location_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace catalogue {
namespace {

// The whole text must parse as a finite double. A leading '+' is dropped first because from_chars
// rejects it. "5.0" gives 5, while "5x", "inf" and "" give nothing.
std::optional<double> numberOf(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    if (text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The four-iterator std::equal also requires equal lengths. Only ASCII A–Z are folded, so bytes of
// other characters must match exactly.
bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        return lower(x) == lower(y);
    });
}

} // namespace

LocationTable LocationTable::fromRows(const std::vector<std::vector<data::CellValue>>& rows) {
    LocationTable table;
    if (rows.empty())
        return table;
    int idColumn = -1, folderColumn = -1, fileColumn = -1;
    for (size_t column = 0; column < rows.front().size(); ++column) {
        const std::string name = data::cellText(rows.front()[column]);
        // The first column of a name counts, as a workbook reader takes it.
        if (idColumn < 0 && sameIgnoringAsciiCase(name, "id"))
            idColumn = static_cast<int>(column);
        else if (folderColumn < 0 && name == "图集所在文件夹")
            folderColumn = static_cast<int>(column);
        else if (fileColumn < 0 && name == "文件名")
            fileColumn = static_cast<int>(column);
    }
    if (idColumn < 0)
        return table;
    auto cellOf = [](const std::vector<data::CellValue>& row, int column) {
        return column >= 0 && static_cast<size_t>(column) < row.size()
                   ? data::cellText(row[static_cast<size_t>(column)])
                   : std::string();
    };
    // Row 0 is the header, so data starts at row 1.
    for (size_t r = 1; r < rows.size(); ++r) {
        const auto& row = rows[r];
        // A row too short to reach the id column has no id and is skipped.
        if (static_cast<size_t>(idColumn) >= row.size())
            continue;
        const auto& id = row[static_cast<size_t>(idColumn)].value;
        const size_t index = table.rows_.size();
        bool added = false;
        // emplace never replaces, so a repeated id keeps its first row. A row is appended only
        // when its id was added, which keeps each stored index equal to its place in rows_. A NaN
        // cell or any other cell kind adds nothing.
        if (const auto* text = std::get_if<std::string>(&id))
            added = table.byText_.emplace(*text, index).second;
        else if (const auto* whole = std::get_if<long long>(&id))
            added = table.byNumber_.emplace(static_cast<double>(*whole), index).second;
        else if (const auto* number = std::get_if<double>(&id); number && !std::isnan(*number))
            added = table.byNumber_.emplace(*number, index).second;
        if (added)
            table.rows_.push_back({cellOf(row, folderColumn), cellOf(row, fileColumn)});
    }
    return table;
}

const AtlasFileRow* LocationTable::find(std::string_view atlasId) const {
    std::optional<size_t> first;
    if (const auto text = byText_.find(std::string(atlasId)); text != byText_.end())
        first = text->second;
    // An id such as "5" can match both a text cell "5" and a number cell 5. The smaller index, the
    // earlier sheet row, wins.
    if (const auto number = numberOf(atlasId))
        if (const auto found = byNumber_.find(*number); found != byNumber_.end())
            first = first ? std::min(*first, found->second) : found->second;
    return first ? &rows_[*first] : nullptr;
}

} // namespace catalogue
