/*
 * Loads the print dialog layout, finds each of its widgets and keeps them in Parts. If any widget
 * is missing, the dialog is dropped: loaded() is false and every other method returns early. Each
 * change to an input calls refresh. refresh rebuilds the request from the widgets, asks for
 * missing preview pictures, lays out the sheets on the preview and writes the count line. Facts
 * from outside arrive through setPrinters, setPapers, setPageSizes and setPreview. Requests for
 * more go out through the Handlers, which only do anything once setHandlers has been called. Once
 * a job starts, the inputs are frozen until finish closes the dialog.
 */
#include "dialogs/print_dialog.h"

#include "output/page_ranges.h"
#include "ui/element_ids.h"
#include "ui/modal.h"
#include "ui/sheet_preview.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <map>

namespace dialogs {
namespace {

// Indices of the scale box's entries, in the order the layout lists them.
enum ScaleChoice { FitChoice = 0, FullSizeChoice = 1, PercentChoice = 2 };

} // namespace

struct PrintDialog::Parts {
    std::unique_ptr<QDialog> dialog;
    PrintDialogSetup setup;
    Handlers handlers;
    // Page sizes by page number minus one; an empty entry is a size not yet known.
    std::vector<std::optional<pdf::PageSize>> sizes;
    // Preview pictures by page number. A null image marks a page that was asked for but has not
    // arrived, so it is not asked for twice.
    std::map<int, QImage> previews;
    std::optional<output::AreaPoints> region; // dragged on the preview
    // jobRunning is cleared by finish, but jobStarted stays set, so run can report that a job was
    // started even after it ended.
    bool jobRunning = false, jobStarted = false;
    bool printersKnown = false; // the print system has answered

    QComboBox *printer = nullptr, *paper = nullptr, *orientation = nullptr, *scale = nullptr,
              *area = nullptr;
    QSpinBox *copies = nullptr, *percent = nullptr, *overlap = nullptr;
    QRadioButton *current = nullptr, *all = nullptr, *range = nullptr;
    QLineEdit* rangeBox = nullptr;
    QCheckBox *tile = nullptr, *marks = nullptr;
    ui::SheetPreview* preview = nullptr;
    QLabel* count = nullptr;
    QProgressBar* progress = nullptr;
    QDialogButtonBox* buttons = nullptr;

