#pragma once
// Inside the PDF layer: what a recorded page and a thread's drawing context hold, for the files
// that draw from them and read text from them.
#include "pdf/environment.h"

#include <memory>

namespace pdf {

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

struct DrawingContext::Owned {
    std::shared_ptr<PdfLibrary::State> state; // outlives the context cloned from it
    ContextOwner ctx;
};

} // namespace pdf
