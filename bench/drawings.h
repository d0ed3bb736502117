#pragma once
// The drawings a benchmark works on: the file named first on its command line, else a generated
// dense A1 atlas (30,000 strokes a sheet) written into `folder`.
#include "fixtures/fixtures.h"
#include "pdf/pdf_library.h"
#include "timing.h"

#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <string>

namespace bench {

// The drawings, opened in `pdf`, and how long opening them took; nothing, told on stderr, when
// they cannot be written or opened.
struct Drawings {
    std::string file;
    double openMillis = 0;
};
inline std::optional<Drawings> openDrawings(int argc, char** argv, const QTemporaryDir& folder,
                                            int sheets, pdf::PdfLibrary& pdf) {
    Drawings drawings{argc > 1 ? std::string(argv[1]) : folder.path().toStdString() + "/dense.pdf"};
    if (argc <= 1 && !fixtures::writeDenseAtlasPdf(drawings.file, sheets, 30000)) {
        std::fprintf(stderr, "cannot write the generated atlas\n");
        return std::nullopt;
    }
    const auto start = Clock::now();
    if (!pdf.loadFromFile(drawings.file, "")) {
        std::fprintf(stderr, "cannot open %s\n", drawings.file.c_str());
        return std::nullopt;
    }
    drawings.openMillis = millis(start);
    return drawings;
}

} // namespace bench
