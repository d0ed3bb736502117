#include "pdf/environment.h"

#include <algorithm>
#include <sys/stat.h>
#include <utility>

namespace pdf {
namespace {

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

using OutlineSink = void (*)(void* sink, const char* title, int page, int depth, bool open);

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

std::string lookupMetadata(fz_context* ctx, fz_document* doc, const char* key) {
    char text[512] = {};
    fz_try(ctx) {
        if (fz_lookup_metadata(ctx, doc, key, text, sizeof text) < 0)
            text[0] = 0;
    }
    fz_catch(ctx) {
        text[0] = 0;
    }
    return text;
}

// The document's own words about itself; what is not there or cannot be read stays empty.
DocumentInfo readInfo(fz_context* ctx, fz_document* doc) {
    return {lookupMetadata(ctx, doc, "info:Title"), lookupMetadata(ctx, doc, "info:Producer"),
            lookupMetadata(ctx, doc, "info:Creator"), lookupMetadata(ctx, doc, "format")};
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
                sink(target, item->title ? item->title : "", pageOfLink(ctx, doc, item->uri), depth,
                     item->is_open != 0);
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

} // namespace

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<PdfLibrary::FileStamp> PdfLibrary::stampOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp{
        static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_size),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

bool PdfLibrary::loadFromFile(const std::string& path, const std::string& password) {
    return load(path, password, std::nullopt);
}

bool PdfLibrary::loadSameAs(const PdfLibrary& other) {
    std::string path, password;
    std::optional<SameFile> same;
    {
        std::lock_guard lock(other.metadataMutex_);
        if (!other.loadedStamp_)
            return false;
        path = other.loadedPath_;
        password = other.password_;
        same = SameFile{*other.loadedStamp_, other.generation_.load()};
    }
    return load(path, password, same);
}

bool PdfLibrary::load(const std::string& path, const std::string& password,
                      const std::optional<SameFile>& same) {
    // Only a regular file: a FIFO would block in open(), a device never end.
    const auto stampBefore = stampOf(path);
    if (!stampBefore || (same && *stampBefore != same->stamp))
        return false;
    std::lock_guard opening(state_->openMutex);
    fz_context* ctx = state_->openingCtx;
    if (!ctx)
        return false;
    // Opened, counted and its outline read before the document lock is taken.
    fz_document* opened = openDocument(ctx, path.c_str(), password.c_str());
    if (!opened)
        return false;
    const int pages = countPages(ctx, opened);
    // A file MuPDF repaired into no page, or whose first page cannot be read, is a damaged atlas.
    fz_rect firstBounds;
    if (pages < 1 || !loadPage(ctx, opened, 0, &firstBounds, nullptr)) {
        fz_drop_document(ctx, opened);
        return false;
    }
    std::vector<OutlineEntry> outline;
    walkOutline(
        ctx, opened,
        [](void* target, const char* title, int page, int depth, bool open) {
            static_cast<std::vector<OutlineEntry>*>(target)->push_back({title, page, depth, open});
        },
        &outline);
    DocumentInfo info = readInfo(ctx, opened);
    // The file opened is the one stamped only if it did not change while it was opened.
    const auto stampAfter = stampOf(path);
    const bool unchanged = stampAfter == stampBefore;
    if (same && !unchanged) {
        fz_drop_document(ctx, opened);
        return false;
    }
    fz_document* replaced = nullptr;
    {
        // The generation, the path and the outline change together: a reader of the identity
        // never sees the new generation with the old file.
        std::scoped_lock lock(state_->documentMutex, metadataMutex_);
        replaced = std::exchange(state_->doc, opened);
        pageCount_ = pages;
        if (same)
            generation_ = same->generation;
        else
            ++generation_;
        loadedPath_ = path;
        password_ = password;
        loadedStamp_ = unchanged ? stampBefore : std::nullopt;
        outline_ = std::move(outline);
        info_ = std::move(info);
    }
    fz_drop_document(ctx, replaced);
    return true;
}

DocumentInfo PdfLibrary::info() const {
    std::lock_guard lock(metadataMutex_);
    return info_;
}

std::vector<OutlineEntry> PdfLibrary::outline() const {
    std::lock_guard lock(metadataMutex_);
    return outline_;
}

PdfLibrary::Identity PdfLibrary::identity() const {
    std::lock_guard lock(metadataMutex_);
    return {generation_.load(), loadedPath_};
}

std::string PdfLibrary::documentPath() const {
    std::lock_guard lock(metadataMutex_);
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

} // namespace pdf