    template <typename T> T* find(int id) { return ui::elementAs<T>(dialog.get(), id); }
    bool complete() const {
        return printer && paper && orientation && scale && area && copies && percent && overlap &&
               current && all && range && rangeBox && tile && marks && preview && count &&
               progress && buttons;
    }
    // Pages are numbered from 1; a page outside the list, such as 0, gives no size, the same as a
    // size not yet known.
    std::optional<pdf::PageSize> sizeOf(int page) const {
        return page >= 1 && page <= static_cast<int>(sizes.size())
                   ? sizes[static_cast<size_t>(page - 1)]
                   : std::nullopt;
    }
};

PrintDialog::PrintDialog(const ui::ResourceSource& resources, QWidget* owner,
                         PrintDialogSetup setup)
    : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    p.setup = std::move(setup);
    p.dialog = ui::loadDialog(resources, "print.xml", owner);
    if (!p.dialog)
        return;
    p.printer = p.find<QComboBox>(ids::printerBox);
    p.copies = p.find<QSpinBox>(ids::copiesBox);
    p.current = p.find<QRadioButton>(ids::pagesCurrentChoice);
    p.all = p.find<QRadioButton>(ids::pagesAllChoice);
    p.range = p.find<QRadioButton>(ids::pagesRangeChoice);
    p.rangeBox = p.find<QLineEdit>(ids::pagesRangeBox);
    p.paper = p.find<QComboBox>(ids::paperBox);
    p.orientation = p.find<QComboBox>(ids::orientationBox);
    p.scale = p.find<QComboBox>(ids::scaleBox);
    p.percent = p.find<QSpinBox>(ids::scalePercentBox);
    p.area = p.find<QComboBox>(ids::printAreaBox);
    p.tile = p.find<QCheckBox>(ids::tileCheck);
    p.overlap = p.find<QSpinBox>(ids::overlapBox);
    p.marks = p.find<QCheckBox>(ids::marksCheck);
    p.preview = p.find<ui::SheetPreview>(ids::sheetPreview);
    p.count = p.find<QLabel>(ids::sheetCount);
    p.progress = p.find<QProgressBar>(ids::printProgress);
    p.buttons = p.find<QDialogButtonBox>(ids::printButtons);
    // Without every widget the dialog is discarded, so no later code has to check each pointer.
    if (!p.complete()) {
        p.dialog.reset();
        return;
    }
    const output::PrintChoices& c = p.setup.choices;
    // A placeholder until setPrinters arrives. While the box is disabled, request sends an empty
    // printer and the change handler forwards nothing.
    p.printer->addItem(ui::toUiText("正在查找打印机…"));
    p.printer->setEnabled(false);
    // The copies box is kept within 1 to 999, whatever was remembered.
    p.copies->setValue(std::clamp(c.copies, 1, 999));
    p.current->setText(ui::toUiText("当前页（第" + std::to_string(p.setup.currentPage) + "页）"));
    p.all->setText(ui::toUiText("全部（" + std::to_string(p.setup.pageCount) + "页）"));
    (p.setup.pages == PagesChoice::All     ? p.all
     : p.setup.pages == PagesChoice::Range ? p.range
                                           : p.current)
        ->setChecked(true);
    p.rangeBox->setText(ui::toUiText(p.setup.rangeText));
    // A remembered paper the layout does not list is added first, so setCurrentText can select it.
    if (p.paper->findText(ui::toUiText(c.paper)) < 0)
        p.paper->addItem(ui::toUiText(c.paper));
    p.paper->setCurrentText(ui::toUiText(c.paper));
    // Index 0 stands for no orientation set, 1 for portrait and 2 for landscape; request maps the
    // indices back the same way.
    p.orientation->setCurrentIndex(!c.landscape ? 0 : *c.landscape ? 2 : 1);
    // Full size means not fitting and a factor within 1e-9 of 1. For example, factor 0.5 selects
    // the percent entry, and the percent box shows 50.
    const bool fullSize = !c.scale.fit && std::abs(c.scale.factor - 1) < 1e-9;
    p.scale->setCurrentIndex(c.scale.fit ? FitChoice : fullSize ? FullSizeChoice : PercentChoice);
    // The percent box is filled even when fit or full size is chosen, so the last factor is
    // offered again if percent is picked.
    p.percent->setValue(static_cast<int>(std::lround(c.scale.factor * 100)));
    p.area->setCurrentIndex(static_cast<int>(p.setup.area));
    // The area box's index equals the AreaChoice value. A remembered View with no view area falls
    // back to Page.
    if (!p.setup.viewArea && p.setup.area == AreaChoice::View)
        p.area->setCurrentIndex(0);
    p.tile->setChecked(c.tile);
    p.overlap->setValue(static_cast<int>(std::lround(c.overlapMm)));
    p.marks->setChecked(c.marks);
    p.progress->setVisible(false);
    if (QPushButton* ok = p.buttons->button(QDialogButtonBox::Ok))
        ok->setText(ui::toUiText("打印"));
    if (QPushButton* cancel = p.buttons->button(QDialogButtonBox::Cancel))
        cancel->setText(ui::toUiText("取消"));

