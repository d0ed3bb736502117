#pragma once
// Full-text search across the library: the indexer process kept running in the background after
// start, its progress on the status line, and the 全文搜索 box with its results grouped by atlas.
#include "catalogue/catalogue_model.h"
#include "search/library_index.h"
#include "util/serial_worker.h"

#include <QLineEdit>
#include <QObject>
#include <QProcess>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

class LibrarySearch : public QObject {
public:
    struct Handlers {
        std::function<void(const std::string&)> status;   // what the reader should see
        std::function<void(const std::string&)> progress; // how the index comes on
        // Opens an atlas file at a page and marks the words found there.
        std::function<void(const std::string& file, int page, const std::string& words)> open;
        // Shows the catalogue tree (false) or the results (true) in the catalogue panel.
        std::function<void(bool results)> showResults;
    };
    LibrarySearch(QLineEdit* box, QTreeWidget* results, std::string indexFile,
                  std::string indexerProgram, Handlers handlers);
    ~LibrarySearch() override;

    // Brings the index up to date with these atlas files (path, code, title) in the background.
    void startIndexing(const std::vector<search::AtlasFile>& atlases);
    bool indexing() const;
    // Waits for the indexer (tests).
    bool waitIndexed(int timeoutMs);
    void search(const std::string& words);
    void clear();

private:
    void readProgress();
    void showResults(const std::string& words, const std::optional<search::SearchResults>& results);

    QLineEdit* box_;
    QTreeWidget* results_;
    std::string indexFile_;
    std::string indexerProgram_;
    Handlers handlers_;
    QProcess indexer_;
    int done_ = 0, total_ = 0, failed_ = 0;
    std::uint64_t searchesAsked_ = 0;
    util::SerialWorker searcher_; // last: it stops before the state above goes
};

// The atlas files of the catalogue with their codes and titles.
std::vector<search::AtlasFile> catalogueAtlasFiles(const catalogue::CatalogueModel& catalogue);

} // namespace app
