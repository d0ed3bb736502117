#pragma once
// The print dialog: printer, copies, pages, paper and orientation, scale, the part of the page
// printed and tiling, with a preview of the sheets and their count. It asks nothing of the print
// system or the document itself: what it shows is handed to it as it arrives, and what is to be
// printed is handed on; while the job runs it shows its progress and its cancel.
#include "output/print_job.h"
#include "ui/resources.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace dialogs {

enum class PagesChoice { Current, All, Range };
enum class AreaChoice { Page, View, Region };

// What the dialog starts from: the choices remembered and the document's state.
struct PrintDialogSetup {
    output::PrintChoices choices;
    PagesChoice pages = PagesChoice::Current;
    std::string rangeText;
    AreaChoice area = AreaChoice::Page;
    int currentPage = 1, pageCount = 1;
    std::string atlasCode;
    std::optional<output::AreaPoints> viewArea; // what the window shows of the current page
};

// What the user asked to print.
struct PrintRequest {
    output::PrintChoices choices; // with the area resolved
    std::vector<int> pages;
    std::string pagesText; // for the status line: "3", "1-8", "3,5-8"
    PagesChoice pagesChoice = PagesChoice::Current;
    std::string rangeText;
    AreaChoice areaChoice = AreaChoice::Page;
};

class PrintDialog {
public:
    PrintDialog(const ui::ResourceSource& resources, QWidget* owner, PrintDialogSetup setup);
    ~PrintDialog();
    PrintDialog(const PrintDialog&) = delete;
    PrintDialog& operator=(const PrintDialog&) = delete;
    bool loaded() const;
    QDialog* dialog() const;

    // Fed as they arrive from the print system and the document.
    void setPrinters(const std::vector<std::string>& names, const std::string& preferred);
    void setPapers(const std::vector<std::string>& papers);
    void setPageSizes(const std::vector<std::optional<pdf::PageSize>>& sizes); // page 1 first
    void setPreview(int page, const QImage& image);

    struct Handlers {
        std::function<void(const std::string& printer)> printerChosen; // asks for its papers
        std::function<void(int page)> previewWanted;                   // asks for its picture
        std::function<void(const PrintRequest&)> print;                // the job starts
        std::function<void()> cancelJob;                               // the job under way
    };
    void setHandlers(Handlers handlers);

    // While the job runs: the pages done of all.
    void showProgress(int done, int total);
    // The job has ended: the dialog closes.
    void finish();
    // Shows the dialog modally; true when a job was started from it.
    bool run();

    // What the dialog would print now, or why it cannot (an empty `pages`).
    PrintRequest request(std::string* problem = nullptr) const;
    // The count line under the preview.
    std::string countText() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    void refresh();
};

} // namespace dialogs
