// The library indexer: reads the atlas files named on standard input (one a line: path, code and
// title separated by tabs) and brings the full-text index up to date, file by file. A file whose
// size and time are unchanged, or whose content hash is, is not read again. It runs apart from
// the window: a hostile PDF or a long library can at worst end this process, and a killed run
// leaves every file it finished in the index; the next run goes on from there. A file whose
// reading ended the process twice is left out until it changes; a damaged index is set aside and
// built again; atlases gone from the disk leave the index.
// Two threads read the PDFs while this one writes the index.
// One indexer at a time writes an index: a second one waits for the first to end, then finds
// the files it wrote current.
// Usage: folivane-indexer INDEX.db < list
// Prints "waiting" while another indexer runs, "progress DONE TOTAL" after each file,
// "failed PATH<TAB>REASON" for a file whose write was rolled back, "rebuilding<TAB>REASON" when
// the index was damaged, "skipped PATH" for a file left out, and "done INDEXED FAILED" at the
// end; exits 3 when a write failed.
#include "pdf/pdf_library.h"
#include "search/library_index.h"
#include "util/closable_queue.h"

#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<search::AtlasFile> readList() {
    std::vector<search::AtlasFile> files;
    std::string line;
    while (std::getline(std::cin, line)) {
        search::AtlasFile file;
        const size_t first = line.find('\t');
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        file.path = line.substr(0, first);
        if (first != std::string::npos)
            file.code = line.substr(first + 1, second - first - 1);
        if (second != std::string::npos)
            file.title = line.substr(second + 1);
        if (!file.path.empty())
            files.push_back(std::move(file));
    }
    return files;
}

// A page's text as plain UTF-8, lines ended by line breaks.
std::string plainText(const pdf::PageText& text) {
    std::u32string chars;
    chars.reserve(text.chars.size());
    for (const pdf::TextChar& ch : text.chars) {
        chars += ch.code;
        if (ch.lineEnd)
            chars += U'\n';
    }
    return QString::fromUcs4(chars.data(), static_cast<qsizetype>(chars.size())).toStdString();
}

// What a reading thread read of a file.
struct ReadJob {
    search::AtlasFile file;
    bool readable = false;
    std::vector<std::string> texts;
};

// The files being read now, listed in a small file beside the index: what is listed there at the
// next start made the indexer die. Taken off when the program ends the indexer (SIGTERM).
class ReadingMarker {
public:
    explicit ReadingMarker(std::string path) : path_(std::move(path)) { marker = path_.c_str(); }
    // What the last run left listed.
    std::vector<std::string> leftOver() const {
        std::vector<std::string> paths;
        std::ifstream in(path_);
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                paths.push_back(line);
        return paths;
    }
    void add(const std::string& file) {
        change([&] { reading_.insert(file); });
    }
    void remove(const std::string& file) {
        change([&] { reading_.erase(file); });
    }
    void clear() {
        change([&] { reading_.clear(); });
    }

    static const char* marker; // for the signal handler

private:
    template <typename Change> void change(Change&& apply) {
        std::lock_guard lock(mutex_);
        apply();
        if (reading_.empty()) {
            std::remove(path_.c_str());
            return;
        }
        const std::string written = path_ + ".new";
        {
            std::ofstream out(written, std::ios::trunc);
            for (const std::string& file : reading_)
                out << file << "\n";
        }
        std::rename(written.c_str(), path_.c_str());
    }
    std::string path_;
    std::mutex mutex_;
    std::set<std::string> reading_;
};
const char* ReadingMarker::marker = nullptr;

// Ended by the program (it is closing): nothing being read is to blame.
extern "C" void endQuietly(int) {
    if (ReadingMarker::marker)
        unlink(ReadingMarker::marker);
    _exit(0);
}

// One file at a time within the PDF layer's memory cap, each thread with a document of its own.
void readFiles(util::ClosableQueue<search::AtlasFile>& toRead, util::ClosableQueue<ReadJob>& read,
               ReadingMarker& marker) {
    while (auto file = toRead.pop()) {
        ReadJob job{std::move(*file), false, {}};
        marker.add(job.file.path);
        pdf::PdfLibrary pdf;
        if (pdf.loadFromFile(job.file.path, "")) {
            job.readable = true;
            for (int page = 1; page <= pdf.pageCount(); ++page) {
                const auto text = pdf.pageText(page);
                job.texts.push_back(text ? plainText(*text) : std::string());
            }
        }
        marker.remove(job.file.path);
        read.push(std::move(job));
    }
}

