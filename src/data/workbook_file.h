#pragma once
// Reading an .xls file's sheets, and passing them between processes. The file is parsed in a
// separate reader process, so that a damaged or hostile workbook can at worst end that process.
#include "data/workbook.h"

#include <optional>
#include <string>
#include <vector>

namespace data {

struct SheetSnapshot {
    std::string name;
    std::vector<std::vector<CellValue>> rows;
};
using WorkbookSnapshot = std::vector<SheetSnapshot>;

// Parses the file in this process (the reader process does this).
std::optional<WorkbookSnapshot> readWorkbookFile(const std::string& path, std::string& error);

std::string serializeWorkbook(const WorkbookSnapshot& workbook);
// Nothing for bytes that are not a complete, well-formed snapshot.
std::optional<WorkbookSnapshot> deserializeWorkbook(const std::string& bytes);

struct WorkbookReadError {
    bool readerUnavailable = false; // the reader program could not be started
    bool readerCrashed = false;     // it ended by a signal (FreeXL failed on the file)
    std::string text;
};

// Runs the reader process on `path` and takes its snapshot; nothing when it fails, crashes or
// takes longer than `timeoutMs`.
std::optional<WorkbookSnapshot>
readWorkbookIsolated(const std::string& path, WorkbookReadError& error, int timeoutMs = 15000);

// The reader program: beside the running program unless set.
void setWorkbookReaderPath(std::string path);
std::string workbookReaderPath();

// A location workbook has a few columns on at most 65,536 rows; a file that claims far more is
// refused rather than read.
inline constexpr size_t maxWorkbookCells = size_t{65536} * 16;
inline constexpr size_t maxWorkbookBytes = size_t{64} << 20; // of text, and of the snapshot

} // namespace data
