// Preparing a print job beside MuPDF writing the same page once as a PDF: an A1 sheet at 1:1
// tiled onto A4 (and A3), against the plainest way MuPDF writes a page (its PDF writer running
// the page) and its quickest (the page's objects copied as they are). Same file, same page, one
// run, each timed from opening the file to the file written; medians of several rounds.
//   print_bench [FILE.pdf [PAGE]]   (default: a generated A1 sheet of 30 000 strokes)
#include "fixtures/fixtures.h"
#include "output/print_job.h"
#include "timing.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

using bench::median;

double millisecondsOf(const std::function<bool()>& work, bool* ok) {
    const auto start = std::chrono::steady_clock::now();
    *ok = work() && *ok;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// MuPDF's PDF writer running the page: what converting a page to a PDF does.
bool mupdfWritesPage(const std::string& file, int page, const std::string& out) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    bool ok = true;
    fz_document* doc = nullptr;
    fz_page* loaded = nullptr;
    fz_document_writer* writer = nullptr;
    fz_var(doc);
    fz_var(loaded);
    fz_var(writer);
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
        doc = fz_open_document(ctx, file.c_str());
        loaded = fz_load_page(ctx, doc, page - 1);
        writer = fz_new_pdf_writer(ctx, out.c_str(), "compress");
        fz_device* device = fz_begin_page(ctx, writer, fz_bound_page(ctx, loaded));
        fz_run_page(ctx, loaded, device, fz_identity, nullptr);
        fz_end_page(ctx, writer);
        fz_close_document_writer(ctx, writer);
    }
    fz_catch(ctx) {
        ok = false;
    }
    fz_drop_document_writer(ctx, writer);
    fz_drop_page(ctx, loaded);
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return ok;
}

// The page's objects copied into a new file as they are stored.
bool mupdfCopiesPage(const std::string& file, int page, const std::string& out) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    bool ok = true;
    pdf_document* source = nullptr;
    pdf_document* copy = nullptr;
    fz_var(source);
    fz_var(copy);
    fz_try(ctx) {
        source = pdf_open_document(ctx, file.c_str());
        copy = pdf_create_document(ctx);
        pdf_graft_page(ctx, copy, -1, source, page - 1);
        pdf_write_options options = pdf_default_write_options;
        options.do_compress = 1;
        pdf_save_document(ctx, copy, out.c_str(), &options);
    }
    fz_catch(ctx) {
        ok = false;
    }
    pdf_drop_document(ctx, copy);
    pdf_drop_document(ctx, source);
    fz_drop_context(ctx);
    return ok;
}

long long sizeOf(const std::string& path) {
    std::error_code failed;
    const auto size = std::filesystem::file_size(path, failed);
    return failed ? -1 : static_cast<long long>(size);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    const std::string out = folder.path().toStdString();
    std::string file = out + "/16G101-1.pdf";
    int page = 3;
    if (argc > 1) {
        file = argv[1];
        page = argc > 2 ? std::atoi(argv[2]) : 1;
    } else if (!fixtures::writeDenseAtlasPdf(file, 1, 30000)) {
        std::fprintf(stderr, "cannot write the drawing\n");
        return 1;
    }
    constexpr int rounds = 7;
    bool ok = true;
    for (const char* paper : {"A4", "A3"}) {
        output::PrintChoices choices;
        choices.paper = paper;
        choices.scale = {false, 1.0};
        std::vector<double> writes, copies, sheets;
        int made = 0;
        for (int round = 0; round < rounds; ++round) {
            writes.push_back(millisecondsOf(
                [&] { return mupdfWritesPage(file, page, out + "/written.pdf"); }, &ok));
            copies.push_back(millisecondsOf(
                [&] { return mupdfCopiesPage(file, page, out + "/copied.pdf"); }, &ok));
            sheets.push_back(millisecondsOf(
                [&] {
                    const auto written = output::printSheetsToFile(file, "bench", {page}, choices,
                                                                   out + "/sheets.pdf");
                    made = written.sheets;
                    return written.ok;
                },
                &ok));
        }
        std::printf("%s page %d at 1:1 on %s: %d sheets (files: page written %lld, copied %lld, "
                    "sheets %lld bytes)\n",
                    file.c_str(), page, paper, made, sizeOf(out + "/written.pdf"),
                    sizeOf(out + "/copied.pdf"), sizeOf(out + "/sheets.pdf"));
        std::printf("  MuPDF writing the page (PDF writer)   %8.1f ms\n", median(writes));
        std::printf("  MuPDF copying the page (graft)        %8.1f ms\n", median(copies));
        std::printf("  preparing the tiled job               %8.1f ms\n", median(sheets));
        std::printf("summary %s: prepare-ms=%.1f write-page-ms=%.1f copy-page-ms=%.1f "
                    "vs-write=%.2fx vs-copy=%.2fx sheets=%d\n",
                    paper, median(sheets), median(writes), median(copies),
                    median(sheets) / median(writes), median(sheets) / median(copies), made);
    }
    if (!ok)
        std::fprintf(stderr, "some writing failed\n");
    return ok ? 0 : 1;
}
