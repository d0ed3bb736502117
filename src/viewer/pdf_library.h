#pragma once
// The PDF layer: one document loaded at a time, its pages rendered to RGB images, its outline
// listed flat. Failures are results: an empty image, a zero count, false.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

// 8-bit RGB pixels, rows top to bottom, `stride` bytes apart.
struct RgbImage {
    int width = 0;
    int height = 0;
    int stride = 0;
    size_t size = 0;
    std::shared_ptr<unsigned char[]> pixels;
    bool empty() const { return size == 0; }
    size_t bytes() const { return size; }
};

struct OutlineEntry {
    std::string title;
    int page = 0; // 1-based; 0 when the entry leads nowhere in the document
};

struct PageSize {
    double width = 0; // points
    double height = 0;
};

// Lets another thread stop a render that is under way.
class RenderCancel {
public:
    RenderCancel();
    ~RenderCancel();
    RenderCancel(const RenderCancel&) = delete;
    RenderCancel& operator=(const RenderCancel&) = delete;
    void cancel();
    bool cancelled() const;

private:
    friend class PdfLibrary;
    struct Cookies;
    std::unique_ptr<Cookies> cookies_;
};

class PdfLibrary {
public:
    PdfLibrary();
    ~PdfLibrary();
    PdfLibrary(const PdfLibrary&) = delete;
    PdfLibrary& operator=(const PdfLibrary&) = delete;

    // Makes `path` the loaded document; a file that cannot be opened (missing, damaged, locked
    // by a password that `password` does not open) leaves no document loaded.
    bool loadFromFile(const std::string& path, const std::string& password);
    // Changes whenever a document is loaded, so results can be tied to the document they came from.
    std::uint64_t generation() const { return generation_.load(); }

    int pageCount() const;
    std::optional<PageSize> pageSize(int page) const;

    // The outline, nested entries listed after their parent, in document order.
    int outlineCount() const { return static_cast<int>(outline_.size()); }
    int outlineId(int index) const; // index 1..count; 0 when out of range
    std::string outlineTitle(int id) const;
    int outlinePage(int id) const;

    // Renders a page (1-based) at `dpi`; an empty image when the page does not exist or cannot
    // be drawn. Pages too large for `maxPixels` at that resolution are drawn at a lower one.
    // Draws in two bands on two threads. A cancelled render gives an empty image.
    RgbImage renderPage(int page, double dpi, RenderCancel* cancel = nullptr) const;

    static constexpr std::int64_t maxPixels = 80'000'000;

    // Printing and writing pages out.
    // The printers the print system knows, in its order, each name in double quotes, separated
    // by commas; empty text when there are none.
    std::string printerNames() const;
    // An options value for printPages: the job's title.
    int printOptions(int copies, int collate, const std::string& jobTitle);
    // Prints the pages `pageRange` ("3", "2-4", "1,3") of the loaded document on `printer`.
    // Returns the job number, 0 when nothing was printed (no document, pages it does not have,
    // a printer that does not exist).
    int printPages(const std::string& printer, const std::string& pageRange, int options) const;
    // A reference to a page of the loaded document for renderPageToFile; 0 when there is none.
    int findPage(int page) const;
    // Writes a page as a JPEG file at `dpi`, with that density recorded in the file.
    bool renderPageToFile(int pageReference, double dpi, const std::string& path) const;

private:
    struct State;
    class PixelPool;
    std::unique_ptr<State> state_;
    std::shared_ptr<PixelPool> pool_;
    std::vector<OutlineEntry> outline_;
    std::string loadedPath_;
    std::vector<std::string> printJobTitles_;
    std::atomic<std::uint64_t> generation_{0};
};

// The resolution at which a page of `size` points fits `maxPixels` (at most `dpi`).
double boundedDpi(PageSize size, double dpi, std::int64_t maxPixels);

} // namespace viewer
