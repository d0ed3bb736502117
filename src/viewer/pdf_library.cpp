#include "viewer/pdf_library.h"

#include <mupdf/fitz.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

// MuPDF reports errors by longjmp: every fz_try below guards plain C values only, and no object
// with a destructor lives inside a try block.

namespace viewer {

struct RenderCancel::Cookies {
    std::array<fz_cookie, 2> bands{};
};

RenderCancel::RenderCancel() : cookies_(std::make_unique<Cookies>()) {}
RenderCancel::~RenderCancel() = default;

void RenderCancel::cancel() {
    // MuPDF polls these fields while it draws on other threads.
    for (auto& cookie : cookies_->bands)
        std::atomic_ref<int>(cookie.abort).store(1, std::memory_order_relaxed);
}

bool RenderCancel::cancelled() const {
    return std::atomic_ref<int>(cookies_->bands[0].abort).load(std::memory_order_relaxed) != 0;
}

namespace {

// MuPDF's locks. The allocation lock guards every reference count and is taken over a million
// times to draw a busy sheet, each time for a few instructions: a spin lock costs a fraction of a
// mutex there, alone or with two threads drawing. The others are held longer and stay mutexes.
class SpinLock {
public:
    void lock() {
        while (held_.test_and_set(std::memory_order_acquire))
            while (held_.test(std::memory_order_relaxed))
                std::this_thread::yield();
    }
    void unlock() { held_.clear(std::memory_order_release); }

private:
    std::atomic_flag held_;
};

struct MupdfLocks {
    SpinLock allocation;
    std::array<std::mutex, FZ_LOCK_MAX> others;
};

void lockMupdf(void* user, int lock) {
    auto* locks = static_cast<MupdfLocks*>(user);
    if (lock == FZ_LOCK_ALLOC)
        locks->allocation.lock();
    else
        locks->others[static_cast<size_t>(lock)].lock();
}
void unlockMupdf(void* user, int lock) {
    auto* locks = static_cast<MupdfLocks*>(user);
    if (lock == FZ_LOCK_ALLOC)
        locks->allocation.unlock();
    else
        locks->others[static_cast<size_t>(lock)].unlock();
}
void quiet(void*, const char*) {}

// MuPDF's memory, counted and capped: a small hostile file can describe images or shadings that
// would take gigabytes. Past the cap an allocation fails, MuPDF first empties its cache, and the
// page then fails to draw like any damaged page.
struct MemoryBudget {
    std::atomic<size_t> used{0};
    size_t limit;
};
constexpr size_t allocationHeader = alignof(std::max_align_t);
// What this thread's MuPDF calls hold: tells how much a recorded page takes.
thread_local std::ptrdiff_t threadHeldBytes = 0;

void* budgetMalloc(void* user, size_t size) {
    auto* budget = static_cast<MemoryBudget*>(user);
    if (size > budget->limit || budget->used.fetch_add(size) + size > budget->limit) {
        if (size <= budget->limit)
            budget->used.fetch_sub(size);
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + allocationHeader));
    if (!block) {
        budget->used.fetch_sub(size);
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    threadHeldBytes += static_cast<std::ptrdiff_t>(size);
    return block + allocationHeader;
}

void budgetFree(void* user, void* pointer) {
    if (!pointer)
        return;
    auto* block = static_cast<unsigned char*>(pointer) - allocationHeader;
    size_t size;
    std::memcpy(&size, block, sizeof size);
    static_cast<MemoryBudget*>(user)->used.fetch_sub(size);
    threadHeldBytes -= static_cast<std::ptrdiff_t>(size);
    std::free(block);
}

void* budgetRealloc(void* user, void* pointer, size_t size) {
    if (!pointer)
        return budgetMalloc(user, size);
    if (size == 0) {
        budgetFree(user, pointer);
        return nullptr;
    }
    void* grown = budgetMalloc(user, size);
    if (!grown)
        return nullptr;
    size_t old;
    std::memcpy(&old, static_cast<unsigned char*>(pointer) - allocationHeader, sizeof old);
    std::memcpy(grown, pointer, std::min(old, size));
    budgetFree(user, pointer);
    return grown;
}

fz_document* openDocument(fz_context* ctx, const char* path, const char* password) {
    fz_document* doc = nullptr;
    fz_var(doc);
    fz_try(ctx) {
        doc = fz_open_document(ctx, path);
        if (fz_needs_password(ctx, doc) && !fz_authenticate_password(ctx, doc, password))
            fz_throw(ctx, FZ_ERROR_GENERIC, "wrong password");
        if (fz_count_pages(ctx, doc) < 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "no pages");
    }
    fz_catch(ctx) {
        fz_drop_document(ctx, doc);
        doc = nullptr;
    }
    return doc;
}

int countPages(fz_context* ctx, fz_document* doc) {
    int count = 0;
    fz_var(count);
    fz_try(ctx) {
        count = fz_count_pages(ctx, doc);
    }
    fz_catch(ctx) {
        count = 0;
    }
    return std::max(count, 0);
}

using OutlineSink = void (*)(void* sink, const char* title, int page);

int pageOfLink(fz_context* ctx, fz_document* doc, const char* uri) {
    int page = -1;
    fz_var(page);
    fz_try(ctx) {
        if (uri && *uri) {
            float x = 0, y = 0;
            page = fz_page_number_from_location(ctx, doc, fz_resolve_link(ctx, doc, uri, &x, &y));
        }
    }
    fz_catch(ctx) {
        page = -1;
    }
    return page + 1;
}

// Walks the outline depth first: an entry, its children, then the entries after it. Walked
// with MuPDF's iterator rather than loaded as a tree, which a damaged outline can leave half
// built; the walk is bounded in depth and in entries.
void walkOutline(fz_context* ctx, fz_document* doc, OutlineSink sink, void* target) {
    constexpr int maxDepth = 64;
    constexpr int maxEntries = 100000;
    fz_outline_iterator* iterator = nullptr;
    fz_var(iterator);
    fz_try(ctx) {
        iterator = fz_new_outline_iterator(ctx, doc);
        int depth = 0;
        for (int entries = 0; entries < maxEntries; ++entries) {
            fz_outline_item* item = fz_outline_iterator_item(ctx, iterator);
            if (item) {
                sink(target, item->title ? item->title : "", pageOfLink(ctx, doc, item->uri));
                if (depth < maxDepth) {
                    const int down = fz_outline_iterator_down(ctx, iterator);
                    if (down == 0) {
                        ++depth;
                        continue;
                    }
                    if (down == 1)
                        fz_outline_iterator_up(ctx, iterator);
                }
            }
            // On to the next entry, climbing out of lists that have ended.
            while (fz_outline_iterator_next(ctx, iterator) != 0 && depth > 0) {
                fz_outline_iterator_up(ctx, iterator);
                --depth;
            }
            if (!fz_outline_iterator_item(ctx, iterator))
                break;
        }
    }
    fz_catch(ctx) {}
    fz_drop_outline_iterator(ctx, iterator);
}

// Loads a page for its bounds and, when `list` is given, records it as a display list; false
// when the page cannot be loaded. A recording stopped through `cookie` holds what was read so far.
bool loadPage(fz_context* ctx, fz_document* doc, int index, fz_rect* bounds, fz_display_list** list,
              fz_cookie* cookie = nullptr) {
    fz_page* page = nullptr;
    fz_device* device = nullptr;
    bool ok = true;
    fz_var(ok);
    fz_var(page);
    fz_var(device);
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, index);
        *bounds = fz_bound_page(ctx, page);
        if (list) {
            *list = fz_new_display_list(ctx, *bounds);
            device = fz_new_list_device(ctx, *list);
            fz_run_page(ctx, page, device, fz_identity, cookie);
            fz_close_device(ctx, device);
        }
    }
    fz_catch(ctx) {
        ok = false;
    }
    fz_drop_device(ctx, device);
    fz_drop_page(ctx, page);
    if (!ok && list) {
        fz_drop_display_list(ctx, *list);
        *list = nullptr;
    }
    return ok;
}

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

