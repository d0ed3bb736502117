#pragma once
// The plainest viewer there is, as the baseline of the viewer bench: MuPDF on one thread, drawing
// exactly what a view shows and nothing else. Each call's time, in milliseconds; -1 on failure.
#include "pdf/page_source.h"

#include <memory>
#include <string>

namespace bench {

// Opens `file`, loads `page` (1-based) and draws `area` (device pixels) of it at `scale` pixels
// per point straight from the page: what a plain viewer does for a page never shown. Lines are
// drawn at least `minLineWidth` device pixels wide, as the viewer measured beside it draws them.
double plainFirstViewMillis(const std::string& file, int page, double scale, pdf::PixelArea area,
                            float minLineWidth);

// A page a plain viewer has read once (its display list), drawn again for a zoom or a pan.
class PlainRecordedPage {
public:
    PlainRecordedPage(const std::string& file, int page);
    ~PlainRecordedPage();
    PlainRecordedPage(const PlainRecordedPage&) = delete;
    PlainRecordedPage& operator=(const PlainRecordedPage&) = delete;
    // Draws `area` at `scale` pixels per point from the record, lines at least `minLineWidth`
    // device pixels wide.
    double drawMillis(double scale, pdf::PixelArea area, float minLineWidth) const;

private:
    struct Owned;
    std::unique_ptr<Owned> owned_;
};

// A document a plain viewer has open, its pages drawn straight from the file.
class PlainOpenDocument {
public:
    explicit PlainOpenDocument(const std::string& file);
    ~PlainOpenDocument();
    PlainOpenDocument(const PlainOpenDocument&) = delete;
    PlainOpenDocument& operator=(const PlainOpenDocument&) = delete;
    // Loads `page` and draws `area` of it at `scale` straight from the page.
    double drawMillis(int page, double scale, pdf::PixelArea area, float minLineWidth) const;

private:
    struct Owned;
    std::unique_ptr<Owned> owned_;
};

} // namespace bench
