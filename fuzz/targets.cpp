// Fuzz targets for every reader of outside data. One source, one target per FUZZ_TARGET value.
#include "catalogue/location_table.h"
#include "data/workbook.h"
#include "data/workbook_file.h"
#include "pdf/pdf_library.h"
#include "ui/resource_archive.h"
#include "util/text_fold.h"
#include "viewer/navigation.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <unistd.h>

namespace {

// Readers that take a path get the input as a file.
class InputFile {
public:
    InputFile(const uint8_t* data, size_t size, const char* suffix) {
        path_ = "/tmp/folivane-fuzz-" + std::to_string(getpid()) + suffix;
        if (std::FILE* file = std::fopen(path_.c_str(), "wb")) {
            std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
    }
    ~InputFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
#if FUZZ_TARGET == 1 // the location workbook: the reader process, then the snapshot it sends
    static const bool readerSet =
        (data::setWorkbookReaderPath(FOLIVANE_BINARY_DIR "/bin/folivane-workbook-reader"), true);
    (void)readerSet;
    InputFile file(data, size, ".xls");
    data::WorkbookConnection connection;
    const bool opened = connection.openExcelWorkbook(file.path());
    // The reader process crashing is a finding too: FreeXL failed on this file, though the
    // program survives it. Set FOLIVANE_READER_CRASH_EXPECTED to replay such inputs as proof
    // that the program goes on.
    if (!opened && connection.readerCrashed() && !std::getenv("FOLIVANE_READER_CRASH_EXPECTED"))
        std::abort();
    if (opened) {
        if (const auto rows = connection.readSheet("Sheet1")) {
            const auto table = catalogue::LocationTable::fromRows(*rows);
            for (const char* id : {"1", "1001", "x"})
                table.find(id);
        }
    }
#elif FUZZ_TARGET == 2 // snapshots as the reader process sends them
    data::deserializeWorkbook(text);
#elif FUZZ_TARGET == 3 // atlas PDFs
    InputFile file(data, size, ".pdf");
    pdf::PdfLibrary pdf;
    pdf.loadFromFile(file.path(), "");
    pdf.pageCount();
    for (const pdf::OutlineEntry& entry : pdf.outline())
        (void)entry.title.size();
    pdf.renderPage(1, 8);
#elif FUZZ_TARGET == 4 // the page box
    viewer::pageNumberFromText(text);
    util::narrowFullWidth(text);
#elif FUZZ_TARGET == 5 // the resource archive
    if (auto archive = ui::ResourceArchive::fromMemory(
            std::as_bytes(std::span<const uint8_t>(data, size)), "Fv3-Atlas#2026qZ"))
        for (const auto& name : archive->entryNames())
            archive->read(name);
#endif
    return 0;
}