struct PdfLibrary::State {
    MupdfLocks locks;
    fz_locks_context lockContext{&locks, lockMupdf, unlockMupdf};
    MemoryBudget budget{{0}, size_t{1536} << 20};
    fz_alloc_context allocator{&budget, budgetMalloc, budgetRealloc, budgetFree};
    fz_context* ctx = nullptr;
    fz_document* doc = nullptr;
    std::mutex documentMutex; // the document is used by one thread at a time

    State() {
        // MuPDF's own store of fonts and images stays small: rendered tiles have a cache of their
        // own.
        ctx = fz_new_context(&allocator, &lockContext, size_t{64} << 20);
        if (!ctx)
            return;
        fz_set_warning_callback(ctx, quiet, nullptr);
        fz_set_error_callback(ctx, quiet, nullptr);
        fz_try(ctx) {
            fz_register_document_handlers(ctx);
        }
        fz_catch(ctx) {
            fz_drop_context(ctx);
            ctx = nullptr;
        }
    }
    ~State() {
        if (ctx) {
            fz_drop_document(ctx, doc);
            fz_drop_context(ctx);
        }
    }
};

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

bool PdfLibrary::loadFromFile(const std::string& path, const std::string& password) {
    std::lock_guard lock(state_->documentMutex);
    fz_context* ctx = state_->ctx;
    if (!ctx)
        return false;
    fz_document* opened = openDocument(ctx, path.c_str(), password.c_str());
    if (!opened)
        return false;
    ++generation_;
    fz_drop_document(ctx, state_->doc);
    state_->doc = opened;
    pageCount_ = countPages(ctx, opened);
    {
        std::lock_guard pathLock(pathMutex_);
        loadedPath_ = path;
    }
    outline_.clear();
    walkOutline(
        ctx, state_->doc,
        [](void* target, const char* title, int page) {
            static_cast<std::vector<OutlineEntry>*>(target)->push_back({title, page});
        },
        &outline_);
    return true;
}

