#pragma once
// A print job as a drawing office asks for it: which pages, on which printer and paper, fitted
// or at a scale, the whole page or a part of it, cut into overlapping sheets where the scale asks
// for more than one. The sheets are made as a vector PDF and sent to the print system, or
// written to a file. No widgets: the print dialog and the command line both end here.
#include "output/printing.h"
#include "output/sheet_layout.h"
#include "pdf/sheet_writer.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace output {

struct PrintChoices {
    std::string printer; // empty: the print system's default
    int copies = 1;
    std::string paper = "A4";
    std::optional<bool> landscape;  // nothing: whichever takes fewer sheets
    PrintScale scale;               // fit, or a factor of the drawing as plotted
    std::optional<AreaPoints> area; // the part of each page printed; nothing: the whole page
    bool tile = true;               // cut into sheets where the scale needs more than one
    double overlapMm = 10;
    bool marks = true; // corner and alignment marks and a label on each sheet of a tiled page
    bool operator==(const PrintChoices&) const = default;
};

// The sheets one page is printed on, placed on the paper: a page on one sheet is centred, a
// tiled one starts at the printable corner; every tiled sheet carries its label
// ("16G101-1 第3页 第2行第1列") and marks where its neighbours' parts begin.
std::vector<pdf::SheetPlacement> placeSheets(int page, pdf::PageSize size,
                                             const PrintChoices& choices,
                                             const std::string& atlasCode);

// The paper `choices` names: a standard one or a size the printer reported, "210x297mm".
std::optional<Paper> choicePaper(const std::string& name);

struct SheetsMade {
    pdf::SheetWriting writing;
    std::string paper;
};

// Writes the sheets of `pages` of `file` to `outputPath`. `progress` hears the pages done and
// may stop the writing by returning false.
SheetsMade writePrintSheets(const std::string& file, const std::string& atlasCode,
                            const std::vector<int>& pages, const PrintChoices& choices,
                            const std::string& outputPath,
                            const std::function<bool(int)>& progress = {});

// Makes the sheets in a private folder and sends them to the printer under the job title.
PrintResult printSheets(const std::string& file, const std::string& atlasCode,
                        const std::vector<int>& pages, const std::string& pagesText,
                        const PrintChoices& choices, const std::function<bool(int)>& progress = {});

// The same sheets written to `target` instead of a printer: the status text and whether it
// went well.
struct SheetsFile {
    bool ok = false;
    int sheets = 0;
    std::string status;
};
SheetsFile printSheetsToFile(const std::string& file, const std::string& atlasCode,
                             const std::vector<int>& pages, const PrintChoices& choices,
                             const std::string& target,
                             const std::function<bool(int)>& progress = {});

// The atlas code a file's name gives when the catalogue does not know it: "16G101-1.pdf".
std::string codeFromFileName(const std::string& file);

} // namespace output

namespace output {

// A scale as a reader writes it: "1:1", "1:2", "2:1", "50%", "50"; nothing when it is none.
std::optional<double> parseScale(std::string_view text);

} // namespace output
