/*
 * Times MuPDF used directly, as the baseline a viewer without the program's PDF layer would reach.
 * Each call or object makes its own fz_context, opens the file and draws into a white pixmap
 * covering exactly the requested pixel area. withLoadedPage and drawArea wrap MuPDF's
 * fz_try/fz_catch so that the page, document, device and pixmap are dropped on success and on
 * error alike, with errors reported as false; the public calls turn that into -1.
 * PlainOpenDocument keeps the document open and loads the page on each draw, while
 * PlainRecordedPage records a display list once in its constructor and replays it. Each Owned
 * struct drops its objects before their context.
 */
#include "plain_viewer.h"

// MuPDF itself, not the program's PDF layer: the baseline is what a viewer without one would do.
extern "C" {
#include <mupdf/fitz.h>
}

#include <chrono>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Page coordinates from the page's top-left corner, scaled: as the viewer places its pixels.
fz_matrix pageToDevice(fz_rect bounds, double scale) {
    // Translation is applied before scaling, so the page's top-left corner lands at device (0,0):
    // with bounds x0=10, y0=0 and scale 2, page point (10,20) becomes (0,40).
    return fz_concat(fz_translate(-bounds.x0, -bounds.y0),
                     fz_scale(static_cast<float>(scale), static_cast<float>(scale)));
}

// Opens `file` in `ctx`, loads `page` (1-based) and hands it to `use`; both are let go of after.
// False when the file or the page cannot be read, or `use` says so.
template <typename Use>
bool withLoadedPage(fz_context* ctx, const std::string& file, int page, Use use) {
    fz_document* doc = nullptr;
    fz_page* loaded = nullptr;
    bool ok = true;
    // fz_var keeps these values through fz_catch's longjmp, so the drops below see what fz_try
    // assigned.
    fz_var(doc);
    fz_var(loaded);
    fz_var(ok);
    fz_try(ctx) {
        // Each context is new, so document handlers are registered on every open.
        fz_register_document_handlers(ctx);
        doc = fz_open_document(ctx, file.c_str());
        loaded = fz_load_page(ctx, doc, page - 1);
        ok = use(loaded);
    }
    fz_catch(ctx) {
        ok = false;
    }
    // Runs after both fz_try and fz_catch, so whatever was made is let go; the context stays with
    // the caller.
    fz_drop_page(ctx, loaded);
    fz_drop_document(ctx, doc);
    return ok;
}

// Draws into a white pixmap of `area`: what a viewer puts on the screen.
template <typename Run> bool drawArea(fz_context* ctx, pdf::PixelArea area, Run run) {
    fz_pixmap* pixmap = nullptr;
    fz_device* device = nullptr;
    bool ok = true;
    fz_var(pixmap);
    fz_var(device);
    fz_var(ok);
    fz_try(ctx) {
        const fz_irect box{area.x, area.y, area.x + area.width, area.y + area.height};
        // The pixmap's origin is the area's corner, so device pixels map straight onto it and only
        // the area is drawn.
        pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_bgr(ctx), box, nullptr, 1);
        // 255 fills every byte, giving an opaque white background.
        fz_clear_pixmap_with_value(ctx, pixmap, 255);
        device = fz_new_draw_device(ctx, fz_identity, pixmap);
        // The box is passed as an fz_rect for callers that limit their run to it;
        // PlainOpenDocument ignores it.
        run(device, fz_rect_from_irect(box));
        fz_close_device(ctx, device);
    }
    fz_catch(ctx) {
        ok = false;
    }
    fz_drop_device(ctx, device);
    fz_drop_pixmap(ctx, pixmap);
    return ok;
}

} // namespace

double plainFirstViewMillis(const std::string& file, int page, double scale, pdf::PixelArea area,
                            float minLineWidth) {
    // The timing spans opening, drawing and closing, so the inner block ends before the clock is
    // read.
    const auto start = Clock::now();
    {
        const PlainOpenDocument document(file);
        if (document.drawMillis(page, scale, area, minLineWidth) < 0)
            return -1;
    } // closed: the plain viewer's time ends with the document let go of
    return millisSince(start);
}