std::string PdfLibrary::documentPath() const {
    std::lock_guard lock(pathMutex_);
    return loadedPath_;
}

int PdfLibrary::pageCount() const {
    return pageCount_.load();
}

std::optional<PageSize> PdfLibrary::pageSize(int page) const {
    std::lock_guard lock(state_->documentMutex);
    if (!state_->doc || page < 1 || page > pageCount_)
        return std::nullopt;
    fz_rect bounds;
    if (!loadPage(state_->ctx, state_->doc, page - 1, &bounds, nullptr))
        return std::nullopt;
    return PageSize{bounds.x1 - bounds.x0, bounds.y1 - bounds.y0};
}

int PdfLibrary::outlineId(int index) const {
    return index >= 1 && index <= outlineCount() ? index : 0;
}

std::string PdfLibrary::outlineTitle(int id) const {
    return outlineId(id) ? outline_[static_cast<size_t>(id - 1)].title : std::string();
}

int PdfLibrary::outlinePage(int id) const {
    return outlineId(id) ? outline_[static_cast<size_t>(id - 1)].page : 0;
}

double boundedDpi(PageSize size, double dpi, std::int64_t maxPixels) {
    const double pixels = size.width * dpi / 72.0 * size.height * dpi / 72.0;
    if (!(pixels > static_cast<double>(maxPixels)))
        return dpi;
    return dpi * std::sqrt(static_cast<double>(maxPixels) / pixels) * 0.999;
}

namespace {
struct ContextDropper {
    void operator()(fz_context* ctx) const { fz_drop_context(ctx); }
};
using ContextOwner = std::unique_ptr<fz_context, ContextDropper>;
struct ListDropper {
    fz_context* ctx;
    void operator()(fz_display_list* list) const { fz_drop_display_list(ctx, list); }
};
using ListOwner = std::unique_ptr<fz_display_list, ListDropper>;
} // namespace

