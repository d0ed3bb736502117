/*
 * Runs the indexer as a child process. It gets the index file as its argument and a tab-separated
 * list of atlases on stdin, and its stdout is read line by line for progress, failures and rebuild
 * notices. Each search opens the index afresh on a serial worker thread and posts the result back
 * to the window thread, where only the newest search fills the tree. Atlases with their page hits
 * come first in the tree, then scans. Activating an item opens its file at its page with the box's
 * words; Escape, or an emptied box, clears the results and shows the catalogue again.
 */
#include "app/library_search.h"

#include "ui/key_hook.h"
#include "ui/ui_text.h"
#include "util/trace.h"

#include <set>

namespace app {
namespace {
// Items without a file, such as the scans heading, are ignored when activated.
constexpr int fileRole = Qt::UserRole + 1;
constexpr int pageRole = Qt::UserRole + 2;

} // namespace

std::vector<search::AtlasFile> catalogueAtlasFiles(const catalogue::CatalogueModel& catalogue) {
    std::vector<search::AtlasFile> files;
    std::set<std::string> seen;
    for (const catalogue::CatalogueEntry& entry : catalogue.entries()) {
        // The set keeps the first entry for each path, so two catalogue entries with one path
        // yield one file.
        if (!entry.isAtlas() || entry.path.empty() || !seen.insert(entry.path).second)
            continue;
        files.push_back({entry.path, entry.code, entry.name, 0, 0, {}});
    }
    return files;
}

LibrarySearch::LibrarySearch(QLineEdit* box, QTreeWidget* results, std::string indexFile,
                             std::string indexerProgram, Handlers handlers)
    : QObject(box), box_(box), results_(results), indexFile_(std::move(indexFile)),
      indexerProgram_(std::move(indexerProgram)), handlers_(std::move(handlers)) {
    box_->setProperty(ui::keepsItsKeysProperty, true);
    // Returning true consumes Escape; other keys go on as usual.
    ui::onKeyPress(box_, [this](int key, Qt::KeyboardModifiers) { // Esc: the catalogue again
        if (key != Qt::Key_Escape)
            return false;
        box_->clear();
        clear();
        return true;
    });
    QObject::connect(box_, &QLineEdit::returnPressed, this,
                     [this] { search(ui::fromUiText(box_->text())); });
    // Only an empty box acts here; other text waits until Return is pressed.
    QObject::connect(box_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            clear();
    });
    QObject::connect(results_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const QString file = item->data(0, fileRole).toString();
        if (!file.isEmpty() && handlers_.open)
            handlers_.open(ui::fromUiText(file), item->data(0, pageRole).toInt(),
                           ui::fromUiText(box_->text()));
    });
    QObject::connect(
        &indexer_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // Only a failed start is reported here; an indexer that ends early shows through
            // `finished` and its exit code.
            if (error != QProcess::FailedToStart)
                return;
            util::traceMessage("全文索引程序无法启动：" + indexerProgram_ + "：" +
                               ui::fromUiText(indexer_.errorString()));
            if (handlers_.status)
                handlers_.status("全文索引程序无法启动，全文搜索不可用，请重新安装Folivane：" +
                                 indexerProgram_);
        });
    QObject::connect(&indexer_, &QProcess::readyReadStandardOutput, this,
                     [this] { readProgress(); });
    QObject::connect(&indexer_, &QProcess::finished, this, [this](int code) {
        // Lines still buffered are read first, so `failed_` and `done_` are complete. Nothing is
        // reported unless both the status and progress handlers are set.
        readProgress();
        if (!handlers_.status || !handlers_.progress)
            return;
        if (code == 0)
            handlers_.progress("全文索引已建立：" + std::to_string(total_) + " 个图集。");
        else if (failed_ > 0)
            handlers_.status("全文索引有 " + std::to_string(failed_) +
                             " 个图集没有写入（原因已记入日志），下次启动时再试。");
        else
            handlers_.status("全文索引没有建完，下次启动时继续。");
    });
}

LibrarySearch::~LibrarySearch() {
    // The indexer is asked to end, given two seconds, then killed and waited for again.
    if (indexer_.state() != QProcess::NotRunning) {
        // What the indexer finished is kept; the next start goes on from there. Asked to end
        // first, it knows the file it was reading is not to blame.
        indexer_.terminate();
        if (!indexer_.waitForFinished(2000)) {
            indexer_.kill();
            indexer_.waitForFinished(2000);
        }
    }
}

void LibrarySearch::startIndexing(const std::vector<search::AtlasFile>& atlases) {
    // The counters start again for each run; total_ is the denominator of the progress messages.
    total_ = static_cast<int>(atlases.size());
    done_ = 0;
    failed_ = 0;
    // The list goes in on stdin, and closing the write channel lets the indexer see where it ends.
    indexer_.start(ui::toUiText(indexerProgram_), {ui::toUiText(indexFile_)});
    std::string list;
    for (const search::AtlasFile& atlas : atlases)
        list += atlas.path + "\t" + atlas.code + "\t" + atlas.title + "\n";
    indexer_.write(list.data(), static_cast<qint64>(list.size()));
    indexer_.closeWriteChannel();
}

bool LibrarySearch::indexing() const {
    return indexer_.state() != QProcess::NotRunning;
}

