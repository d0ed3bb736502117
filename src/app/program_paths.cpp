#include "app/program_paths.h"

#include "ui/ui_text.h"

#include <QStandardPaths>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace app {
namespace {

bool writable(const fs::path& folder) {
    return access(folder.c_str(), W_OK) == 0;
}

} // namespace

ProgramPaths locateProgramFiles(const std::string& programDir, const std::string& databaseFile,
                                const std::string& workbookFile, const std::string& userDataDir) {
    ProgramPaths paths;
    std::error_code error;
    const fs::path program(programDir);
    const fs::path share = (program / ".." / "share" / "folivane").lexically_normal();
    paths.installed =
        !fs::exists(program / databaseFile, error) && fs::exists(share / databaseFile, error);
    paths.sharedDir = (paths.installed ? share : program).string();
    paths.catalogueDir = paths.workbookDir = paths.atlasDir = paths.sharedDir;
    if (!paths.installed && writable(program))
        return paths; // portable: everything beside the program

    const fs::path user = userDataDir.empty()
                              ? fs::path(ui::fromUiText(QStandardPaths::writableLocation(
                                    QStandardPaths::GenericDataLocation))) /
                                    "folivane"
                              : fs::path(userDataDir);
    fs::create_directories(user, error);
    const fs::path shared(paths.sharedDir);
    if (!fs::exists(user / databaseFile, error) && fs::exists(shared / databaseFile, error)) {
        fs::copy_file(shared / databaseFile, user / databaseFile, error);
        fs::permissions(user / databaseFile, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add, error); // shipped read-only
    }
    if (fs::exists(user / databaseFile, error))
        paths.catalogueDir = user.string();
    if (fs::exists(user / workbookFile, error))
        paths.workbookDir = user.string();
    return paths;
}

std::string helperProgram(const std::string& programDir, const std::string& name) {
    std::error_code error;
    const fs::path beside = fs::path(programDir) / name;
    if (fs::exists(beside, error))
        return beside.string();
    const fs::path installed =
        (fs::path(programDir) / ".." / "libexec" / "folivane" / name).lexically_normal();
    return fs::exists(installed, error) ? installed.string() : beside.string();
}

} // namespace app
