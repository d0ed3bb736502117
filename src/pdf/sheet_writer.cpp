/*
 * Writes a PDF of print sheets: each requested page of a source PDF is copied once as a form
 * drawing, and a caller-supplied layout decides the sheets it is spread over. Each sheet draws the
 * page clipped to one area at a scale, with optional corner marks, overlap ticks and a label.
 * writeSheets runs the whole job in its own MuPDF context: it opens the source, creates the output
 * and a graft map shared across pages, then for each page calls copyPage, pageToPaper,
 * sheetContent and addSheet in that order. The file is saved beside the target and renamed over it
 * only when no step failed and progress did not cancel.
 */
#include "pdf/sheet_writer.h"

#include "pdf/environment.h"

#include <mupdf/pdf.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace pdf {
namespace {

// 5 mm in points (72 per inch, 25.4 mm per inch), about 14.17.
constexpr double markLength = 5 * 72 / 25.4; // a corner mark's arms
constexpr double markGap = 1.5 * 72 / 25.4;  // kept between a mark and the drawing
constexpr double labelSize = 7;              // points

// Numbers for a content stream: a point, never the locale's comma, four decimals at most.
std::string number(double value) {
    char text[32];
    // Fixed notation with four decimals, then trailing zeros and a bare point are cut: 1.5 becomes
    // "1.5000" then "1.5", and 2 becomes "2". -0.00001 prints as "-0.0000", is trimmed to "-0" and
    // returned as "0". A value too long for 32 characters gives an empty string.
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    std::string out(text, error == std::errc() ? end : text);
    if (out.find('.') != std::string::npos) {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.')
            out.pop_back();
    }
    return out == "-0" ? "0" : out;
}

std::string line(double x0, double y0, double x1, double y1) {
    return number(x0) + ' ' + number(y0) + " m " + number(x1) + ' ' + number(y1) + " l\n";
}

// The label as the label font reads it: UTF-16, big-endian, in hex.
std::string utf16Hex(const std::string& text) {
    std::string hex;
    char digits[8];
    // Decodes UTF-8 by its lead byte: from 0xC0 two bytes, from 0xE0 three, from 0xF0 four, the
    // lead keeping only its payload bits. Example: "é" (C3 A9) gives 0x03, then (0x03 << 6) | 0x29
    // = 0xE9, written "00E9".
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char32_t code = byte;
        int extra = byte >= 0xf0 ? 3 : byte >= 0xe0 ? 2 : byte >= 0xc0 ? 1 : 0;
        if (extra)
            code = byte & (0x3f >> extra);
        ++i;
        for (; extra > 0 && i < text.size(); --extra, ++i)
            code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3f);
        // Code points beyond 0xFFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving D83D then DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            std::snprintf(digits, sizeof digits, "%04X", 0xd800 + unsigned(code >> 10));
            hex += digits;
            code = 0xdc00 + (code & 0x3ff);
        }
        std::snprintf(digits, sizeof digits, "%04X", unsigned(code));
        hex += digits;
    }
    return hex;
}