bool LibrarySearch::waitIndexed(int timeoutMs) {
    return indexer_.state() == QProcess::NotRunning || indexer_.waitForFinished(timeoutMs);
}

void LibrarySearch::readProgress() {
    // Only whole lines are taken; a partial line waits for the next readyRead.
    while (indexer_.canReadLine()) {
        const QString line = QString::fromUtf8(indexer_.readLine()).trimmed();
        if (line == "waiting" && handlers_.progress)
            handlers_.progress("另一个Folivane正在更新全文索引，完成后继续。");
        if (line.startsWith("rebuilding")) {
            // mid(11), mid(8) and mid(7) drop the word and its space: "rebuilding " is 11
            // characters, "skipped " 8 and "failed " 7.
            util::traceMessage("全文索引已损坏，已放在一旁重建：" + ui::fromUiText(line.mid(11)));
            if (handlers_.progress)
                handlers_.progress("全文索引已损坏，正在重建…");
        }
        if (line.startsWith("skipped "))
            util::traceMessage("这个图集曾使全文索引程序中断，在它改变之前不再读取：" +
                               ui::fromUiText(line.mid(8)));
        if (line.startsWith("failed ")) {
            ++failed_;
            util::traceMessage("全文索引没有写入：" + ui::fromUiText(line.mid(7)));
        }
        if (!line.startsWith("progress "))
            continue;
        // Takes the second space-separated field: "progress 20" gives 20, and a field that is not
        // a number gives 0.
        done_ = line.section(' ', 1, 1).toInt();
        // With 25 atlases, progress is shown at 10, 20 and 25.
        if (handlers_.progress && (done_ % 10 == 0 || done_ == total_))
            handlers_.progress("正在建立全文索引 " + std::to_string(done_) + "/" +
                               std::to_string(total_));
    }
}

void LibrarySearch::search(const std::string& words) {
    if (!search::phraseQuery(words)) {
        if (handlers_.status)
            handlers_.status("全文搜索至少需要两个字。");
        return;
    }
    // The index is read off the window's thread; the newest search's results are shown.
    const std::uint64_t asked = ++searchesAsked_;
    if (handlers_.status)
        handlers_.status("正在全文搜索“" + words + "”…");
    // The index path and the words are copied into the task so the worker thread does not read
    // them from members.
    searcher_.post([this, asked, words, indexFile = indexFile_] {
        search::LibraryIndex index;
        std::optional<search::SearchResults> found;
        // The index is opened for each search, so a search sees what the indexer has written so
        // far.
        if (index.open(indexFile))
            found = index.find(words);
        else
            util::traceMessage("全文索引无法打开：" + indexFile + "：" + index.lastError());
        // Queued with this object as context, so showResults runs on the window thread.
        QMetaObject::invokeMethod(
            this,
            [this, asked, words, found = std::move(found)] {
                if (asked == searchesAsked_)
                    showResults(words, found);
            },
            Qt::QueuedConnection);
    });
}

void LibrarySearch::showResults(const std::string& words,
                                const std::optional<search::SearchResults>& results) {
    // Nothing means the index could not be opened.
    if (!results) {
        if (handlers_.status)
            handlers_.status("全文索引无法打开：" + indexFile_);
        return;
    }
    const search::SearchResults& found = *results;
    results_->clear();
    size_t pages = 0;
    for (const search::AtlasHits& atlas : found.atlases) {
        auto* top = new QTreeWidgetItem(results_); // owned by the tree
        top->setText(0, ui::toUiText(atlas.atlas.code + " " + atlas.atlas.title + "（" +
                                     std::to_string(atlas.pages.size()) + " 页）"));
        for (const search::PageHit& hit : atlas.pages) {
            auto* page = new QTreeWidgetItem(top);
            page->setText(0,
                          ui::toUiText("第 " + std::to_string(hit.page) + " 页  " + hit.snippet));
            page->setData(0, fileRole, ui::toUiText(atlas.atlas.path));
            page->setData(0, pageRole, hit.page);
            page->setToolTip(0, page->text(0));
        }
        pages += atlas.pages.size();
    }
    if (!found.scans.empty()) {
        auto* scans = new QTreeWidgetItem(results_);
        scans->setText(0, ui::toUiText("以下 " + std::to_string(found.scans.size()) +
                                       " 个图集是扫描件，没有文字可搜索"));
        for (const search::AtlasFile& scan : found.scans) {
            auto* item = new QTreeWidgetItem(scans);
            item->setText(0, ui::toUiText(scan.code + " " + scan.title));
            item->setData(0, fileRole, ui::toUiText(scan.path));
            // Scans open at page 1, since there is no hit page to go to.
            item->setData(0, pageRole, 1);
        }
    }
    results_->expandAll();
    if (handlers_.showResults)
        handlers_.showResults(true);
    // Counts the atlases with hits and the pages over all of them, with a note while the indexer
    // still runs.
    if (handlers_.status)
        handlers_.status("全文搜索“" + words + "”：在 " + std::to_string(found.atlases.size()) +
                         " 个图集中找到 " + std::to_string(pages) + " 页" +
                         (indexing() ? "（全文索引还在建立，结果可能不全）" : "") + "。");
}

void LibrarySearch::clear() {
    results_->clear();
    if (handlers_.showResults)
        handlers_.showResults(false);
}

} // namespace app
