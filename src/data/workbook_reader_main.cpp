// The workbook reader process: parses an .xls file and writes its sheets to standard output.
// Exit status 0 on success, 1 when the file cannot be read (the reason on standard error).
#include "data/workbook_file.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::string error;
    const auto workbook = data::readWorkbookFile(argv[1], error);
    if (!workbook) {
        std::fprintf(stderr, "%s", error.c_str()); // FreeXL's words, for the log
        return 1;
    }
    const std::string bytes = data::serializeWorkbook(*workbook);
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
                   std::fflush(stdout) == 0
               ? 0
               : 1;
}