    QDialog* dialog = p.dialog.get();
    const auto changed = [this] { refresh(); };
    for (QComboBox* box : {p.paper, p.orientation, p.scale, p.area})
        QObject::connect(box, &QComboBox::currentIndexChanged, dialog, changed);
    for (QSpinBox* box : {p.percent, p.overlap})
        QObject::connect(box, &QSpinBox::valueChanged, dialog, changed);
    for (QAbstractButton* button :
         std::initializer_list<QAbstractButton*>{p.current, p.all, p.range, p.tile, p.marks})
        QObject::connect(button, &QAbstractButton::toggled, dialog, changed);
    QObject::connect(p.rangeBox, &QLineEdit::textChanged, dialog, [this] {
        // Typing a range selects the range choice, so the text typed is what gets printed.
        parts_->range->setChecked(true);
        refresh();
    });
    QObject::connect(p.printer, &QComboBox::currentTextChanged, dialog,
                     [this](const QString& name) {
                         // Forwarded only while the box is enabled: not for the placeholder and
                         // not during a job. setPrinters blocks the signal and reports its choice
                         // itself.
                         if (parts_->printer->isEnabled() && parts_->handlers.printerChosen)
                             parts_->handlers.printerChosen(ui::fromUiText(name));
                     });
    QObject::connect(p.buttons, &QDialogButtonBox::accepted, dialog, [this] {
        std::string problem;
        const PrintRequest asked = request(&problem);
        // The dialog does not close on OK. A request with no pages, or a second press during a
        // job, only refreshes, and the count line then shows the problem.
        if (asked.pages.empty() || parts_->jobRunning)
            return refresh();
        parts_->jobRunning = parts_->jobStarted = true;
        // The inputs are frozen so the job's request cannot change under it; refresh does nothing
        // while a job runs.
        for (QWidget* input : std::initializer_list<QWidget*>{
                 parts_->printer, parts_->copies, parts_->current, parts_->all, parts_->range,
                 parts_->rangeBox, parts_->paper, parts_->orientation, parts_->scale,
                 parts_->percent, parts_->area, parts_->tile, parts_->overlap, parts_->marks})
            input->setEnabled(false);
        if (QPushButton* ok = parts_->buttons->button(QDialogButtonBox::Ok))
            ok->setEnabled(false);
        showProgress(0, static_cast<int>(asked.pages.size()));
        if (parts_->handlers.print)
            parts_->handlers.print(asked);
    });
    QObject::connect(p.buttons, &QDialogButtonBox::rejected, dialog, [this] {
        // With no job, Cancel closes the dialog at once. During a job, Cancel only asks the job to
        // stop, and finish then closes the dialog.
        if (!parts_->jobRunning)
            return parts_->dialog->reject();
        // The job stops at the next page; the dialog closes when it has.
        parts_->count->setText(ui::toUiText("正在取消打印…"));
        if (parts_->handlers.cancelJob)
            parts_->handlers.cancelJob();
    });
    // Dragging starts off; refresh turns it on only when the area choice is Region.
    p.preview->setRegionDragging(false);
    // The handlers are not set yet, so this first refresh asks for no preview; setHandlers
    // refreshes again to ask for one.
    refresh();
}

PrintDialog::~PrintDialog() = default;

bool PrintDialog::loaded() const {
    return parts_->dialog != nullptr;
}

QDialog* PrintDialog::dialog() const {
    return parts_->dialog.get();
}

void PrintDialog::setHandlers(Handlers handlers) {
    parts_->handlers = std::move(handlers);
    refresh(); // asks for the preview of the page shown first
}

void PrintDialog::setPrinters(const std::vector<std::string>& names, const std::string& preferred) {
    Parts& p = *parts_;
    if (!p.dialog)
        return;
    // Marks that the print system has answered, so an empty list reads as "no printer" rather than
    // "still searching".
    p.printersKnown = true;
    // Signals are blocked while the list is rebuilt, so each item added does not count as a
    // printer choice; one explicit report follows.
    p.printer->blockSignals(true);
    p.printer->clear();
    for (const std::string& name : names)
        p.printer->addItem(ui::toUiText(name));
    if (names.empty())
        p.printer->addItem(ui::toUiText("没有找到打印机"));
    const int chosen = p.printer->findText(ui::toUiText(preferred));
    // A preferred printer that is not in the list falls back to the first entry.
    p.printer->setCurrentIndex(std::max(chosen, 0));
    p.printer->blockSignals(false);
    // An empty list leaves only the "no printer found" entry, disabled, and request then reports
    // that no printer is available.
    p.printer->setEnabled(!names.empty() && !p.jobRunning);
    if (!names.empty() && p.handlers.printerChosen)
        p.handlers.printerChosen(ui::fromUiText(p.printer->currentText()));
    refresh();
}

