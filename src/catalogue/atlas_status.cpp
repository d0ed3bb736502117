#include "catalogue/atlas_status.h"

#include <filesystem>

namespace catalogue {
namespace {

// The two situations differ only in what the reader is asked to add when the workbook names
// no file.
std::string atlasFileStatus(const std::string& path, const std::string& id, bool exists,
                            const char* whatToAdd) {
    if (path.empty())
        return "图集ID：" + id + ",该图集文件不存在，请将" + whatToAdd + "添加到Excel配置文件中。";
    if (exists)
        return "双击打开，图集文件位于：" + path;
    return "图集ID：" + id + ",该图集文件不存在，请检查：" + path;
}

} // namespace

std::string selectionStatus(const std::string& path, const std::string& id, bool exists) {
    return atlasFileStatus(path, id, exists, "图集文件");
}

std::string openStatus(const std::string& path, const std::string& id, bool exists) {
    return atlasFileStatus(path, id, exists, "图集存储位置");
}

std::string unreadableAtlasStatus(const std::string& path) {
    return "图集文件无法打开（文件可能已损坏、不是PDF文件或设有密码），文件位于：" + path;
}

bool pathExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

} // namespace catalogue