// What a sheet draws: the page's drawing clipped to the area, then the marks and the label.
std::string sheetContent(const SheetPlacement& sheet, fz_matrix pageToPaper, bool labelled) {
    // originY counts down from the paper's top, while PDF's y counts up from its bottom: on
    // 842-point paper with originY 30 and an area 500 points high after scaling, bottom is 312 and
    // top is 812.
    const double left = sheet.originX, width = sheet.areaWidth * sheet.scale;
    const double height = sheet.areaHeight * sheet.scale;
    const double bottom = sheet.paperHeight - sheet.originY - height;
    const double right = left + width, top = bottom + height;
    // re W n makes the area the clip without painting it; q and Q keep the clip and the matrix to
    // the page drawing alone.
    std::string content = "q\n" + number(left) + ' ' + number(bottom) + ' ' + number(width) + ' ' +
                          number(height) + " re W n\n";
    // The six matrix entries, written before cm, map the form's page space onto the paper before
    // /Page Do draws it.
    for (float value :
         {pageToPaper.a, pageToPaper.b, pageToPaper.c, pageToPaper.d, pageToPaper.e, pageToPaper.f})
        content += number(value) + ' ';
    content += "cm\n/Page Do\nQ\n";
    if (sheet.marks) {
        // Black, 0.3-point solid lines; every mark segment below joins one path that the final S
        // strokes once.
        content += "q 0 G 0.3 w [] 0 d\n";
        // Each corner gets two arms pointing away from the area, each starting markGap clear of
        // the corner and markLength long; dx and dy give the outward direction.
        for (const auto [x, y, dx, dy] : {std::array{left, bottom, -1.0, -1.0},
                                          {right, bottom, 1.0, -1.0},
                                          {left, top, -1.0, 1.0},
                                          {right, top, 1.0, 1.0}}) {
            content += line(x + dx * markGap, y, x + dx * (markGap + markLength), y);
            content += line(x, y + dy * markGap, x, y + dy * (markGap + markLength));
        }
        // Where a neighbour's area begins: ticks outside the area on the edges across it.
        for (size_t i = 0; i + 1 < sheet.overlapEdges.size(); i += 2) {
            const int edge = static_cast<int>(sheet.overlapEdges[i]);
            const double distance = sheet.overlapEdges[i + 1];
            const double x = edge == 0 ? left + distance : right - distance;
            const double y = edge == 1 ? top - distance : bottom + distance;
            if (edge == 0 || edge == 2) {
                content += line(x, top + markGap, x, top + markGap + markLength);
                content += line(x, bottom - markGap, x, bottom - markGap - markLength);
            } else {
                content += line(left - markGap, y, left - markGap - markLength, y);
                content += line(right + markGap, y, right + markGap + markLength, y);
            }
        }
        content += "S Q\n";
    }
    // The text uses the Type0 font, so it is written as big-endian UTF-16 hex; its baseline sits
    // markGap plus labelSize below the area's bottom.
    if (labelled && !sheet.label.empty())
        // Beside the bottom-left corner mark, within the margin printers print.
        content += "BT 0 g /Label " + number(labelSize) + " Tf " + number(left + 2 * markGap) +
                   ' ' + number(bottom - markGap - labelSize) + " Td <" + utf16Hex(sheet.label) +
                   "> Tj ET\n";
    return content;
}

// A page of the source copied once into the sheets' file as a drawing of its own.
struct CopiedPage {
    pdf_obj* drawing = nullptr; // the form, owned
    fz_matrix toShown{};        // from the page's own space to the page as shown
    fz_rect shown{};            // the page as shown, points
};

