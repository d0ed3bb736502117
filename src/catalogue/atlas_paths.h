#pragma once
// Recording where an atlas's PDF lives, in the catalogue database's Filepath table.
#include "data/sqlite_database.h"

#include <string>

namespace catalogue {

enum class PathSaveOutcome { BadId, MissingPath, Saved, Failed };

// An atlas id is one or more of the digits 0-9 (full-width digits are not).
bool isAtlasId(const std::string& id);

// Checks the id and that something exists at the path, then inserts the row of this id or
// updates its path. Id and path reach the database as bound values, whatever they contain.
PathSaveOutcome saveAtlasPathRecord(data::SqliteDatabase& database, const std::string& id,
                                    const std::string& path);

} // namespace catalogue
