// Printing through CUPS and writing pages as JPEG files.
#include "viewer/pdf_library.h"

#include <cups/cups.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <sstream>

namespace viewer {
namespace {

// Keeps the count the list came with, because cupsFreeDests needs both, so the unique_ptr frees
// the list on every return path.
struct DestinationsDeleter {
    int count;
    void operator()(cups_dest_t* dests) const { cupsFreeDests(count, dests); }
};

// Lets a unique_ptr close the file when reset or destroyed.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Whether every part of a page range ("3", "2-4", "1,3-5") lies within 1..pageCount.
bool pageRangeFits(const std::string& range, int pageCount) {
    if (range.empty())
        return false;
    std::stringstream parts(range);
    std::string part;
    while (std::getline(parts, part, ',')) {
        int first = 0, last = 0;
        char extra = 0;
        // "3" reads one number and has no dash, so it becomes 3-3; "2-4" reads two; "2-4x" reads
        // three and "2-" or "-3" read one with a dash, and these are rejected. An empty part
        // between commas reads none and is rejected too.
        const int read = std::sscanf(part.c_str(), "%d-%d%c", &first, &last, &extra);
        if (read == 1 && part.find('-') == std::string::npos)
            last = first;
        else if (read != 2)
            return false;
        // sscanf skips spaces and stops at stray letters ("3x" reads just 3), so the text itself
        // is checked for anything but digits and dashes.
        if (part.find_first_not_of("0123456789-") != std::string::npos || first < 1 ||
            last < first || last > pageCount)
            return false;
    }
    return true;
}

} // namespace

std::string PdfLibrary::printerNames() const {
    cups_dest_t* raw = nullptr;
    // The count sizes both the loop and the later cupsFreeDests; zero leaves the name list empty.
    const int count = cupsGetDests(&raw);
    std::unique_ptr<cups_dest_t, DestinationsDeleter> dests(raw, {count});
    std::string names;
    for (int i = 0; i < count; ++i) {
        if (!names.empty())
            names += ',';
        names += '"' + std::string(raw[i].name) + '"';
    }
    return names;
}

// Copies and collate are not kept. The title is stored and its 1-based position becomes the
// options value: the first call returns 1, the second 2. Titles are never removed.
int PdfLibrary::printOptions(int /*copies*/, int /*collate*/, const std::string& jobTitle) {
    printJobTitles_.push_back(jobTitle);
    return static_cast<int>(printJobTitles_.size());
}

int PdfLibrary::printPages(const std::string& printer, const std::string& pageRange,
                           int options) const {
    // Checks the document, the printer name and the pages before anything reaches CUPS.
    if (loadedPath_.empty() || printer.empty() || !pageRangeFits(pageRange, pageCount()))
        return 0;
    // An options value that matches no stored title prints with an empty title.
    const std::string title = options >= 1 && options <= static_cast<int>(printJobTitles_.size())
                                  ? printJobTitles_[static_cast<size_t>(options - 1)]
                                  : std::string();
    cups_option_t* cupsOptions = nullptr;
    // The page range is the only option passed, and CUPS is given the document file from disk, not
    // rendered pages.
    int optionCount = cupsAddOption("page-ranges", pageRange.c_str(), 0, &cupsOptions);
    const int job = cupsPrintFile(printer.c_str(), loadedPath_.c_str(), title.c_str(), optionCount,
                                  cupsOptions);
    cupsFreeOptions(optionCount, cupsOptions);
    return job;
}

int PdfLibrary::findPage(int page) const {
    // The page number itself serves as the reference.
    return page >= 1 && page <= pageCount() ? page : 0;
}

namespace {
struct JpegErrors {
    // The manager comes first, so the pointer libjpeg hands to error_exit also points at the whole
    // struct and its escape buffer.
    jpeg_error_mgr manager{};
    std::jmp_buf escape;
};

// Compresses RGB rows; false when libjpeg reports an error. No object with a destructor lives
// between setjmp and the calls that may jump back to it.
bool writeJpeg(std::FILE* file, const RgbImage& image, int density) {
    jpeg_compress_struct jpeg{};
    JpegErrors errors;
    jpeg.err = jpeg_std_error(&errors.manager);
    // The default handler ends the process: jump back and give up instead.
    errors.manager.error_exit = [](j_common_ptr info) {
        std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->escape, 1);
    };
    // setjmp returns nonzero only when error_exit jumps back; the half-built compressor is then
    // destroyed.
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&jpeg);
        return false;
    }
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, file);
    jpeg.image_width = static_cast<JDIMENSION>(image.width);
    jpeg.image_height = static_cast<JDIMENSION>(image.height);
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 90, TRUE);
    jpeg.density_unit = 1; // dots per inch
    jpeg.X_density = static_cast<UINT16>(density);
    jpeg.Y_density = static_cast<UINT16>(density);
    jpeg_start_compress(&jpeg, TRUE);
    // Rows are addressed by stride, not by width: with stride 3000, row 2 starts at byte 6000.
    while (jpeg.next_scanline < jpeg.image_height) {
        JSAMPROW row = image.pixels.get() +
                       static_cast<size_t>(jpeg.next_scanline) * static_cast<size_t>(image.stride);
        jpeg_write_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    return true;
}
} // namespace

bool PdfLibrary::renderPageToFile(int pageReference, double dpi, const std::string& path) const {
    const auto size = pageSize(pageReference);
    // A zero width would divide by zero when the density is worked out below.
    if (!size || !(size->width > 0))
        return false;
    const RgbImage image = renderPage(pageReference, dpi);
    if (image.empty())
        return false;
    // The resolution the page was drawn at (lower than asked for a page too large for it).
    const int density = static_cast<int>(image.width * 72.0 / size->width + 0.5);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    // Flushing shows write errors that fwrite buffering would otherwise hide until close.
    const bool written = writeJpeg(file.get(), image, density) && std::fflush(file.get()) == 0;
    // The file is closed before a failed one is removed, so no partial JPEG is left behind.
    file.reset();
    if (!written)
        std::remove(path.c_str());
    return written;
}

} // namespace viewer
