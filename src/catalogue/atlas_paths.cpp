#include "catalogue/atlas_paths.h"

#include "catalogue/catalogue_tree.h"

namespace catalogue {

bool isAtlasId(const std::string& id) {
    return !id.empty() && id.find_first_not_of("0123456789") == std::string::npos;
}

PathSaveOutcome saveAtlasPathRecord(data::SqliteDatabase& database, const std::string& id,
                                    const std::string& path) {
    if (!isAtlasId(id))
        return PathSaveOutcome::BadId;
    if (!pathExists(path))
        return PathSaveOutcome::MissingPath;
    const bool saved =
        database.recordExistsBound("Filepath", "id=?", {id})
            ? database.executeBound("update Filepath set path=? Where id=?", {path, id})
            : database.executeBound("INSERT INTO Filepath(id,path) VALUES (?, ?)", {id, path});
    return saved ? PathSaveOutcome::Saved : PathSaveOutcome::Failed;
}

} // namespace catalogue
