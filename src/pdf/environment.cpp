/*
 * Sets up MuPDF's environment for the PDF layer. The lock callbacks map MuPDF's lock numbers onto
 * MupdfLocks. The allocator charges every block to a shared MemoryBudget and to a per-thread
 * tally. State builds the library's context from the locks and allocator it owns, then clones a
 * second context for opening files. RenderCancel's cookies let drawing threads be stopped, and
 * loadPage turns a page into its bounds and, optionally, a display list.
 */
#include "pdf/environment.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pdf {

RenderCancel::RenderCancel() : cookies_(std::make_unique<Cookies>()) {}
RenderCancel::~RenderCancel() = default;

// Each drawing thread polls its own cookie, so both are set.
void RenderCancel::cancel() {
    // MuPDF polls these fields while it works on other threads.
    for (auto& cookie : cookies_->bands)
        std::atomic_ref<int>(cookie.abort).store(1, std::memory_order_relaxed);
}

bool RenderCancel::cancelled() const {
    // Only the first cookie is read, since cancel always sets both together.
    return std::atomic_ref<int>(cookies_->bands[0].abort).load(std::memory_order_relaxed) != 0;
}

namespace {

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

// The header keeps the pointer handed back as aligned as malloc's own, and holds the block's size
// for free and realloc.
constexpr size_t allocationHeader = alignof(std::max_align_t);
// Frees are subtracted on the freeing thread, so a thread that frees others' blocks can go
// negative, which is why the type is signed.
thread_local std::ptrdiff_t threadHeldBytes = 0;

void* budgetMalloc(void* user, size_t size) {
    auto* budget = static_cast<MemoryBudget*>(user);
    // Testing size against the limit first keeps the fetch_add from wrapping. Example: with a
    // limit of 1536 MiB and 1500 MiB used, a 40 MiB request sees 1540 > 1536, is taken back and
    // fails.
    if (size > budget->limit || budget->used.fetch_add(size) + size > budget->limit) {
        // A size over the limit was never added, so there is nothing to take back.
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
    auto* budget = static_cast<MemoryBudget*>(user);
    auto* block = static_cast<unsigned char*>(pointer) - allocationHeader;
    size_t old;
    std::memcpy(&old, block, sizeof old);
    // Grown in place where malloc can: the rasterizer grows its edge lists all the time, and
    // copying them each time made drawing half as slow again.
    if (size > old && (size > budget->limit ||
                       budget->used.fetch_add(size - old) + (size - old) > budget->limit)) {
        // Growth is charged before realloc, only the difference; a shrink is credited only after
        // realloc succeeds.
        if (size <= budget->limit)
            budget->used.fetch_sub(size - old);
        return nullptr;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + allocationHeader));
    if (!grown) {
        if (size > old)
            budget->used.fetch_sub(size - old);
        return nullptr; // the old block stays, as realloc leaves it
    }
    // If realloc fails, the count still matches the old block.
    if (size < old)
        budget->used.fetch_sub(old - size);
    std::memcpy(grown, &size, sizeof size);
    threadHeldBytes += static_cast<std::ptrdiff_t>(size) - static_cast<std::ptrdiff_t>(old);
    return grown + allocationHeader;
}

} // namespace

std::ptrdiff_t bytesHeldByThisThread() {
    return threadHeldBytes;
}

// The cap is 1536 << 20 bytes, that is 1536 MiB, shared by every context cloned from this one.
PdfLibrary::State::State(size_t storeBytes)
    : lockContext{&locks, lockMupdf, unlockMupdf}, budget{{0}, size_t{1536} << 20},
      allocator{&budget, budgetMalloc, budgetRealloc, budgetFree} {
    // MuPDF's own store of fonts and images stays small: drawn tiles have a cache of their own.
    ctx = fz_new_context(&allocator, &lockContext, storeBytes);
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
        return;
    }
    // The clone shares the locks and allocator, so load can open files under openMutex while ctx
    // serves documentMutex.
    openingCtx = fz_clone_context(ctx);
}

PdfLibrary::State::~State() {
    if (ctx) {
        // The document goes first, then the clone, then the context it was cloned from.
        fz_drop_document(ctx, doc);
        fz_drop_context(openingCtx);
        fz_drop_context(ctx);
    }
}

bool loadPage(fz_context* ctx, fz_document* doc, int index, fz_rect* bounds, fz_display_list** list,
              fz_cookie* cookie, const std::function<void(PageSize)>& bounded) {
    fz_page* page = nullptr;
    fz_device* device = nullptr;
    bool ok = true;
    fz_var(ok);
    fz_var(page);
    fz_var(device);
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, index);
        *bounds = fz_bound_page(ctx, page);
    }
    fz_catch(ctx) {
        ok = false;
    }
    // C++ work outside MuPDF's try blocks.
    if (ok && bounded)
        bounded({bounds->x1 - bounds->x0, bounds->y1 - bounds->y0});
    // Recording starts only after `bounded` has heard the page's size.
    if (ok && list) {
        fz_try(ctx) {
            *list = fz_new_display_list(ctx, *bounds);
            device = fz_new_list_device(ctx, *list);
            fz_run_page(ctx, page, device, fz_identity, cookie);
            fz_close_device(ctx, device);
        }
        fz_catch(ctx) {
            ok = false;
        }
    }
    // Both are dropped on every path; the list keeps what it recorded.
    fz_drop_device(ctx, device);
    fz_drop_page(ctx, page);
    // A list that failed part way is dropped, so a caller never receives a half record.
    if (!ok && list) {
        fz_drop_display_list(ctx, *list);
        *list = nullptr;
    }
    return ok;
}

} // namespace pdf