void PrintDialog::setPapers(const std::vector<std::string>& papers) {
    Parts& p = *parts_;
    if (!p.dialog)
        return;
    // The standard sizes stay; the printer's own are added after them.
    p.paper->blockSignals(true);
    // Only names choicePaper accepts and not already listed are added. Signals are blocked and
    // nothing is refreshed, so the current paper is left as chosen.
    for (const std::string& name : papers)
        if (p.paper->findText(ui::toUiText(name)) < 0 && output::choicePaper(name))
            p.paper->addItem(ui::toUiText(name));
    p.paper->blockSignals(false);
}

void PrintDialog::setPageSizes(const std::vector<std::optional<pdf::PageSize>>& sizes) {
    parts_->sizes = sizes;
    refresh();
}

void PrintDialog::setPreview(int page, const QImage& image) {
    parts_->previews[page] = image;
    refresh();
}

PrintRequest PrintDialog::request(std::string* problem) const {
    const Parts& p = *parts_;
    PrintRequest asked;
    if (!p.dialog)
        return asked;
    std::string why;
    output::PrintChoices& c = asked.choices;
    // A disabled box means no usable printer, so no name is sent.
    c.printer = p.printer->isEnabled() ? ui::fromUiText(p.printer->currentText()) : "";
    c.copies = p.copies->value();
    c.paper = ui::fromUiText(p.paper->currentText());
    c.landscape = p.orientation->currentIndex() == 0
                      ? std::nullopt
                      : std::optional(p.orientation->currentIndex() == 2);
    // For example, percent 75 gives factor 0.75; fit and full size both carry factor 1.0.
    c.scale = {p.scale->currentIndex() == FitChoice,
               p.scale->currentIndex() == PercentChoice ? p.percent->value() / 100.0 : 1.0};
    c.tile = p.tile->isChecked();
    c.overlapMm = p.overlap->value();
    c.marks = p.marks->isChecked();
    // Clamped so an unexpected index still maps to one of the three area choices.
    asked.areaChoice = static_cast<AreaChoice>(std::clamp(p.area->currentIndex(), 0, 2));
    if (asked.areaChoice == AreaChoice::View)
        c.area = p.setup.viewArea;
    if (asked.areaChoice == AreaChoice::Region) {
        c.area = p.region;
        if (!p.region)
            why = "请在预览中拖出要打印的区域";
    }
    asked.rangeText = ui::fromUiText(p.rangeBox->text());
    asked.pagesChoice = p.all->isChecked()     ? PagesChoice::All
                        : p.range->isChecked() ? PagesChoice::Range
                                               : PagesChoice::Current;
    const int pageCount = p.setup.pageCount;
    switch (asked.pagesChoice) {
    case PagesChoice::Current:
        asked.pagesText = std::to_string(p.setup.currentPage);
        break;
    case PagesChoice::All:
        // For example, 8 pages gives "1-8" and a single page gives "1".
        asked.pagesText = pageCount > 1 ? "1-" + std::to_string(pageCount) : "1";
        break;
    case PagesChoice::Range:
        asked.pagesText = asked.rangeText;
        break;
    }
    const output::PageRanges ranges = output::parsePageRanges(asked.pagesText, pageCount);
    // Problems are ranked: a missing region first, then the range's parse error, then the printer.
    // Only the first one is reported.
    if (why.empty())
        why = ranges.error;
    if (why.empty() && !p.printer->isEnabled())
        why = p.printersKnown ? "没有可用的打印机" : "正在查找打印机…";
    // Pages are filled only when there is no problem, so an empty `pages` is how callers know
    // something is wrong.
    if (why.empty())
        asked.pages = ranges.pages;
    if (problem)
        *problem = why;
    return asked;
}

std::string PrintDialog::countText() const {
    return parts_->count ? ui::fromUiText(parts_->count->text()) : std::string();
}

