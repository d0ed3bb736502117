#pragma once
// The PDF layer: one document loaded at a time; its outline; its pages recorded once and drawn
// by any thread, or drawn whole to RGB images; their text. Failures are results: an empty image,
// a zero count, false, nothing.
#include "pdf/page_source.h"
#include "pdf/render_cancel.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pdf {

struct OutlineEntry {
    std::string title;
    int page = 0;     // 1-based; 0 when the entry leads nowhere in the document
    int depth = 0;    // 0 for a top-level entry
    bool open = true; // its entries shown at first, as the document says
};

// What a document says of itself (the properties a reader may ask for).
struct DocumentInfo {
    std::string title, producer, creator;
    std::string format; // "PDF 1.7"
};

// A part of a page whose drawing says its own scale (a measure dictionary of a viewport).
struct MeasuredArea {
    double x = 0, y = 0, width = 0, height = 0; // points, from the page's top-left as shown
    double realMmPerPoint = 0;                  // real millimetres for a point of paper
    std::string ratio;                          // as the drawing writes it ("1:100"), or empty
};

// A page recorded once, drawn by any thread as often as needed; holds what it draws from.
class DisplayList;

struct RecordedPage {
    std::shared_ptr<const DisplayList> list;
    PageSize size;                // points, the page's bounds with its rotation
    size_t bytes = 0;             // the memory recording took, roughly
    std::uint64_t generation = 0; // of the document it was recorded from
    bool complete = true;         // false: stopped part way, it holds what was read so far
    bool sorted = false;          // its drawing sorted by where it lies on the page
};

// Where recorded pages are kept, asked for the record of a page (1-based) of the document
// `generation`; null when there is none (any thread may ask).
using RecordedPageOf =
    std::function<std::shared_ptr<const RecordedPage>(std::uint64_t generation, int page)>;

// A MuPDF context of one thread's own, for drawing recorded pages again and again.
class DrawingContext {
public:
    DrawingContext();
    ~DrawingContext();
    DrawingContext(DrawingContext&& other) noexcept;
    DrawingContext& operator=(DrawingContext&& other) noexcept;
    DrawingContext(const DrawingContext&) = delete;
    DrawingContext& operator=(const DrawingContext&) = delete;
    explicit operator bool() const;

private:
    friend class PdfLibrary;
    struct Owned;
    std::unique_ptr<Owned> owned_;
};

// The text of a page: its characters in reading order, each with its box in points from the
// page's top-left corner.
struct TextChar {
    char32_t code = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool lineEnd = false; // the last character of its line
};
struct PageText {
    std::vector<TextChar> chars;
};

class PdfLibrary : public PageSource {
public:
    // `storeBytes`: how much of the fonts and images read MuPDF keeps for the pages read next.
    explicit PdfLibrary(size_t storeBytes = defaultStoreBytes);
    static constexpr size_t defaultStoreBytes = size_t{64} << 20;
    ~PdfLibrary() override;
    PdfLibrary(const PdfLibrary&) = delete;
    PdfLibrary& operator=(const PdfLibrary&) = delete;

    // Makes `path` the loaded document; a file that cannot be opened (missing, no regular file,
    // damaged, without a readable first page, locked by a password that `password` does not
    // open) leaves the document loaded before. Any thread may call it; it waits for the document
    // only to put the new one in its place, never while the file is read.
    bool loadFromFile(const std::string& path, const std::string& password);
    // Makes the document loaded in `other` this library's too, opened again from its file, under
    // `other`'s generation: its pages recorded here are drawn in a MuPDF context family of this
    // library's own, never sharing a lock with `other`'s. False, leaving what was loaded here
    // before, where the file on disk is no longer the one `other` opened (replaced or changed).
    bool loadSameAs(const PdfLibrary& other);
    // Changes whenever a document is loaded, so results can be tied to the document they came from.
    std::uint64_t generation() const { return generation_.load(); }

    // The generation and the file of the loaded document, read together.
    struct Identity {
        std::uint64_t generation = 0;
        std::string path;
    };
    Identity identity() const;

    std::string documentPath() const override;
    int pageCount() const override;
    std::optional<PageSize> pageSize(int page) const override;

    // The outline, nested entries listed after their parent, in document order.
    std::vector<OutlineEntry> outline() const;
    // Read when the document is opened: asking never waits on a page being read.
    DocumentInfo info() const;

