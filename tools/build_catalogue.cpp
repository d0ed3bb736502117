// Builds an edition's encrypted catalogue database from CSV files.
// Usage: build_catalogue <program-dir> <password> <edition> <categories.csv> <atlases.csv>
// The database is written into the program folder under the edition's file name.
//   categories.csv: sublibid,sublibname,upsublibid   (upsublibid empty for a top-level category)
//   atlases.csv:    id,title,code,ClassID,code2
#include "catalogue/edition.h"
#include "data/sqlite_database.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One CSV record; fields may be quoted with "" for a quote inside.
std::vector<std::string> splitCsvLine(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += line[++i];
            else if (c == '"')
                quoted = false;
            else
                fields.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

bool loadRows(data::SqliteDatabase& db, const std::string& csvPath, const std::string& insert,
              size_t fieldCount) {
    std::ifstream csv(csvPath);
    if (!csv) {
        std::fprintf(stderr, "cannot read %s\n", csvPath.c_str());
        return false;
    }
    std::string line;
    std::getline(csv, line); // header
    int lineNumber = 1;
    while (std::getline(csv, line)) {
        ++lineNumber;
        if (line.empty())
            continue;
        auto fields = splitCsvLine(line);
        fields.resize(fieldCount);
        if (!db.executeBound(insert, fields)) {
            std::fprintf(stderr, "%s:%d: %s\n", csvPath.c_str(), lineNumber,
                         db.lastErrorText().c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(
            stderr, "usage: %s <program-dir> <password> <edition> <categories.csv> <atlases.csv>\n",
            argv[0]);
        return 2;
    }
    const auto edition = catalogue::editionFromName(argv[3]);
    if (!edition) {
        std::fprintf(stderr, "unknown edition %s\n", argv[3]);
        return 2;
    }
    const auto& profile = catalogue::profileOf(*edition);
    const std::string atlasTable(profile.atlasTable), categoryTable(profile.categoryTable);

    std::string path = (std::filesystem::path(argv[1]) / profile.databaseFile).string();
    std::filesystem::remove(path);
    data::SqliteDatabase db;
    if (!db.openKeyed(path, true, argv[2])) {
        std::fprintf(stderr, "cannot create %s: %s\n", path.c_str(), db.lastErrorText().c_str());
        return 1;
    }
    // Ids are whole numbers; the parent column is text so that top-level categories hold ''.
    const bool ok =
        db.execute("BEGIN") &&
        db.execute("CREATE TABLE " + categoryTable +
                   " (sublibid INTEGER, sublibname TEXT, upsublibid TEXT)") &&
        db.execute("CREATE TABLE " + atlasTable +
                   " (id INTEGER, title TEXT, code TEXT, ClassID INTEGER, code2 TEXT)") &&
        db.execute("CREATE TABLE Filepath (id TEXT, path TEXT)") &&
        loadRows(db, argv[4], "INSERT INTO " + categoryTable + " VALUES (?, ?, ?)", 3) &&
        loadRows(db, argv[5], "INSERT INTO " + atlasTable + " VALUES (?, ?, ?, ?, ?)", 5) &&
        db.execute("COMMIT");
    if (!ok) {
        std::fprintf(stderr, "cannot fill %s: %s\n", path.c_str(), db.lastErrorText().c_str());
        return 1;
    }
    return 0;
}
