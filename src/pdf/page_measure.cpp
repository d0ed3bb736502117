/*
 * Finds the viewports of a page that carry a rectilinear measure dictionary and turns each into an
 * area in shown-page points with its real-world scale. readViewports does the MuPDF work under
 * fz_try and fills a fixed stack array of plain values. measuredAreas holds the document mutex
 * only for that read, then converts the array to MeasuredArea values outside the lock.
 */
#include "pdf/environment.h"

#include <mupdf/pdf.h>

#include <cstring>

namespace pdf {
namespace {

// Real millimetres in a unit a measure dictionary names; 0 for one it does not know.
double millimetresIn(const char* unit) {
    struct Unit {
        const char* name;
        double mm;
    };
    static constexpr Unit units[] = {{"mm", 1},    {"cm", 10},    {"m", 1000},   {"km", 1e6},
                                     {"in", 25.4}, {"ft", 304.8}, {"yd", 914.4}, {"mi", 1609344}};
    // A null unit matches no entry and falls through to 0, which the caller treats as unusable.
    for (const Unit& known : units)
        if (unit && std::strcmp(unit, known.name) == 0)
            return known.mm;
    return 0;
}

constexpr int maxViewports = 64;

struct FoundArea {
    fz_rect shown;
    double realMmPerPoint;
    char ratio[64];
};

// The viewports of a page with a rectilinear measure, as shown; at most `capacity`.
int readViewports(fz_context* ctx, fz_document* doc, int index, FoundArea* found, int capacity) {
    int count = 0;
    pdf_page* page = nullptr;
    // fz_var keeps count and page readable after MuPDF longjmps out of fz_try, since both change
    // inside it.
    fz_var(count);
    fz_var(page);
    fz_try(ctx) {
        pdf_document* pdf = pdf_document_from_fz_document(ctx, doc);
        if (pdf) {
            page = pdf_load_page(ctx, pdf, index);
            fz_rect box;
            fz_matrix toShown;
            pdf_page_transform(ctx, page, &box, &toShown);
            pdf_obj* viewports = pdf_dict_gets(ctx, page->obj, "VP");
            // A page without a VP array gives length 0, so the loop does nothing; at most
            // maxViewports entries are looked at, however many `capacity` allows.
            const int n = std::min(pdf_array_len(ctx, viewports), maxViewports);
            for (int i = 0; i < n && count < capacity; ++i) {
                pdf_obj* viewport = pdf_array_get(ctx, viewports, i);
                pdf_obj* measure = pdf_dict_gets(ctx, viewport, "Measure");
                if (std::strcmp(pdf_to_name(ctx, pdf_dict_get(ctx, measure, PDF_NAME(Subtype))),
                                "RL") != 0)
                    continue;
                pdf_obj* format = pdf_array_get(ctx, pdf_dict_gets(ctx, measure, "X"), 0);
                const double factor = pdf_to_real(ctx, pdf_dict_gets(ctx, format, "C"));
                const double unit =
                    millimetresIn(pdf_to_text_string(ctx, pdf_dict_gets(ctx, format, "U")));
                // !(x > 0) also rejects NaN. Example: C 2 with U "cm" gives 2 × 10 = 20 real
                // millimetres per point of paper.
                if (!(factor > 0) || !(unit > 0))
                    continue;
                FoundArea& area = found[count++];
                area.shown = fz_transform_rect(
                    pdf_to_rect(ctx, pdf_dict_get(ctx, viewport, PDF_NAME(BBox))), toShown);
                area.realMmPerPoint = factor * unit;
                std::strncpy(area.ratio, pdf_to_text_string(ctx, pdf_dict_gets(ctx, measure, "R")),
                             sizeof area.ratio - 1);
                // strncpy leaves a ratio of 63 or more characters unterminated, so the last byte
                // is set by hand; longer ratios are cut to 63 characters.
                area.ratio[sizeof area.ratio - 1] = 0;
            }
        }
    }
    fz_catch(ctx) {
        // A failure part way discards every area already found on this page, not only the failing
        // one.
        count = 0;
    }
    fz_drop_page(ctx, reinterpret_cast<fz_page*>(page));
    return count;
}

} // namespace

std::vector<MeasuredArea> PdfLibrary::measuredAreas(int page) const {
    FoundArea found[maxViewports] = {};
    int count = 0;
    {
        std::lock_guard lock(state_->documentMutex);
        if (!state_->doc || page < 1 || page > pageCount_)
            return {};
        count = readViewports(state_->ctx, state_->doc, page - 1, found, maxViewports);
    }
    std::vector<MeasuredArea> areas;
    for (int i = 0; i < count; ++i) {
        const FoundArea& a = found[i];
        areas.push_back({a.shown.x0, a.shown.y0, a.shown.x1 - a.shown.x0, a.shown.y1 - a.shown.y0,
                         a.realMmPerPoint, a.ratio});
    }
    return areas;
}

} // namespace pdf
