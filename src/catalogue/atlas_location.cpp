/*
 * Finds an atlas's PDF from the edition's location workbook and from paths saved in the path
 * editor. openLocationWorkbook must run first: until the connection is open, lookupAtlasFile
 * returns empty text. resolveAtlasFile combines the two sources, checking the disk only for
 * atlases that have a saved path.
 */
#include "catalogue/atlas_location.h"

#include "catalogue/atlas_status.h"
#include "data/workbook_file.h"
#include "util/trace.h"

#include <filesystem>

namespace catalogue {

void AtlasLocation::openLocationWorkbook(const EditionProfile* profile,
                                         const std::string& programDir) {
    // A null profile leaves the earlier workbook, table and problem untouched.
    if (!profile)
        return;
    const std::filesystem::path path = std::filesystem::path(programDir) / profile->workbookFile;
    // The folder and file are set before the existence check, so workbookFile() names the path
    // that was looked for even when nothing is there.
    workbookFolder_ = programDir;
    workbookFile_ = path.string();
    problem_.reset();
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        problem_ = "未找到Excel配置文件，图集位置无法读取：" + path.string();
        return;
    }
    if (!workbookConnection_.openExcelWorkbook(path.string())) {
        util::traceMessage(workbookConnection_.lastErrorText());
        problem_ =
            workbookConnection_.readerUnavailable()
                ? "Excel配置文件读取程序无法启动，请重新安装Folivane：" + data::workbookReaderPath()
                : "Excel配置文件无法读取，请检查：" + path.string();
        return;
    }
    // table_ is replaced only when "Sheet1" can be read.
    if (const auto rows = workbookConnection_.readSheet("Sheet1"))
        table_ = LocationTable::fromRows(*rows);
}

std::string AtlasLocation::lookupAtlasFile(const std::string& atlasId) {
    if (!workbookConnection_.isOpen())
        return {};
    std::string result;
    if (const AtlasFileRow* row = table_.find(atlasId)) {
        const std::string& folder = row->folder;
        const std::string& file = row->file;
        if (!folder.empty() && !file.empty()) {
            // Asked once an atlas while the tree is built: plain text joins, no path objects. A
            // folder with a drive letter ("D:/图集") is a written-down absolute one, left as it is.
            const char separator = std::filesystem::path::preferred_separator;
            // A folder starting with the separator, or with ':' as its second character, is kept
            // as it is. With workbookFolder_ "/opt/lib", folder "图集" and file "a.pdf", the result
            // is "/opt/lib/图集/a.pdf".
            const bool relative =
                folder.front() != separator && !(folder.size() > 1 && folder[1] == ':');
            result = (relative ? workbookFolder_ + separator : std::string()) + folder + separator +
                     file;
        }
    }
    return result;
}

void AtlasLocation::setSavedPaths(std::unordered_map<std::string, std::string> paths) {
    savedPaths_ = std::move(paths);
}

void AtlasLocation::rememberSavedPath(const std::string& atlasId, const std::string& path) {
    savedPaths_[atlasId] = path;
}

std::string AtlasLocation::resolveAtlasFile(const std::string& atlasId) {
    std::string fromWorkbook = lookupAtlasFile(atlasId);
    const auto saved = savedPaths_.find(atlasId);
    if (saved == savedPaths_.end())
        return fromWorkbook; // no disk access for the many atlases without a saved path
    // If the workbook gives "/a/x.pdf" and the saved path is "/b/x.pdf", and neither exists, the
    // last line returns "/a/x.pdf". If only the saved file exists, the saved path is returned.
    if (!fromWorkbook.empty() && pathExists(fromWorkbook))
        return fromWorkbook;
    if (pathExists(saved->second) || fromWorkbook.empty())
        return saved->second;
    return fromWorkbook;
}

} // namespace catalogue
