#pragma once
// Inside the PDF layer: what a recorded page and a thread's drawing context hold, for the files
// that draw from them and read text from them.
#include "pdf/environment.h"

#include <memory>
#include <vector>

namespace pdf {

// The page's drawing sorted by where it lies: the page cut into a grid of cells, each with the
// drawing that reaches into it or within `margin` points of it, in the page's order. Drawing a
// part of the page then walks only the cells it covers, not the whole page's drawing.
struct CellGrid {
    int columns = 0, rows = 0;
    float margin = 0;
    std::vector<fz_display_list*> cells; // row by row
};

class DisplayList {
public:
    DisplayList(std::shared_ptr<PdfLibrary::State> state, fz_context* ctx, fz_display_list* list,
                fz_rect bounds, CellGrid grid = {})
        : state_(std::move(state)), ctx_(ctx), list_(list), bounds_(bounds),
          grid_(std::move(grid)) {}
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;
    ~DisplayList() {
        for (fz_display_list* cell : grid_.cells)
            fz_drop_display_list(ctx_, cell);
        fz_drop_display_list(ctx_, list_);
        fz_drop_context(ctx_);
    }
    fz_display_list* list() const { return list_; }
    fz_rect bounds() const { return bounds_; }
    const CellGrid& grid() const { return grid_; }
    // The MuPDF context family it was recorded in, whose contexts alone may draw it.
    const std::shared_ptr<PdfLibrary::State>& family() const { return state_; }

private:
    std::shared_ptr<PdfLibrary::State> state_; // outlives the context cloned from it
    fz_context* ctx_;
    fz_display_list* list_;
    fz_rect bounds_;
    CellGrid grid_; // empty until the page is sorted
};

struct DrawingContext::Owned {
    std::shared_ptr<PdfLibrary::State> state; // outlives the context cloned from it
    ContextOwner ctx;
};

} // namespace pdf
