#pragma once
// Where the program's files are, in one place: the edition's catalogue database, its location
// workbook and the default atlas, and the user's own copies. Two layouts:
// - portable (the build folder, a folder the user unpacked): everything beside the program, as
//   long as that folder can be written; otherwise the user's copies as below;
// - installed (/usr/bin/folivane with /usr/share/folivane): the shared files are read-only, the
//   first start copies the catalogue database into the user's data folder
//   ($XDG_DATA_HOME/folivane), every write goes there, and a workbook the user puts there is
//   used before the shared one.
#include <string>

namespace app {

struct ProgramPaths {
    std::string sharedDir;    // the edition's files as shipped
    std::string catalogueDir; // the catalogue database that is read and written
    std::string workbookDir;  // the location workbook that is read
    std::string atlasDir;     // the default atlas
    bool installed = false;
};

// `userDataDir` empty: the user's data folder as the desktop defines it.
ProgramPaths locateProgramFiles(const std::string& programDir, const std::string& databaseFile,
                                const std::string& workbookFile,
                                const std::string& userDataDir = {});

// A helper program (the workbook reader, the indexer): beside the program, or where the
// installed layout keeps them (../libexec/folivane).
std::string helperProgram(const std::string& programDir, const std::string& name);

} // namespace app