CopiedPage copyPage(fz_context* ctx, pdf_document* source, int index, pdf_graft_map* map,
                    pdf_document* out) {
    CopiedPage copy;
    pdf_page* page = nullptr;
    fz_buffer* joined = nullptr;
    fz_buffer* part = nullptr;
    pdf_obj* resources = nullptr;
    fz_var(page);
    fz_var(joined);
    fz_var(part);
    fz_var(resources);
    fz_try(ctx) {
        page = pdf_load_page(ctx, source, index);
        fz_rect box;
        // box is the page's own box and toShown maps it as the page is displayed, so shown is what
        // a reader sees.
        pdf_page_transform(ctx, page, &box, &copy.toShown);
        copy.shown = fz_transform_rect(box, copy.toShown);
        pdf_obj* pageObject = page->obj;
        pdf_obj* ownResources = pdf_dict_get_inheritable(ctx, pageObject, PDF_NAME(Resources));
        // The graft map copies each source object into out at most once, so resources shared by
        // several pages are not duplicated; a page without resources gets an empty dictionary.
        resources = ownResources ? pdf_graft_mapped_object(ctx, map, ownResources)
                                 : pdf_new_dict(ctx, out, 1);
        pdf_obj* contents = pdf_dict_get(ctx, pageObject, PDF_NAME(Contents));
        if (pdf_is_stream(ctx, contents)) {
            // One stream: copied as it is stored, compressed, and made a form.
            copy.drawing = pdf_graft_mapped_object(ctx, map, contents);
            pdf_dict_put(ctx, copy.drawing, PDF_NAME(Type), PDF_NAME(XObject));
            pdf_dict_put(ctx, copy.drawing, PDF_NAME(Subtype), PDF_NAME(Form));
            pdf_dict_put_rect(ctx, copy.drawing, PDF_NAME(BBox), box);
            pdf_dict_put(ctx, copy.drawing, PDF_NAME(Resources), resources);
        } else {
            // Several streams (or none) are one drawing joined.
            joined = fz_new_buffer(ctx, 4096);
            const int count = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : 0;
            for (int i = 0; i < count; ++i) {
                part = pdf_load_stream(ctx, pdf_array_get(ctx, contents, i));
                fz_append_buffer(ctx, joined, part);
                // A newline between parts keeps the last token of one stream from running into the
                // first token of the next.
                fz_append_byte(ctx, joined, '\n');
                fz_drop_buffer(ctx, part);
                part = nullptr;
            }
            copy.drawing = pdf_new_xobject(ctx, out, box, fz_identity, resources, joined);
        }
    }
    fz_catch(ctx) {
        // On failure the caller gets a null drawing and reads the reason through
        // fz_caught_message.
        pdf_drop_obj(ctx, copy.drawing);
        copy.drawing = nullptr;
    }
    fz_drop_buffer(ctx, part);
    fz_drop_buffer(ctx, joined);
    pdf_drop_obj(ctx, resources);
    fz_drop_page(ctx, reinterpret_cast<fz_page*>(page));
    return copy;
}

// The matrix from the page's own space to the sheet's: as shown, moved so the area's top-left
// lands on the sheet's origin, scaled, and turned upside down into PDF's upward space.
fz_matrix pageToPaper(const CopiedPage& page, const SheetPlacement& sheet) {
    fz_matrix m = page.toShown;
    m = fz_concat(
        m, fz_translate(float(-page.shown.x0 - sheet.areaX), float(-page.shown.y0 - sheet.areaY)));
    m = fz_concat(m, fz_scale(float(sheet.scale), float(sheet.scale)));
    m = fz_concat(m, fz_translate(float(sheet.originX), float(sheet.originY)));
    return fz_concat(m, fz_make_matrix(1, 0, 0, -1, 0, float(sheet.paperHeight)));
}

bool addSheet(fz_context* ctx, pdf_document* out, const CopiedPage& page, pdf_obj* labelFont,
              const std::string& content, const SheetPlacement& sheet) {
    bool ok = true;
    fz_buffer* buffer = nullptr;
    pdf_obj* resources = nullptr;
    pdf_obj* added = nullptr;
    fz_var(ok);
    fz_var(buffer);
    fz_var(resources);
    fz_var(added);
    fz_try(ctx) {
        buffer = fz_new_buffer_from_copied_data(
            ctx, reinterpret_cast<const unsigned char*>(content.data()), content.size());
        // The sheet's own resources name the page form /Page and, when present, the label font
        // /Label, the names that sheetContent's stream uses.
        resources = pdf_new_dict(ctx, out, 2);
        pdf_obj* drawings = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1);
        pdf_dict_puts(ctx, drawings, "Page", page.drawing);
        if (labelFont) {
            pdf_obj* fonts = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 1);
            pdf_dict_puts(ctx, fonts, "Label", labelFont);
        }
        // The page object is built with rotation 0; inserting at -1 appends it, so sheets follow
        // layout order.
        added = pdf_add_page(ctx, out,
                             fz_make_rect(0, 0, float(sheet.paperWidth), float(sheet.paperHeight)),
                             0, resources, buffer);
        pdf_insert_page(ctx, out, -1, added);
    }
    fz_catch(ctx) {
        ok = false;
    }
    pdf_drop_obj(ctx, added);
    pdf_drop_obj(ctx, resources);
    fz_drop_buffer(ctx, buffer);
    return ok;
}

