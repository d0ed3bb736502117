#include "catalogue/atlas_location.h"

#include <filesystem>

namespace catalogue {

void AtlasLocation::openLocationWorkbook(const EditionProfile* profile,
                                         const std::string& programDir) {
    if (!profile)
        return;
    const std::filesystem::path path = std::filesystem::path(programDir) / profile->workbookFile;
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return;
    if (!workbookConnection_.openExcelWorkbook(path.string()))
        return;
    if (sheetCursor_.open("[Sheet1$]", workbookConnection_, false))
        sheetCursor_.prepareSearch("id"); // every lookup searches by id
}

std::string AtlasLocation::lookupAtlasFile(const std::string& atlasId) {
    if (!workbookConnection_.isOpen())
        return {};
    std::string result;
    if (sheetCursor_.find("id=" + atlasId)) {
        const std::string folder = sheetCursor_.fieldText("图集所在文件夹");
        const std::string file = sheetCursor_.fieldText("文件名");
        if (!folder.empty() && !file.empty())
            result = folder + std::string(1, std::filesystem::path::preferred_separator) + file;
    }
    sheetCursor_.moveFirst();
    return result;
}

} // namespace catalogue