// Holds the index's lock file, waiting while another indexer holds it; let go at exit.
bool lockIndex(const std::string& indexPath) {
    const std::string path = indexPath + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    std::printf("waiting\n");
    std::fflush(stdout);
    return flock(fd, LOCK_EX) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s INDEX.db < list\n", argv[0]);
        return 2;
    }
    // A background task: the window and its drawing come first.
    setpriority(PRIO_PROCESS, 0, 10);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(argv[1]).parent_path(), error);
    if (!lockIndex(argv[1])) {
        std::fprintf(stderr, "cannot lock the index %s\n", argv[1]);
        return 1;
    }
    search::LibraryIndex index;
    switch (index.openRepairing(argv[1])) {
    case search::IndexOpening::Opened:
        break;
    case search::IndexOpening::Rebuilt:
        std::printf("rebuilding\t%s\n", index.lastError().c_str());
        std::fflush(stdout);
        break;
    case search::IndexOpening::Failed:
        std::fprintf(stderr, "cannot open the index %s: %s\n", argv[1], index.lastError().c_str());
        return 1;
    }
    // A file whose reading made an indexer die twice is left out until it changes; atlases no
    // longer on the disk leave the index.
    ReadingMarker marker(std::string(argv[1]) + ".reading");
    std::map<std::string, int> tries;
    for (const auto& interrupted : index.interruptedFiles())
        tries[interrupted.file.path] = interrupted.tries;
    for (const std::string& path : marker.leftOver()) {
        search::AtlasFile file{path, "", "", 0, 0, {}};
        std::error_code statError;
        file.size = static_cast<long long>(std::filesystem::file_size(path, statError));
        const auto time = std::filesystem::last_write_time(path, statError);
        file.modified =
            std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
        const int tried = ++tries[path];
        index.markReading(file, tried);
        if (tried >= 2 && !statError) {
            index.recordUnreadable(file); // until it changes
            std::printf("skipped %s\n", path.c_str());
        }
    }
    marker.clear();
    std::signal(SIGTERM, endQuietly);
    index.pruneMissing();
    const std::vector<search::AtlasFile> files = readList();
    int done = 0;
    auto progress = [&] {
        std::printf("progress %d %zu\n", ++done, files.size());
        std::fflush(stdout);
    };
    // This thread owns the index: it decides which files are read and writes what was read, one
    // transaction a file, while two threads read the PDFs.
    util::ClosableQueue<search::AtlasFile> waiting;
    util::ClosableQueue<ReadJob> read(4); // texts read wait for the writer, a few at most
    std::vector<std::jthread> readers;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back([&] { readFiles(waiting, read, marker); });
    size_t toRead = 0;
    for (search::AtlasFile file : files) {
        const auto size = std::filesystem::file_size(file.path, error);
        const auto time = std::filesystem::last_write_time(file.path, error);
        if (!error) {
            file.size = static_cast<long long>(size);
            file.modified =
                std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
            if (!index.isCurrent(file)) {
                file.hash = search::fileHash(file.path);
                if (!index.sameContent(file)) {
                    waiting.push(std::move(file));
                    ++toRead;
                    continue;
                }
            }
        }
        progress(); // missing, or unchanged: nothing to read
    }
    waiting.close();
    int failed = 0;
    for (; toRead > 0; --toRead) {
        ReadJob job = std::move(*read.pop()); // each file queued gives one result
        const bool written = job.readable ? index.replaceFile(job.file, job.texts)
                                          : index.recordUnreadable(job.file);
        if (!written) {
            ++failed;
            std::printf("failed %s\t%s\n", job.file.path.c_str(), index.lastError().c_str());
        }
        if (written)
            index.markRead(job.file.path); // its tries, if any, start again
        progress();
    }
    readers.clear();
    std::printf("done %d %d\n", index.indexedFiles(), failed);
    return failed > 0 ? 3 : 0;
}
