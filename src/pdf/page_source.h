#pragma once
// What printing and page export ask of the loaded document: its file, its pages' sizes and a
// page drawn at a resolution. The PDF layer answers; nothing here needs MuPDF.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pdf {

// How a pixel's bytes stand: red, green, blue; or as screens keep them, blue, green, red and a
// byte unused (on a little-endian machine the 32-bit word 0xffRRGGBB), shown without converting.
enum class PixelFormat { Rgb, Bgrx };

// 8-bit pixels in `format`, rows top to bottom, `stride` bytes apart.
struct PixelImage {
    int width = 0;
    int height = 0;
    int stride = 0;
    size_t size = 0;
    std::shared_ptr<unsigned char[]> pixels;
    PixelFormat format = PixelFormat::Rgb;
    bool empty() const { return size == 0; }
    size_t bytes() const { return size; }
    int bytesPerPixel() const { return format == PixelFormat::Rgb ? 3 : 4; }
};

struct PageSize {
    double width = 0; // points
    double height = 0;
    bool operator==(const PageSize&) const = default;
};

// A rectangle of device pixels, from the page's top-left corner.
struct PixelArea {
    int x = 0, y = 0, width = 0, height = 0;
    auto operator<=>(const PixelArea&) const = default;
};

class RenderCancel;

class PageSource {
public:
    virtual ~PageSource() = default;
    // The file of the loaded document; empty when none is loaded.
    virtual std::string documentPath() const = 0;
    virtual int pageCount() const = 0;
    // Nothing for a page (1-based) the document does not have.
    virtual std::optional<PageSize> pageSize(int page) const = 0;
    // The page drawn at `dpi`; an empty image when the page does not exist or cannot be drawn.
    virtual PixelImage renderPage(int page, double dpi, RenderCancel* cancel = nullptr) const = 0;
};

} // namespace pdf