// The font of the labels: Adobe's standard Chinese font, named and not embedded (every PDF
// reader and printer filter has one for it); written out by hand, as loading a Chinese font
// only to name it costs more than the rest of the job. Latin letters and digits are half as
// wide as a Chinese character.
pdf_obj* addLabelFont(fz_context* ctx, pdf_document* out) {
    pdf_obj* font = nullptr;
    pdf_obj* added = nullptr;
    fz_var(font);
    fz_var(added);
    fz_try(ctx) {
        font = pdf_new_dict(ctx, out, 5);
        pdf_dict_put(ctx, font, PDF_NAME(Type), PDF_NAME(Font));
        pdf_dict_put(ctx, font, PDF_NAME(Subtype), PDF_NAME(Type0));
        pdf_dict_put_name(ctx, font, PDF_NAME(BaseFont), "STSong-Light");
        pdf_dict_put_name(ctx, font, PDF_NAME(Encoding), "UniGB-UTF16-H");
        pdf_obj* cidFont = pdf_array_push_dict(
            ctx, pdf_dict_put_array(ctx, font, PDF_NAME(DescendantFonts), 1), 7);
        pdf_dict_put(ctx, cidFont, PDF_NAME(Type), PDF_NAME(Font));
        pdf_dict_put(ctx, cidFont, PDF_NAME(Subtype), PDF_NAME(CIDFontType0));
        pdf_dict_put_name(ctx, cidFont, PDF_NAME(BaseFont), "STSong-Light");
        pdf_obj* system = pdf_dict_put_dict(ctx, cidFont, PDF_NAME(CIDSystemInfo), 3);
        pdf_dict_put_string(ctx, system, PDF_NAME(Registry), "Adobe", 5);
        pdf_dict_put_string(ctx, system, PDF_NAME(Ordering), "GB1", 3);
        pdf_dict_put_int(ctx, system, PDF_NAME(Supplement), 4);
        pdf_obj* descriptor = pdf_dict_put_dict(ctx, cidFont, PDF_NAME(FontDescriptor), 9);
        pdf_dict_put(ctx, descriptor, PDF_NAME(Type), PDF_NAME(FontDescriptor));
        pdf_dict_put_name(ctx, descriptor, PDF_NAME(FontName), "STSong-Light");
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(Flags), 6);
        pdf_dict_put_rect(ctx, descriptor, PDF_NAME(FontBBox), fz_make_rect(-25, -254, 1000, 880));
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(ItalicAngle), 0);
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(Ascent), 880);
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(Descent), -120);
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(CapHeight), 880);
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(StemV), 93);
        pdf_dict_put_int(ctx, cidFont, PDF_NAME(DW), 1000);
        pdf_obj* widths = pdf_dict_put_array(ctx, cidFont, PDF_NAME(W), 3);
        pdf_array_push_int(ctx, widths, 1);
        pdf_array_push_int(ctx, widths, 95);
        pdf_array_push_int(ctx, widths, 500);
        // Stored as one indirect object, so every sheet's resources refer to the same font; the
        // caller keeps that reference and drops it at the end.
        added = pdf_add_object(ctx, out, font);
    }
    fz_catch(ctx) {
        // Without the font the sheets are still written, only without labels.
        added = nullptr;
    }
    pdf_drop_obj(ctx, font);
    return added;
}

std::string caughtMessage(fz_context* ctx) {
    const char* message = fz_caught_message(ctx);
    return message && *message ? message : "unknown error";
}

} // namespace