    // Renders a page (1-based) at `dpi`; an empty image when the page does not exist or cannot
    // be drawn. Pages too large for `maxPixels` at that resolution are drawn at a lower one.
    // Draws in two bands on two threads. A cancelled render gives an empty image.
    PixelImage renderPage(int page, double dpi, RenderCancel* cancel = nullptr) const override;

    static constexpr std::int64_t maxPixels = 80'000'000;

    // Records a page (1-based) of the loaded document; nothing when it cannot be loaded. Stopped
    // through `stop`, the page recorded so far, not complete. `bounded` hears the page's size
    // as soon as it is known, before the page's content is read.
    std::optional<RecordedPage> recordPage(int page, RenderCancel* stop = nullptr,
                                           const std::function<void(PageSize)>& bounded = {}) const;
    // The page recorded, its drawing also sorted by where it lies on the page: a part of the page
    // is then drawn from what lies there, not from a walk of the whole page. Takes about as long
    // as sixteen walks through the page's drawing (the page drawn with nothing in view), and up
    // to as much memory again as the record. Nothing when stopped, failed, not a whole page, or
    // where the sorted drawing would take more than that (much of it spanning the page).
    std::optional<RecordedPage> sortRecorded(const RecordedPage& recorded,
                                             RenderCancel* stop = nullptr,
                                             DrawingContext* context = nullptr) const;
    // The parts of a page (1-based) whose drawing says its scale; none for most pages.
    std::vector<MeasuredArea> measuredAreas(int page) const;
    // The text of a page (1-based); nothing when the page cannot be loaded. Empty for a page
    // without a text layer (a scan).
    std::optional<PageText> pageText(int page) const;

    // The text of a recorded page, read from the record: the document is not touched, so pages
    // are read and drawn meanwhile. Without a drawing context, one is made for this call.
    std::optional<PageText> recordedText(const DisplayList& recorded,
                                         DrawingContext* context = nullptr) const;
    // A context for one thread's drawing; used by that thread only.
    DrawingContext newDrawingContext() const;
    // Draws `area` of a recorded page at `scale` device pixels per point, lines at least
    // `minLineWidth` device pixels wide (0: as the page says). Empty when cancelled or failed.
    // Without a drawing context, one is made for this call.
    PixelImage drawRecorded(const DisplayList& list, double scale, PixelArea area,
                            float minLineWidth, RenderCancel* cancel = nullptr,
                            DrawingContext* context = nullptr,
                            PixelFormat format = PixelFormat::Rgb) const;

    struct State; // MuPDF's context and the document, shared with what was recorded from it

private:
    // What tells that a file on disk is still the one opened: where it lies, its size and time.
    struct FileStamp {
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = 0, modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static std::optional<FileStamp> stampOf(const std::string& path);
    // Loads `path`; with `same`, only the file stamped so, under that generation.
    struct SameFile {
        FileStamp stamp;
        std::uint64_t generation = 0;
    };
    bool load(const std::string& path, const std::string& password,
              const std::optional<SameFile>& same);
    // `given` when it can draw `list` (a context of the family `list` was recorded in), else
    // `own` made for this call; null when MuPDF could not start.
    static DrawingContext* usableContext(const DisplayList& list, DrawingContext* given,
                                         DrawingContext& own);
    static DrawingContext newDrawingContext(const std::shared_ptr<State>& family);

    class PixelPool;
    friend class DisplayList;
    friend class DrawingContext;
    std::shared_ptr<State> state_; // kept alive by recorded pages too
    std::shared_ptr<PixelPool> pool_;
    // Not the document's: asking for the path or the outline never waits on a page being read.
    mutable std::mutex metadataMutex_;
    std::vector<OutlineEntry> outline_;
    DocumentInfo info_;
    std::string loadedPath_;
    std::string password_;                 // to open the same document again (loadSameAs)
    std::optional<FileStamp> loadedStamp_; // none where the file changed while it was opened
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<int> pageCount_{0}; // counted once per document: asking never waits on a worker
};

// Whether `path` names a regular file (not a folder, device or FIFO).
bool isRegularFile(const std::string& path);

// The resolution at which a page of `size` points fits `maxPixels` (at most `dpi`).
double boundedDpi(PageSize size, double dpi, std::int64_t maxPixels);

} // namespace pdf