void PrintDialog::refresh() {
    Parts& p = *parts_;
    // While a job runs, the inputs stay as they were and the count line keeps its progress text.
    if (!p.dialog || p.jobRunning)
        return;
    p.percent->setEnabled(p.scale->currentIndex() == PercentChoice);
    p.overlap->setEnabled(p.tile->isChecked());
    p.marks->setEnabled(p.tile->isChecked());
    // Dragging is on only for Region; each drag stores the rectangle and refreshes, which may
    // clear the missing-region problem.
    const bool dragging = p.area->currentIndex() == static_cast<int>(AreaChoice::Region);
    p.preview->setRegionDragging(dragging, [this](QRectF region) {
        parts_->region =
            output::AreaPoints{region.x(), region.y(), region.width(), region.height()};
        refresh();
    });
    std::string problem;
    const PrintRequest asked = request(&problem);
    // The preview shows the first page printed; the count covers every page.
    const output::PageRanges named = output::parsePageRanges(asked.pagesText, p.setup.pageCount);
    const int shown = named.pages.empty() ? p.setup.currentPage : named.pages.front();
    if (!p.previews.count(shown) && p.handlers.previewWanted) {
        p.previews[shown] = QImage(); // asked once
        p.handlers.previewWanted(shown);
    }
    // A size not yet known gives no sheets and an empty page size; the preview fills in once
    // setPageSizes arrives.
    const auto size = p.sizeOf(shown);
    std::vector<QRectF> sheets;
    if (size)
        for (const pdf::SheetPlacement& sheet :
             output::placeSheets(shown, *size, asked.choices, p.setup.atlasCode))
            sheets.emplace_back(sheet.areaX, sheet.areaY, sheet.areaWidth, sheet.areaHeight);
    const auto picture = p.previews.find(shown);
    p.preview->setPage(picture == p.previews.end() ? QImage() : picture->second,
                       size ? QSizeF(size->width, size->height) : QSizeF());
    p.preview->setSheets(std::move(sheets));
    const auto& area = asked.choices.area;
    p.preview->setRegion(area ? std::optional(QRectF(area->x, area->y, area->width, area->height))
                              : std::nullopt);
    // The count: every page's sheets, once every size is known.
    std::string text;
    // For example, 3 pages of 2 sheets each give a total of 6. Any page of unknown size shows the
    // "calculating" text instead of a partial sum.
    size_t total = 0;
    bool allKnown = true;
    for (int page : named.pages) {
        if (const auto known = p.sizeOf(page))
            total += output::placeSheets(page, *known, asked.choices, p.setup.atlasCode).size();
        else
            allKnown = false;
    }
    // A problem takes precedence over the "calculating" text, and both take precedence over the
    // summary. More than one copy adds the sheets per copy.
    if (!problem.empty())
        text = problem;
    else if (!allKnown)
        text = "正在计算打印张数…";
    else
        text = "共" + std::to_string(named.pages.size()) + "页，打印在" + std::to_string(total) +
               "张" + asked.choices.paper + "纸上" +
               (p.copies->value() > 1 ? "，每份" + std::to_string(total) + "张" : std::string());
    p.count->setText(ui::toUiText(text));
    p.count->setAccessibleDescription(ui::toUiText(text));
    // OK is enabled exactly when request found no problem.
    if (QPushButton* ok = p.buttons->button(QDialogButtonBox::Ok))
        ok->setEnabled(problem.empty());
}

void PrintDialog::showProgress(int done, int total) {
    Parts& p = *parts_;
    if (!p.dialog)
        return;
    p.progress->setVisible(true);
    // At least 1, so a total of 0 still gives the bar a non-empty range.
    p.progress->setRange(0, std::max(total, 1));
    p.progress->setValue(done);
    p.count->setText(ui::toUiText("正在准备打印图纸：" + std::to_string(done) + " / " +
                                  std::to_string(total) + "页"));
}

void PrintDialog::finish() {
    if (!parts_->dialog)
        return;
    // Cleared before accept so the dialog can close; jobStarted stays set for run.
    parts_->jobRunning = false;
    parts_->dialog->accept();
}

bool PrintDialog::run() {
    if (!parts_->dialog)
        return false;
    ui::doModal(*parts_->dialog);
    // True whenever a job was started, even if it was later cancelled.
    return parts_->jobStarted;
}

} // namespace dialogs