struct PlainRecordedPage::Owned {
    fz_context* ctx = nullptr;
    fz_display_list* list = nullptr;
    fz_rect bounds{};
    // With no context nothing was made, so there is nothing to drop.
    ~Owned() {
        if (ctx) {
            fz_drop_display_list(ctx, list);
            fz_drop_context(ctx);
        }
    }
};

PlainRecordedPage::PlainRecordedPage(const std::string& file, int page)
    : owned_(std::make_unique<Owned>()) {
    // Without a context, list stays null and drawMillis returns -1.
    owned_->ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!owned_->ctx)
        return;
    // withLoadedPage's result is not checked; on failure list stays null, which drawMillis
    // rejects.
    withLoadedPage(owned_->ctx, file, page, [&](fz_page* loaded) {
        owned_->bounds = fz_bound_page(owned_->ctx, loaded);
        owned_->list = fz_new_display_list_from_page(owned_->ctx, loaded);
        return true;
    });
}

PlainRecordedPage::~PlainRecordedPage() = default;

double PlainRecordedPage::drawMillis(double scale, pdf::PixelArea area, float minLineWidth) const {
    // An empty area or missing record fails before the clock starts.
    if (!owned_->list || area.width <= 0 || area.height <= 0)
        return -1;
    const auto start = Clock::now();
    fz_context* ctx = owned_->ctx;
    // Set on the object's own context, so each record can be drawn with its own width.
    fz_set_graphics_min_line_width(ctx, minLineWidth);
    // Uses the bounds kept when recording, since the page is no longer loaded.
    const fz_matrix ctm = pageToDevice(owned_->bounds, scale);
    const bool ok = drawArea(ctx, area, [&](fz_device* device, fz_rect box) {
        // box limits the display list's run to commands that touch the drawn area.
        fz_run_display_list(ctx, owned_->list, device, ctm, box, nullptr);
    });
    return ok ? millisSince(start) : -1;
}

struct PlainOpenDocument::Owned {
    fz_context* ctx = nullptr;
    fz_document* doc = nullptr;
    ~Owned() {
        if (ctx) {
            fz_drop_document(ctx, doc);
            fz_drop_context(ctx);
        }
    }
};

// Opening happens here, outside any drawMillis timing; a failure leaves doc null.
PlainOpenDocument::PlainOpenDocument(const std::string& file) : owned_(std::make_unique<Owned>()) {
    owned_->ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!owned_->ctx)
        return;
    fz_context* ctx = owned_->ctx;
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
        owned_->doc = fz_open_document(ctx, file.c_str());
    }
    fz_catch(ctx) {
        owned_->doc = nullptr;
    }
}

PlainOpenDocument::~PlainOpenDocument() = default;

double PlainOpenDocument::drawMillis(int page, double scale, pdf::PixelArea area,
                                     float minLineWidth) const {
    if (!owned_->doc)
        return -1;
    // The time covers loading the page, drawing and dropping the page, not opening the document.
    const auto start = Clock::now();
    fz_context* ctx = owned_->ctx;
    fz_set_graphics_min_line_width(ctx, minLineWidth);
    fz_page* loaded = nullptr;
    bool ok = true;
    fz_var(loaded);
    fz_var(ok);
    fz_try(ctx) {
        // Pages are 1-based here and 0-based in MuPDF; the page is loaded on each call and dropped
        // below.
        loaded = fz_load_page(ctx, owned_->doc, page - 1);
        const fz_matrix ctm = pageToDevice(fz_bound_page(ctx, loaded), scale);
        ok = drawArea(ctx, area, [&](fz_device* device, fz_rect) {
            fz_run_page(ctx, loaded, device, ctm, nullptr);
        });
    }
    fz_catch(ctx) {
        ok = false;
    }
    fz_drop_page(ctx, loaded);
    return ok ? millisSince(start) : -1;
}

} // namespace bench
