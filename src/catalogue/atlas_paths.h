#pragma once
// Recording where an atlas's PDF lives, in the catalogue database's Filepath table.
#include "data/sqlite_database.h"

#include <string>

namespace catalogue {

enum class PathSaveOutcome { BadId, MissingPath, Saved, Failed };

// Checks the id (digits 0-9 only, util/record_id) and that something exists at the path, then
// inserts the row of this id or updates its path. Id and path reach the database as bound values,
// whatever they contain.
PathSaveOutcome saveAtlasPathRecord(data::SqliteDatabase& database, const std::string& id,
                                    const std::string& path);

} // namespace catalogue
