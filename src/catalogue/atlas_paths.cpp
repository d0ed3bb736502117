/*
 * Checks the id and the path, then writes the atlas's path with an update or an insert.
 */
#include "catalogue/atlas_paths.h"

#include "catalogue/atlas_status.h"
#include "util/record_id.h"

namespace catalogue {

PathSaveOutcome saveAtlasPathRecord(data::SqliteDatabase& database, const std::string& id,
                                    const std::string& path) {
    if (!util::isDecimalId(id, util::Sign::NotAllowed))
        return PathSaveOutcome::BadId;
    if (!pathExists(path))
        return PathSaveOutcome::MissingPath;
    // The id and path checks run before any database call, so a bad id or a missing file never
    // touches the table.
    const bool saved =
        database.recordExistsBound("Filepath", "id=?", {id})
            ? database.executeBound("update Filepath set path=? Where id=?", {path, id})
            : database.executeBound("INSERT INTO Filepath(id,path) VALUES (?, ?)", {id, path});
    return saved ? PathSaveOutcome::Saved : PathSaveOutcome::Failed;
}

} // namespace catalogue