SheetWriting writeSheets(const std::string& sourcePdf, const std::vector<int>& pages,
                         const std::function<std::vector<SheetPlacement>(int, PageSize)>& layout,
                         const std::string& outputPath, const std::function<bool(int)>& progress) {
    SheetWriting result;
    // A context of this job's own, behind the same capped allocator.
    PdfLibrary::State environment(PdfLibrary::defaultStoreBytes);
    fz_context* ctx = environment.ctx;
    if (!ctx) {
        result.error = "the PDF library could not start";
        return result;
    }
    // Checked before MuPDF opens the path, so a folder, device or FIFO is refused with its own
    // message.
    if (!isRegularFile(sourcePdf)) {
        result.error = "not a regular file: " + sourcePdf;
        return result;
    }
    pdf_document* source = nullptr;
    pdf_document* out = nullptr;
    pdf_graft_map* map = nullptr;
    pdf_obj* labelFont = nullptr;
    int pageCount = 0;
    fz_var(source);
    fz_var(out);
    fz_var(map);
    fz_var(pageCount);
    fz_var(labelFont);
    fz_try(ctx) {
        source = pdf_open_document(ctx, sourcePdf.c_str());
        pageCount = pdf_count_pages(ctx, source);
        out = pdf_create_document(ctx);
        map = pdf_new_graft_map(ctx, out);
    }
    fz_catch(ctx) {
        result.error = caughtMessage(ctx);
    }
    if (result.error.empty())
        labelFont = addLabelFont(ctx, out);
    int pagesDone = 0;
    for (const int page : pages) {
        if (!result.error.empty())
            break;
        if (page < 1 || page > pageCount) {
            result.error = "no page " + std::to_string(page);
            break;
        }
        // Each page is copied once however many sheets it gets, and its layout is asked with the
        // shown size: 842 × 595 for an A4 portrait page turned a quarter.
        CopiedPage copy = copyPage(ctx, source, page - 1, map, out);
        if (!copy.drawing) {
            result.error = "page " + std::to_string(page) + ": " + caughtMessage(ctx);
            break;
        }
        for (const SheetPlacement& sheet :
             layout(page, {copy.shown.x1 - copy.shown.x0, copy.shown.y1 - copy.shown.y0})) {
            const std::string content =
                sheetContent(sheet, pageToPaper(copy, sheet), labelFont != nullptr);
            // A failing sheet ends this page's sheets; the form is still dropped below, and the
            // error stops the page loop at its next turn.
            if (!addSheet(ctx, out, copy, labelFont, content, sheet)) {
                result.error =
                    "sheet " + std::to_string(result.sheets + 1) + ": " + caughtMessage(ctx);
                break;
            }
            ++result.sheets;
        }
        pdf_drop_obj(ctx, copy.drawing);
        ++pagesDone;
        // progress hears the number of pages done after each page; false cancels the job, and then
        // nothing is written.
        if (progress && !progress(pagesDone)) {
            result.cancelled = true;
            break;
        }
    }
    if (result.error.empty() && !result.cancelled) {
        // Written beside the target and renamed over it: a reader never sees half a file.
        const std::string partial = outputPath + ".part-" + std::to_string(getpid());
        fz_try(ctx) {
            pdf_write_options options = pdf_default_write_options;
            options.do_compress = 1;
            pdf_save_document(ctx, out, partial.c_str(), &options);
        }
        fz_catch(ctx) {
            result.error = caughtMessage(ctx);
        }
        std::error_code failed;
        if (result.error.empty())
            std::filesystem::rename(partial, outputPath, failed);
        // After a failed save or rename the partial file is removed and outputPath is not
        // replaced.
        if (failed)
            result.error = failed.message();
        if (!result.error.empty())
            std::filesystem::remove(partial, failed);
    }
    pdf_drop_obj(ctx, labelFont);
    pdf_drop_graft_map(ctx, map);
    pdf_drop_document(ctx, out);
    pdf_drop_document(ctx, source);
    // ok only when no step failed and progress never asked to stop; sheets still counts what was
    // added before a failure.
    result.ok = result.error.empty() && !result.cancelled;
    return result;
}

} // namespace pdf
