#include "pdf/environment.h"
#include "pdf/recorded_page.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace pdf {
namespace {

// Draws the part `band` (device pixels) of a display list into `samples`, which hold that band's
// rows of an image in `format` whose rows are `stride` bytes apart.
bool drawBand(fz_context* ctx, fz_display_list* list, fz_matrix ctm, fz_irect band,
              unsigned char* samples, fz_cookie* cookie, PixelFormat format = PixelFormat::Rgb) {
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
        device = fz_new_draw_device(ctx, fz_identity, pixmap);
        fz_run_display_list(ctx, list, device, ctm, fz_rect_from_irect(band), cookie);
        fz_close_device(ctx, device);
    }
    fz_catch(ctx) {
        ok = false;
    }
    fz_drop_device(ctx, device);
    fz_drop_pixmap(ctx, pixmap);
    return ok && !(cookie && std::atomic_ref<int>(cookie->abort).load(std::memory_order_relaxed));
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

PdfLibrary::PdfLibrary()
    : state_(std::make_shared<State>()), pool_(std::make_shared<PixelPool>()) {}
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
            if (!drawBand(context, list.get(), ctm, {area.x0, top, area.x1, bottom}, samples,
                          cookie))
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

DrawingContext::DrawingContext() = default;
DrawingContext::~DrawingContext() = default;
DrawingContext::DrawingContext(DrawingContext&& other) noexcept = default;
DrawingContext& DrawingContext::operator=(DrawingContext&& other) noexcept = default;
DrawingContext::operator bool() const {
    return owned_ && owned_->ctx;
}

DrawingContext PdfLibrary::newDrawingContext() const {
    DrawingContext context;
    std::lock_guard lock(state_->documentMutex);
    if (!state_->ctx)
        return context;
    context.owned_ = std::make_unique<DrawingContext::Owned>();
    context.owned_->state = state_;
    context.owned_->ctx.reset(fz_clone_context(state_->ctx));
    return context;
}

DrawingContext* PdfLibrary::usableContext(DrawingContext* given, DrawingContext& own) const {
    if (given && *given)
        return given;
    own = newDrawingContext();
    return own ? &own : nullptr;
}

PixelImage PdfLibrary::drawRecorded(const DisplayList& recorded, double scale, PixelArea area,
                                    float minLineWidth, RenderCancel* cancel,
                                    DrawingContext* context, PixelFormat format) const {
    if (area.width <= 0 || area.height <= 0 || !(scale > 0))
        return {};
    DrawingContext own;
    DrawingContext* drawing = usableContext(context, own);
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
    if (!drawBand(ctx, recorded.list(), ctm, band, image.pixels.get(),
                  cancel ? &cancel->cookies_->bands[0] : nullptr, format))
        return {};
    return image;
}

} // namespace pdf
