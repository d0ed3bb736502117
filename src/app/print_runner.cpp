/*
 * Runs the print dialog for the open document and remembers its choices between sessions as a map
 * of words. rememberedWords and rememberedSetup convert between the dialog's request and that map,
 * and a missing or bad value falls back to a default. showDialog runs the dialog while it lives on
 * its own stack frame. Printer names, papers, page sizes and previews are looked up on lookups_,
 * and printing runs on the shared jobs_ worker. Every result comes back through onWindowThread,
 * which drops it unless the same dialog, identified by serial_, is still open.
 */
#include "app/print_runner.h"

#include "output/printing.h"
#include "util/trace.h"

#include <QDialog>
#include <QImage>

#include <atomic>
#include <charconv>

namespace app {
namespace {

// A missing key or a text that is not wholly a number gives fallback: "2" gives 2, "2mm" gives
// fallback.
double numberOr(const std::map<std::string, std::string>& words, const std::string& key,
                double fallback) {
    const auto found = words.find(key);
    if (found == words.end())
        return fallback;
    double value = fallback;
    const std::string& text = found->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

std::string wordOr(const std::map<std::string, std::string>& words, const std::string& key,
                   const std::string& fallback) {
    const auto found = words.find(key);
    return found == words.end() ? fallback : found->second;
}

constexpr const char* pagesWords[] = {"current", "all", "range"};
constexpr const char* areaWords[] = {"page", "view", "region"};

// Returns a word's index in the table as the enum value, so the table order must match the enum's;
// an unknown or empty word gives the first value, e.g. "range" gives 2 and "x" gives 0.
template <typename Choice, size_t N>
Choice choiceOf(const std::string& word, const char* const (&words)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (word == words[i])
            return static_cast<Choice>(i);
    return static_cast<Choice>(0);
}

} // namespace

std::map<std::string, std::string> rememberedWords(const dialogs::PrintRequest& request) {
    const output::PrintChoices& c = request.choices;
    // An unset landscape is saved as auto, and a factor as std::to_string text such as 0.500000,
    // which numberOr reads back.
    return {{"printer", c.printer},
            {"copies", std::to_string(c.copies)},
            {"paper", c.paper},
            {"orientation", !c.landscape   ? "auto"
                            : *c.landscape ? "landscape"
                                           : "portrait"},
            {"scale", c.scale.fit ? "fit" : std::to_string(c.scale.factor)},
            {"tile", c.tile ? "true" : "false"},
            {"overlap", std::to_string(c.overlapMm)},
            {"marks", c.marks ? "true" : "false"},
            {"pages", pagesWords[static_cast<int>(request.pagesChoice)]},
            {"range", request.rangeText},
            {"area", areaWords[static_cast<int>(request.areaChoice)]}};
}

dialogs::PrintDialogSetup rememberedSetup(const std::map<std::string, std::string>& words) {
    dialogs::PrintDialogSetup setup;
    output::PrintChoices& c = setup.choices;
    c.printer = wordOr(words, "printer", "");
    // Copies are clamped, so a saved 0 becomes 1 and 5000 becomes 999; unreadable text gives 1.
    c.copies = static_cast<int>(std::clamp(numberOr(words, "copies", 1), 1.0, 999.0));
    c.paper = wordOr(words, "paper", "A4");
    // A saved paper that choicePaper no longer accepts falls back to A4.
    if (!output::choicePaper(c.paper))
        c.paper = "A4";
    const std::string orientation = wordOr(words, "orientation", "auto");
    if (orientation != "auto")
        c.landscape = orientation == "landscape";
    const std::string scale = wordOr(words, "scale", "fit");
    const double factor = numberOr(words, "scale", 1);
    // Fit is chosen when saved as fit or when the factor lies outside 0.01 to 16: "0.5" gives 0.5,
    // "40" gives fit, and "fit" itself reads as factor 1.
    c.scale = {scale == "fit" || !(factor >= 0.01 && factor <= 16), factor};
    c.tile = wordOr(words, "tile", "true") == "true";
    c.overlapMm = std::clamp(numberOr(words, "overlap", 10), 0.0, 100.0);
    c.marks = wordOr(words, "marks", "true") == "true";
    setup.pages = choiceOf<dialogs::PagesChoice>(wordOr(words, "pages", ""), pagesWords);
    setup.rangeText = wordOr(words, "range", "");
    setup.area = choiceOf<dialogs::AreaChoice>(wordOr(words, "area", ""), areaWords);
    if (setup.area == dialogs::AreaChoice::Region) // a region belongs to the page it was drawn on
        setup.area = dialogs::AreaChoice::Page;
    return setup;
}

PrintRunner::PrintRunner(const ui::ResourceSource& resources, UserState& userState,
                         pdf::PdfLibrary& document, util::SerialWorker& jobs,
                         std::function<void(const std::string&)> status)
    : resources_(resources), userState_(userState), document_(document), jobs_(jobs),
      status_(std::move(status)) {}

PrintRunner::~PrintRunner() = default;

// Each showDialog call has its own serial, so work queued for an earlier dialog finds serial_
// moved on or open_ null and does nothing.
void PrintRunner::onWindowThread(std::uint64_t dialogSerial,
                                 std::function<void(dialogs::PrintDialog&)> work) {
    // Queued to an object of the runner's own: the dialog may be gone when it runs.
    QMetaObject::invokeMethod(
        context_.get(),
        [this, dialogSerial, work = std::move(work)] {
            if (open_ && serial_ == dialogSerial)
                work(*open_);
        },
        Qt::QueuedConnection);
}

void PrintRunner::showDialog(QWidget* owner, const Document& shown) {
    // A document without pages, or a dialog already open, is ignored, so only one dialog runs at a
    // time.
    if (shown.pageCount < 1 || open_)
        return;
    dialogs::PrintDialogSetup setup = rememberedSetup(userState_.printChoices());
    setup.currentPage = shown.currentPage;
    setup.pageCount = shown.pageCount;
    setup.atlasCode = shown.atlasCode;
    setup.viewArea = shown.viewArea;
    dialogs::PrintDialog dialog(resources_, owner, setup);
    if (!dialog.loaded())
        return;
    // The serial is raised before any lookup is posted, so replies meant for an older dialog are
    // dropped.
    const std::uint64_t serial = ++serial_;
    // The generation is taken now, and lookups compare it so a document reopened meanwhile is not
    // measured or drawn.
    const std::uint64_t generation = document_.generation();
    const std::string file = document_.documentPath();
    const std::string rememberedPrinter = setup.choices.printer;
    // Set when the dialog has gone (lookups stop early) or its job is cancelled.
    auto closed = std::make_shared<std::atomic<bool>>(false);
    // Shared so the worker tasks, which may outlive this call, still hold the flags.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);

    dialog.setHandlers({
        [this, serial](const std::string& printer) {
            // The paper list for the chosen printer is looked up off the window thread.
            lookups_.post([this, serial, printer] {
                auto papers = output::printerPapers(printer);
                onWindowThread(serial, [papers](dialogs::PrintDialog& d) { d.setPapers(papers); });
            });
        },
        [this, serial, closed, generation](int page) {
            lookups_.post([this, serial, closed, generation, page] {
                // closed is checked before the size is asked for, and a changed generation after
                // the lookup drops the preview as well.
                const auto size = closed->load() ? std::nullopt : document_.pageSize(page);
                if (!size || document_.generation() != generation)
                    return;
                // Resolution chosen so the longer side comes to about 420 pixels: a 595 × 842 pt
                // page gives 420 × 72 / 842 ≈ 35.9 dpi, and the 1.0 keeps a zero size from
                // dividing by zero.
                const double dpi = 420 * 72 / std::max({size->width, size->height, 1.0});
                const pdf::PixelImage drawn = document_.renderPage(page, dpi);
                if (drawn.empty())
                    return;
                // copy() gives the QImage its own pixels, since the wrapped buffer belongs to
                // drawn, which goes when this task ends.
                const QImage image = QImage(drawn.pixels.get(), drawn.width, drawn.height,
                                            drawn.stride, QImage::Format_RGB888)
                                         .copy();
                onWindowThread(
                    serial, [page, image](dialogs::PrintDialog& d) { d.setPreview(page, image); });
            });
        },
        [this, serial, file, cancelled,
         code = shown.atlasCode](const dialogs::PrintRequest& asked) {
            // The choices are saved as soon as printing is asked for, before the job runs and
            // whatever its outcome.
            userState_.setPrintChoices(rememberedWords(asked));
            const int total = static_cast<int>(asked.pages.size());
            jobs_.post([this, serial, file, cancelled, code, asked, total] {
                const output::PrintResult result = output::printSheets(
                    file, code, asked.pages, asked.pagesText, asked.choices, [&](int done) {
                        onWindowThread(serial, [done, total](dialogs::PrintDialog& d) {
                            d.showProgress(done, total);
                        });
                        return !cancelled->load();
                    });
                const std::string status = output::printStatus(result);
                util::traceMessage(result.outcome == output::PrintOutcome::Sent
                                       ? "The sheets were sent to the printer"
                                       : "Printing failed: " + status);
                // The status goes to context_, not through onWindowThread, so it is still reported
                // after the dialog has closed.
                QMetaObject::invokeMethod(
                    context_.get(), [this, status] { status_(status); }, Qt::QueuedConnection);
                onWindowThread(serial, [](dialogs::PrintDialog& d) { d.finish(); });
            });
        },
        [cancelled] { cancelled->store(true); },
    });
    // open_ is set after the handlers and cleared after run returns, so queued work reaches the
    // dialog only while it is running.
    open_ = &dialog;
    // The remembered printer is preferred only if it is still listed; otherwise the system
    // default, or none.
    lookups_.post([this, serial, rememberedPrinter] {
        const std::vector<std::string> names = output::printerNames();
        const std::string preferred =
            std::find(names.begin(), names.end(), rememberedPrinter) != names.end()
                ? rememberedPrinter
                : output::defaultPrinter().value_or("");
        onWindowThread(serial, [names, preferred](dialogs::PrintDialog& d) {
            d.setPrinters(names, preferred);
        });
    });
    lookups_.post([this, serial, closed, generation, count = shown.pageCount] {
        std::vector<std::optional<pdf::PageSize>> sizes;
        // Sizes are gathered for pages 1 to count in order; closing the dialog stops the loop
        // early, and after a generation change the remaining pages get no size.
        for (int page = 1; page <= count && !closed->load(); ++page)
            sizes.push_back(document_.generation() == generation ? document_.pageSize(page)
                                                                 : std::nullopt);
        onWindowThread(serial, [sizes](dialogs::PrintDialog& d) { d.setPageSizes(sizes); });
    });
    // dialog lives on this frame, which is why closed and open_ are reset right after it returns.
    dialog.run();
    // Stops pending page lookups early; clearing open_ then turns any queued result into a no-op
    // before dialog is destroyed.
    closed->store(true);
    open_ = nullptr;
}

} // namespace app
