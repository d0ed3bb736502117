#pragma once
// The drawings a benchmark works on: the file named first on its command line, else a generated
// dense A1 atlas (30,000 strokes a sheet) written into `folder`.
#include "fixtures/fixtures.h"

#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <string>

namespace bench {

// Nothing, told on stderr, when the generated atlas cannot be written.
inline std::optional<std::string> drawingsFile(int argc, char** argv, const QTemporaryDir& folder,
                                               int sheets) {
    if (argc > 1)
        return std::string(argv[1]);
    const std::string file = folder.path().toStdString() + "/dense.pdf";
    if (!fixtures::writeDenseAtlasPdf(file, sheets, 30000)) {
        std::fprintf(stderr, "cannot write the generated atlas\n");
        return std::nullopt;
    }
    return file;
}

} // namespace bench
