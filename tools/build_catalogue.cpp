// Builds an edition's encrypted catalogue database from CSV files.
// Usage: build_catalogue <program-dir> <password> <edition> <categories.csv> <atlases.csv>
// The database is written into the program folder under the edition's file name.
//   categories.csv: sublibid,sublibname,upsublibid   (upsublibid empty for a top-level category)
//   atlases.csv:    id,title,code,ClassID,code2[,status,replacedBy,since]
// The last three columns are optional: where a row gives a status (现行, 废止, 被替代), the
// atlas's standing goes into the AtlasStatus table, made only when some row gives one.
#include "catalogue/atlas_standing.h"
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

// Each record of a CSV file after its header, as fields; false when it cannot be read.
bool readCsv(const std::string& csvPath, std::vector<std::vector<std::string>>& records) {
    std::ifstream csv(csvPath);
    if (!csv) {
        std::fprintf(stderr, "cannot read %s\n", csvPath.c_str());
        return false;
    }
    std::string line;
    std::getline(csv, line); // header
    while (std::getline(csv, line)) {
        if (line.empty())
            continue;
        records.push_back(splitCsvLine(line));
    }
    return true;
}

bool insertRows(data::SqliteDatabase& db, const std::vector<std::vector<std::string>>& records,
                const std::string& insert, size_t first, size_t count) {
    for (const auto& record : records) {
        std::vector<std::string> fields(count);
        for (size_t i = 0; i < count && first + i < record.size(); ++i)
            fields[i] = record[first + i];
        if (!db.executeBound(insert, fields)) {
            std::fprintf(stderr, "%s\n", db.lastErrorText().c_str());
            return false;
        }
    }
    return true;
}

// The atlases' standings: id and the three optional columns, of the rows that give a status.
std::vector<std::vector<std::string>>
standingRows(const std::vector<std::vector<std::string>>& atlases) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& atlas : atlases)
        if (atlas.size() > 5 && !atlas[5].empty()) {
            std::vector<std::string> row{atlas[0], atlas[5]};
            for (size_t column = 6; column < 8; ++column)
                row.push_back(column < atlas.size() ? atlas[column] : std::string());
            rows.push_back(std::move(row));
        }
    return rows;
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
    std::vector<std::vector<std::string>> categories, atlases;
    if (!readCsv(argv[4], categories) || !readCsv(argv[5], atlases))
        return 1;
    const auto standings = standingRows(atlases);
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
        insertRows(db, categories, "INSERT INTO " + categoryTable + " VALUES (?, ?, ?)", 0, 3) &&
        insertRows(db, atlases, "INSERT INTO " + atlasTable + " VALUES (?, ?, ?, ?, ?)", 0, 5) &&
        (standings.empty() ||
         (db.execute("CREATE TABLE " + std::string(catalogue::atlasStatusTable) +
                     " (id INTEGER, status TEXT, replacedBy TEXT, since TEXT)") &&
          insertRows(db, standings,
                     "INSERT INTO " + std::string(catalogue::atlasStatusTable) +
                         " VALUES (?, ?, ?, ?)",
                     0, 4))) &&
        db.execute("COMMIT");
    if (!ok) {
        std::fprintf(stderr, "cannot fill %s: %s\n", path.c_str(), db.lastErrorText().c_str());
        return 1;
    }
    return 0;
}
