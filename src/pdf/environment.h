#pragma once
// MuPDF's environment: its locks, a capped allocator, the library's context and the loaded
// document, and the owners of what MuPDF hands out. Only the PDF layer's own files include this.
//
// MuPDF reports errors by longjmp: every fz_try in this layer guards plain C values only, and no
// object with a destructor lives inside a try block.
#include "pdf/pdf_library.h"

#include <mupdf/fitz.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace pdf {

struct RenderCancel::Cookies {
    std::array<fz_cookie, 2> bands{};
};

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

// MuPDF's memory, counted and capped: a small hostile file can describe images or shadings that
// would take gigabytes. Past the cap an allocation fails, MuPDF first empties its cache, and the
// page then fails to draw like any damaged page.
struct MemoryBudget {
    std::atomic<size_t> used{0};
    size_t limit;
};

// What this thread's MuPDF calls hold now: tells how much a recorded page takes.
std::ptrdiff_t bytesHeldByThisThread();

struct PdfLibrary::State {
    MupdfLocks locks;
    fz_locks_context lockContext;
    MemoryBudget budget;
    fz_alloc_context allocator;
    fz_context* ctx = nullptr; // null when MuPDF could not start; used under documentMutex
    fz_document* doc = nullptr;
    std::mutex documentMutex; // the document is used by one thread at a time
    // Opens files without the document lock: a file slow to open never holds up the pages of the
    // document shown. Used under openMutex.
    fz_context* openingCtx = nullptr;
    std::mutex openMutex;

    explicit State(size_t storeBytes);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;
};

struct ContextDropper {
    void operator()(fz_context* ctx) const { fz_drop_context(ctx); }
};
using ContextOwner = std::unique_ptr<fz_context, ContextDropper>;

struct ListDropper {
    fz_context* ctx;
    void operator()(fz_display_list* list) const { fz_drop_display_list(ctx, list); }
};
using ListOwner = std::unique_ptr<fz_display_list, ListDropper>;

// Loads a page for its bounds and, when `list` is given, records it as a display list; false
// when the page cannot be loaded. A recording stopped through `cookie` holds what was read so far.
// `bounded` hears the page's size before its content is read.
bool loadPage(fz_context* ctx, fz_document* doc, int index, fz_rect* bounds, fz_display_list** list,
              fz_cookie* cookie = nullptr, const std::function<void(PageSize)>& bounded = {});

} // namespace pdf