RgbImage PdfLibrary::renderPage(int page, double dpi, RenderCancel* cancel) const {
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
    RgbImage image;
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

class DisplayList {
public:
    DisplayList(std::shared_ptr<PdfLibrary::State> state, fz_context* ctx, fz_display_list* list,
                fz_rect bounds)
        : state_(std::move(state)), ctx_(ctx), list_(list), bounds_(bounds) {}
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;
    ~DisplayList() {
        fz_drop_display_list(ctx_, list_);
        fz_drop_context(ctx_);
    }
    fz_display_list* list() const { return list_; }
    fz_rect bounds() const { return bounds_; }

private:
    std::shared_ptr<PdfLibrary::State> state_; // outlives the context cloned from it
    fz_context* ctx_;
    fz_display_list* list_;
    fz_rect bounds_;
};

std::optional<RecordedPage> PdfLibrary::recordPage(int page, RenderCancel* stop) const {
    std::lock_guard lock(state_->documentMutex);
    if (!state_->ctx || !state_->doc || page < 1 || page > pageCount_)
        return std::nullopt;
    ContextOwner ctx(fz_clone_context(state_->ctx));
    if (!ctx)
        return std::nullopt;
    const std::ptrdiff_t heldBefore = threadHeldBytes;
    fz_rect bounds;
    fz_display_list* list = nullptr;
    fz_cookie* cookie = stop ? &stop->cookies_->bands[0] : nullptr;
    if (!loadPage(ctx.get(), state_->doc, page - 1, &bounds, &list, cookie) || !list)
        return std::nullopt;
    RecordedPage recorded;
    recorded.complete = !stop || !stop->cancelled();
    recorded.size = {bounds.x1 - bounds.x0, bounds.y1 - bounds.y0};
    recorded.bytes = static_cast<size_t>(std::max<std::ptrdiff_t>(threadHeldBytes - heldBefore, 0));
    recorded.generation = generation_.load();
    recorded.list = std::make_shared<const DisplayList>(state_, ctx.release(), list, bounds);
    return recorded;
}

namespace {

// Copies MuPDF's structured text into plain values; the text page is dropped by the caller.
void collectText(const fz_stext_page* text, fz_rect bounds, PageText& out) {
    for (const fz_stext_block* block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (const fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
            for (const fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
                const fz_rect box = fz_rect_from_quad(ch->quad);
                out.chars.push_back({static_cast<char32_t>(ch->c), box.x0 - bounds.x0,
                                     box.y0 - bounds.y0, box.x1 - bounds.x0, box.y1 - bounds.y0,
                                     false});
            }
            if (!out.chars.empty())
                out.chars.back().lineEnd = true;
        }
    }
}

bool extractText(fz_context* ctx, fz_document* doc, int index, PageText& out) {
    fz_page* page = nullptr;
    fz_stext_page* text = nullptr;
    fz_rect bounds = fz_empty_rect;
    bool ok = true;
    fz_var(page);
    fz_var(text);
    fz_var(ok);
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, index);
        bounds = fz_bound_page(ctx, page);
        fz_stext_options options{};
        options.flags = FZ_STEXT_DEHYPHENATE | FZ_STEXT_MEDIABOX_CLIP;
        text = fz_new_stext_page_from_page(ctx, page, &options);
    }
    fz_catch(ctx) {
        ok = false;
    }
    if (ok && text)
        collectText(text, bounds, out); // C++ work outside the try block
    fz_drop_stext_page(ctx, text);
    fz_drop_page(ctx, page);
    return ok;
}

} // namespace

std::optional<PageText> PdfLibrary::pageText(int page) const {
    std::lock_guard lock(state_->documentMutex);
    if (!state_->ctx || !state_->doc || page < 1 || page > pageCount_)
        return std::nullopt;
    PageText text;
    if (!extractText(state_->ctx, state_->doc, page - 1, text))
        return std::nullopt;
    return text;
}

struct DrawingContext::Owned {
    std::shared_ptr<PdfLibrary::State> state; // outlives the context cloned from it
    ContextOwner ctx;
};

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

RgbImage PdfLibrary::drawRecorded(const DisplayList& recorded, double scale, PixelArea area,
                                  float minLineWidth, RenderCancel* cancel, DrawingContext* context,
                                  PixelFormat format) const {
    if (area.width <= 0 || area.height <= 0 || !(scale > 0))
        return {};
    DrawingContext ownContext;
    if (!context || !*context) {
        ownContext = newDrawingContext();
        context = &ownContext;
    }
    if (!*context)
        return {};
    fz_context* ctx = context->owned_->ctx.get();
    fz_set_graphics_min_line_width(ctx, minLineWidth);
    const fz_rect bounds = recorded.bounds();
    const fz_matrix ctm = fz_concat(fz_translate(-bounds.x0, -bounds.y0),
                                    fz_scale(static_cast<float>(scale), static_cast<float>(scale)));
    RgbImage image;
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

} // namespace viewer
