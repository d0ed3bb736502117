#include "pdf/environment.h"
#include "pdf/recorded_page.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

namespace pdf {
namespace {

// The device pixels of `grid`'s cell (`column`, `row`) for a page drawn with `ctm`: the cells'
// pixels meet without a gap or overlap, the outer cells reaching past the page.
fz_irect cellPixels(const CellGrid& grid, fz_rect bounds, fz_matrix ctm, int column, int row) {
    auto edge = [](int index, int count, float from, float length, float scale, float offset) {
        if (index <= 0)
            return std::numeric_limits<int>::min() / 2;
        if (index >= count)
            return std::numeric_limits<int>::max() / 2;
        return static_cast<int>(std::lround((from + length * index / count) * scale + offset));
    };
    const float width = bounds.x1 - bounds.x0, height = bounds.y1 - bounds.y0;
    return {edge(column, grid.columns, bounds.x0, width, ctm.a, ctm.e),
            edge(row, grid.rows, bounds.y0, height, ctm.d, ctm.f),
            edge(column + 1, grid.columns, bounds.x0, width, ctm.a, ctm.e),
            edge(row + 1, grid.rows, bounds.y0, height, ctm.d, ctm.f)};
}

// The cells to draw `band` from, each with its pixels in the band; none where the whole record
// serves as well: the band covers every cell, or a cell's margin (what it holds beyond its
// edges) spans under a few pixels at this scale, too little to be exact.
std::vector<std::pair<fz_display_list*, fz_irect>> cellsFor(const CellGrid& grid, fz_rect bounds,
                                                            fz_matrix ctm, fz_irect band) {
    constexpr float marginPixels = 4;
    std::vector<std::pair<fz_display_list*, fz_irect>> parts;
    if (grid.cells.empty() || ctm.b != 0 || ctm.c != 0 || grid.margin * ctm.a < marginPixels ||
        grid.margin * ctm.d < marginPixels)
        return parts;
    for (int row = 0; row < grid.rows; ++row)
        for (int column = 0; column < grid.columns; ++column) {
            const fz_irect part =
                fz_intersect_irect(cellPixels(grid, bounds, ctm, column, row), band);
            if (!fz_is_empty_irect(part))
                parts.emplace_back(grid.cells[static_cast<size_t>(row * grid.columns + column)],
                                   part);
        }
    if (parts.size() == grid.cells.size())
        parts.clear();
    return parts;
}

// Whether the work `cookie` follows has been stopped.
bool stopped(fz_cookie* cookie) {
    return cookie && std::atomic_ref<int>(cookie->abort).load(std::memory_order_relaxed);
}

// Draws the part `band` (device pixels) of a recorded page into `samples`, which hold that
// band's rows of an image in `format` whose rows are `stride` bytes apart. From the cells the
// band covers where the page is sorted, each cell drawing its own pixels.
bool drawBand(fz_context* ctx, fz_display_list* list, const CellGrid& grid, fz_rect bounds,
              fz_matrix ctm, fz_irect band, unsigned char* samples, fz_cookie* cookie,
              PixelFormat format = PixelFormat::Rgb) {
    const auto cells = cellsFor(grid, bounds, ctm, band);
    fz_pixmap* pixmap = nullptr;
    fz_device* device = nullptr;
    bool ok = true;
    const bool screen = format == PixelFormat::Bgrx;
    fz_var(ok);
    fz_var(pixmap);
    fz_var(device);
    fz_try(ctx) {
        // The screen's fourth byte is an alpha channel here, cleared opaque with the rest.
        pixmap =
            fz_new_pixmap_with_bbox_and_data(ctx, screen ? fz_device_bgr(ctx) : fz_device_rgb(ctx),
                                             band, nullptr, screen ? 1 : 0, samples);
        fz_clear_pixmap_with_value(ctx, pixmap, 255);
        if (cells.empty()) {
            device = fz_new_draw_device(ctx, fz_identity, pixmap);
            fz_run_display_list(ctx, list, device, ctm, fz_rect_from_irect(band), cookie);
            fz_close_device(ctx, device);
        } else {
            for (const auto& [cell, part] : cells) {
                // Marks only the cell's pixels; what lies a pixel beyond them is run too, for
                // the edges it blurs into them.
                device = fz_new_draw_device_with_bbox(ctx, fz_identity, pixmap, &part);
                fz_run_display_list(ctx, cell, device, ctm,
                                    fz_rect_from_irect(fz_expand_irect(part, 1)), cookie);
                fz_close_device(ctx, device);
                fz_drop_device(ctx, device);
                device = nullptr;
            }
        }
    }
    fz_catch(ctx) {
        ok = false;
    }
    fz_drop_device(ctx, device);
    fz_drop_pixmap(ctx, pixmap);
    return ok && !stopped(cookie);
}

// What of `list` reaches into `area` (points), in its order, as a list of its own; null when
// it fails or is stopped.
fz_display_list* recordArea(fz_context* ctx, fz_display_list* list, fz_rect area,
                            fz_cookie* cookie) {
    fz_display_list* part = nullptr;
    fz_device* device = nullptr;
    fz_var(part);
    fz_var(device);
    fz_try(ctx) {
        part = fz_new_display_list(ctx, fz_bound_display_list(ctx, list));
        device = fz_new_list_device(ctx, part);
        fz_run_display_list(ctx, list, device, fz_identity, area, cookie);
        fz_close_device(ctx, device);
    }
    fz_catch(ctx) {
        fz_drop_display_list(ctx, part);
        part = nullptr;
    }
    fz_drop_device(ctx, device);
    if (part && stopped(cookie)) {
        fz_drop_display_list(ctx, part);
        part = nullptr;
    }
    return part;
}

} // namespace

// Keeps the memory of the last page image that went away, so that the next page of that size is
// drawn into memory that is already mapped: a large page costs tens of thousands of page faults.
class PdfLibrary::PixelPool : public std::enable_shared_from_this<PixelPool> {
public:
    std::shared_ptr<unsigned char[]> take(size_t size) {
        std::unique_ptr<unsigned char[]> buffer;
        {
            std::lock_guard lock(mutex_);
            if (spare_ && spareSize_ >= size && spareSize_ / 2 <= size) {
                buffer = std::move(spare_);
                size = spareSize_;
            }
        }
        if (!buffer)
            buffer = std::make_unique_for_overwrite<unsigned char[]>(size);
        std::weak_ptr<PixelPool> pool = weak_from_this();
        return std::shared_ptr<unsigned char[]>(buffer.release(), [pool, size](unsigned char* p) {
            std::unique_ptr<unsigned char[]> owned(p);
            if (auto alive = pool.lock())
                alive->giveBack(std::move(owned), size);
        });
    }

private:
    void giveBack(std::unique_ptr<unsigned char[]> buffer, size_t size) {
        std::lock_guard lock(mutex_);
        spare_ = std::move(buffer); // the older spare, if any, is freed here
        spareSize_ = size;
    }
    std::mutex mutex_;
    std::unique_ptr<unsigned char[]> spare_;
    size_t spareSize_ = 0;
};

PdfLibrary::PdfLibrary(size_t storeBytes)
    : state_(std::make_shared<State>(storeBytes)), pool_(std::make_shared<PixelPool>()) {}
PdfLibrary::~PdfLibrary() = default;

double boundedDpi(PageSize size, double dpi, std::int64_t maxPixels) {
    const double pixels = size.width * dpi / 72.0 * size.height * dpi / 72.0;
    if (!(pixels > static_cast<double>(maxPixels)))
        return dpi;
    return dpi * std::sqrt(static_cast<double>(maxPixels) / pixels) * 0.999;
}

PixelImage PdfLibrary::renderPage(int page, double dpi, RenderCancel* cancel) const {
    // A context serves one thread at a time: this call draws with two contexts of its own,
    // cloned while the document is locked, and leaves the library's context to the other calls.
    // Declared before the list, so the list is dropped while its context still lives.
    ContextOwner ctx, helperCtx;
    ListOwner list(nullptr, {nullptr});
    fz_rect bounds;
    {
        std::lock_guard lock(state_->documentMutex);
        if (!state_->ctx || !state_->doc || page < 1 || page > pageCount_ || !(dpi > 0))
            return {};
        ctx.reset(fz_clone_context(state_->ctx));
        helperCtx.reset(fz_clone_context(state_->ctx));
        fz_display_list* recorded = nullptr;
        if (!ctx || !loadPage(ctx.get(), state_->doc, page - 1, &bounds, &recorded))
            return {};
        list = ListOwner(recorded, {ctx.get()});
    }
    const double scale =
        boundedDpi({bounds.x1 - bounds.x0, bounds.y1 - bounds.y0}, dpi, maxPixels) / 72.0;
    const fz_matrix ctm = fz_scale(static_cast<float>(scale), static_cast<float>(scale));
    const fz_irect area = fz_round_rect(fz_transform_rect(bounds, ctm));
    PixelImage image;
    image.width = area.x1 - area.x0;
    image.height = area.y1 - area.y0;
    if (image.width <= 0 || image.height <= 0)
        return {};
    image.stride = image.width * 3;
    // Not zero-filled: every byte is drawn over.
    image.size = static_cast<size_t>(image.stride) * static_cast<size_t>(image.height);
    image.pixels = pool_->take(image.size);

    // Horizontal stripes taken in turn by two threads with a context each. Four balance the
    // threads where the drawing is unevenly spread; more cost more than they save, as every
    // stripe walks the whole display list.
    const int stripes = std::clamp(image.height, 1, 4);
    std::atomic<int> nextStripe{0};
    std::atomic<bool> failed{false};
    auto drawStripes = [&](fz_context* context, fz_cookie* cookie) {
        for (int stripe; (stripe = nextStripe.fetch_add(1)) < stripes && !failed;) {
            const int top = area.y0 + image.height * stripe / stripes;
            const int bottom = area.y0 + image.height * (stripe + 1) / stripes;
            unsigned char* samples = image.pixels.get() + static_cast<size_t>(top - area.y0) *
                                                              static_cast<size_t>(image.stride);
            if (!drawBand(context, list.get(), {}, bounds, ctm, {area.x0, top, area.x1, bottom},
                          samples, cookie))
                failed = true;
        }
    };
    fz_cookie* firstCookie = cancel ? &cancel->cookies_->bands[0] : nullptr;
    fz_cookie* secondCookie = cancel ? &cancel->cookies_->bands[1] : nullptr;
    {
        std::jthread helper;
        if (helperCtx && stripes > 1) {
            try {
                helper = std::jthread([&] { drawStripes(helperCtx.get(), secondCookie); });
            } catch (const std::system_error&) {
            }
        }
        drawStripes(ctx.get(), firstCookie);
    } // the helper has joined
    if (failed)
        return {};
    return image;
}

std::optional<RecordedPage>
PdfLibrary::recordPage(int page, RenderCancel* stop,
                       const std::function<void(PageSize)>& bounded) const {
    std::lock_guard lock(state_->documentMutex);
    if (!state_->ctx || !state_->doc || page < 1 || page > pageCount_)
        return std::nullopt;
    ContextOwner ctx(fz_clone_context(state_->ctx));
    if (!ctx)
        return std::nullopt;
    const std::ptrdiff_t heldBefore = bytesHeldByThisThread();
    fz_rect bounds;
    fz_display_list* list = nullptr;
    fz_cookie* cookie = stop ? &stop->cookies_->bands[0] : nullptr;
    if (!loadPage(ctx.get(), state_->doc, page - 1, &bounds, &list, cookie, bounded) || !list)
        return std::nullopt;
    RecordedPage recorded;
    recorded.complete = !stop || !stop->cancelled();
    recorded.size = {bounds.x1 - bounds.x0, bounds.y1 - bounds.y0};
    recorded.bytes =
        static_cast<size_t>(std::max<std::ptrdiff_t>(bytesHeldByThisThread() - heldBefore, 0));
    recorded.generation = generation_.load();
    recorded.list = std::make_shared<const DisplayList>(state_, ctx.release(), list, bounds);
    return recorded;
}

std::optional<RecordedPage> PdfLibrary::sortRecorded(const RecordedPage& recorded,
                                                     RenderCancel* stop,
                                                     DrawingContext* context) const {
    if (!recorded.list || !recorded.complete || !recorded.list->grid().cells.empty())
        return std::nullopt;
    DrawingContext own;
    DrawingContext* drawing = usableContext(*recorded.list, context, own);
    if (!drawing)
        return std::nullopt;
    // The sorted page keeps a context of its own to let its lists go with.
    ContextOwner ctx(fz_clone_context(drawing->owned_->ctx.get()));
    if (!ctx)
        return std::nullopt;
    const fz_rect bounds = recorded.list->bounds();
    const float width = bounds.x1 - bounds.x0, height = bounds.y1 - bounds.y0;
    if (!(width > 0) || !(height > 0))
        return std::nullopt;
    CellGrid grid;
    // About sixteen cells, near square: a view zoomed in covers one to four of them.
    constexpr double cellsWanted = 16;
    grid.columns =
        std::clamp(static_cast<int>(std::lround(std::sqrt(cellsWanted * width / height))), 1, 16);
    grid.rows = std::clamp(static_cast<int>(std::lround(cellsWanted / grid.columns)), 1, 16);
    // Wide enough to span a few pixels from a little under a fit of the page upwards.
    grid.margin = std::max(4.0f, std::max(width, height) / 256);
    const std::ptrdiff_t heldBefore = bytesHeldByThisThread();
    fz_cookie* cookie = stop ? &stop->cookies_->bands[0] : nullptr;
    bool ok = true;
    grid.cells.reserve(static_cast<size_t>(grid.columns * grid.rows));
    for (int row = 0; row < grid.rows && ok; ++row)
        for (int column = 0; column < grid.columns && ok; ++column) {
            const fz_rect area{bounds.x0 + width * column / grid.columns - grid.margin,
                               bounds.y0 + height * row / grid.rows - grid.margin,
                               bounds.x0 + width * (column + 1) / grid.columns + grid.margin,
                               bounds.y0 + height * (row + 1) / grid.rows + grid.margin};
            fz_display_list* cell = recordArea(ctx.get(), recorded.list->list(), area, cookie);
            if (cell)
                grid.cells.push_back(cell);
            // Drawing that spans many cells is held once in each: past the record's own size,
            // sorting costs more memory than the walks it saves.
            ok = cell && bytesHeldByThisThread() - heldBefore <=
                             static_cast<std::ptrdiff_t>(recorded.bytes);
        }
    fz_display_list* whole = fz_keep_display_list(ctx.get(), recorded.list->list());
    RecordedPage sorted = recorded;
    sorted.list =
        std::make_shared<const DisplayList>(state_, ctx.release(), whole, bounds, std::move(grid));
    if (!ok)
        return std::nullopt; // the cells made so far go with `sorted`
    sorted.bytes =
        recorded.bytes +
        static_cast<size_t>(std::max<std::ptrdiff_t>(bytesHeldByThisThread() - heldBefore, 0));
    sorted.sorted = true;
    return sorted;
}

DrawingContext::DrawingContext() = default;
DrawingContext::~DrawingContext() = default;
DrawingContext::DrawingContext(DrawingContext&& other) noexcept = default;
DrawingContext& DrawingContext::operator=(DrawingContext&& other) noexcept = default;
DrawingContext::operator bool() const {
    return owned_ && owned_->ctx;
}

DrawingContext PdfLibrary::newDrawingContext() const {
    return newDrawingContext(state_);
}

DrawingContext PdfLibrary::newDrawingContext(const std::shared_ptr<State>& family) {
    DrawingContext context;
    std::lock_guard lock(family->documentMutex);
    if (!family->ctx)
        return context;
    context.owned_ = std::make_unique<DrawingContext::Owned>();
    context.owned_->state = family;
    context.owned_->ctx.reset(fz_clone_context(family->ctx));
    return context;
}

DrawingContext* PdfLibrary::usableContext(const DisplayList& list, DrawingContext* given,
                                          DrawingContext& own) {
    // MuPDF's locks guard a family's objects: a context of another family would not.
    if (given && *given && given->owned_->state == list.family())
        return given;
    own = newDrawingContext(list.family());
    return own ? &own : nullptr;
}

PixelImage PdfLibrary::drawRecorded(const DisplayList& recorded, double scale, PixelArea area,
                                    float minLineWidth, RenderCancel* cancel,
                                    DrawingContext* context, PixelFormat format) const {
    if (area.width <= 0 || area.height <= 0 || !(scale > 0))
        return {};
    DrawingContext own;
    DrawingContext* drawing = usableContext(recorded, context, own);
    if (!drawing)
        return {};
    fz_context* ctx = drawing->owned_->ctx.get();
    fz_set_graphics_min_line_width(ctx, minLineWidth);
    const fz_rect bounds = recorded.bounds();
    const fz_matrix ctm = fz_concat(fz_translate(-bounds.x0, -bounds.y0),
                                    fz_scale(static_cast<float>(scale), static_cast<float>(scale)));
    PixelImage image;
    image.format = format;
    image.width = area.width;
    image.height = area.height;
    image.stride = area.width * image.bytesPerPixel();
    image.size = static_cast<size_t>(image.stride) * static_cast<size_t>(image.height);
    image.pixels = pool_->take(image.size);
    const fz_irect band{area.x, area.y, area.x + area.width, area.y + area.height};
    if (!drawBand(ctx, recorded.list(), recorded.grid(), recorded.bounds(), ctm, band,
                  image.pixels.get(), cancel ? &cancel->cookies_->bands[0] : nullptr, format))
        return {};
    return image;
}

} // namespace pdf
