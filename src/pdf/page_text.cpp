/*
 * Extracts a page's characters with their boxes, either by loading the page from the document or
 * from an already recorded display list without touching the document. Both paths build a MuPDF
 * structured-text page with the same options, copy it into PageText through collectText after
 * leaving fz_try, and then drop the MuPDF objects themselves.
 */
#include "pdf/environment.h"
#include "pdf/recorded_page.h"

namespace pdf {
namespace {

// Copies MuPDF's structured text into plain values; the text page is dropped by the caller.
void collectText(const fz_stext_page* text, fz_rect bounds, PageText& out) {
    for (const fz_stext_block* block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (const fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
            for (const fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
                const fz_rect box = fz_rect_from_quad(ch->quad);
                // Boxes are shifted by the bounds' top-left, so a character at x 100 on a page
                // whose bounds start at x 36 is stored at x 64.
                out.chars.push_back({static_cast<char32_t>(ch->c), box.x0 - bounds.x0,
                                     box.y0 - bounds.y0, box.x1 - bounds.x0, box.y1 - bounds.y0,
                                     false});
            }
            if (!out.chars.empty())
                out.chars.back().lineEnd = true;
        }
    }
}

fz_stext_options textOptions() {
    fz_stext_options options{};
    options.flags = FZ_STEXT_DEHYPHENATE | FZ_STEXT_MEDIABOX_CLIP;
    return options;
}

bool extractText(fz_context* ctx, fz_document* doc, int index, PageText& out) {
    fz_page* page = nullptr;
    fz_stext_page* text = nullptr;
    fz_rect bounds = fz_empty_rect;
    bool ok = true;
    // These change inside fz_try, which returns through longjmp on error, so fz_var is needed for
    // their values to hold afterwards.
    fz_var(page);
    fz_var(text);
    fz_var(ok);
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, index);
        bounds = fz_bound_page(ctx, page);
        const fz_stext_options options = textOptions();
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
    // The lock spans the whole extraction, so the shared context and document serve one thread at
    // a time.
    std::lock_guard lock(state_->documentMutex);
    if (!state_->ctx || !state_->doc || page < 1 || page > pageCount_)
        return std::nullopt;
    PageText text;
    if (!extractText(state_->ctx, state_->doc, page - 1, text))
        return std::nullopt;
    return text;
}

std::optional<PageText> PdfLibrary::recordedText(const DisplayList& recorded,
                                                 DrawingContext* context) const {
    DrawingContext own;
    DrawingContext* drawing = usableContext(recorded, context, own);
    if (!drawing)
        return std::nullopt;
    // Only this drawing context touches MuPDF here, so no document lock is taken.
    fz_context* ctx = drawing->owned_->ctx.get();
    fz_stext_page* text = nullptr;
    bool ok = true;
    fz_var(text);
    fz_var(ok);
    fz_try(ctx) {
        const fz_stext_options options = textOptions();
        text = fz_new_stext_page_from_display_list(ctx, recorded.list(), &options);
    }
    fz_catch(ctx) {
        ok = false;
    }
    PageText out;
    if (ok && text)
        collectText(text, recorded.bounds(), out);
    fz_drop_stext_page(ctx, text);
    // A successful read of a record with no text still returns an empty PageText, not nothing.
    if (!ok)
        return std::nullopt;
    return out;
}

} // namespace pdf
