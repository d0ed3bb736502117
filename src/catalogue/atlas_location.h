#pragma once
// Where an atlas's PDF lies, as the edition's location workbook beside the program says.
#include "catalogue/edition.h"
#include "catalogue/location_table.h"
#include "data/workbook.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace catalogue {

class AtlasLocation {
public:
    // Opens the workbook once; a missing or unreadable workbook leaves every lookup empty and
    // is told by problem().
    void openLocationWorkbook(const EditionProfile* profile, const std::string& programDir);
    // The status line's text when the workbook could not be read; nothing when it was.
    const std::optional<std::string>& problem() const { return problem_; }
    // The workbook read (or looked for); empty before one is opened.
    const std::string& workbookFile() const { return workbookFile_; }
    // folder + separator + file name from the first row whose "id" is the atlas id; empty text
    // when the workbook gives no row, or a row without folder or file name. A relative folder
    // is taken from the workbook's own folder, so a moved or installed library still opens.
    std::string lookupAtlasFile(const std::string& atlasId);

    // The paths recorded with the path editor, by atlas id.
    void setSavedPaths(std::unordered_map<std::string, std::string> paths);
    void rememberSavedPath(const std::string& atlasId, const std::string& path);
    // Where the atlas's file is: the workbook's path when its file is there, else the path
    // saved with the editor, else the workbook's path (which may name a missing file).
    std::string resolveAtlasFile(const std::string& atlasId);

    data::WorkbookConnection& connection() { return workbookConnection_; }
    const LocationTable& table() const { return table_; }

private:
    data::WorkbookConnection workbookConnection_;
    LocationTable table_; // of the sheet "Sheet1"
    std::optional<std::string> problem_;
    std::string workbookFolder_;
    std::string workbookFile_;
    std::unordered_map<std::string, std::string> savedPaths_;
};

} // namespace catalogue
