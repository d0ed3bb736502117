#pragma once
// The location workbook's sheet as a table: atlas id → the folder and file name of its PDF.
#include "data/workbook.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace catalogue {

struct AtlasFileRow {
    std::string folder; // "图集所在文件夹", as written
    std::string file;   // "文件名"
};

class LocationTable {
public:
    LocationTable() = default;
    // The first row names the columns: "id" (any letter case), "图集所在文件夹" and "文件名";
    // without an "id" column the table is empty. Rows of an id seen before are left out.
    static LocationTable fromRows(const std::vector<std::vector<data::CellValue>>& rows);

    // The first row whose id is `atlasId`: a number cell of the same value (5 and 5.0 are one)
    // or a text cell of the same text. Null when no row has it.
    const AtlasFileRow* find(std::string_view atlasId) const;
    size_t size() const { return rows_.size(); }

private:
    std::vector<AtlasFileRow> rows_;                 // in sheet order
    std::unordered_map<std::string, size_t> byText_; // text ids
    std::unordered_map<double, size_t> byNumber_;    // number ids
};

} // namespace catalogue
