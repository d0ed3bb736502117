#pragma once
// Finding a text in the whole loaded document on a thread of its own: pages from the one shown
// to the end, then from the first; hits become known page by page, so the first is shown long
// before the last page is read. Page texts are kept for the next search of the same document, up
// to a bound.
#include "pdf/pdf_library.h"
#include "viewer/text_search.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace viewer {

class TextFinder {
public:
    explicit TextFinder(pdf::PdfLibrary& pdf);
    ~TextFinder();
    TextFinder(const TextFinder&) = delete;
    TextFinder& operator=(const TextFinder&) = delete;

    // Called on the finder's thread whenever more is known.
    void setOnProgress(std::function<void()> onProgress);
    // Searches for `query` from page `from`; a search under way is abandoned.
    void start(const std::string& query, int from);
    void stop();
    // Opens the finder's copy of the loaded document in the background, ahead of a search.
    void prepare();
    bool prepared() const;

    struct Hit {
        int page = 0;
        int index = 0; // of the hit on its page
        auto operator<=>(const Hit&) const = default;
    };
    // What is known of the current search: its hits in document order, the pages read.
    std::vector<Hit> hits() const;
    std::vector<TextHit> hitsOn(int page) const;
    bool finished() const;
    std::string query() const;
    // Waits until the search has read every page (tests, benchmarks).
    void waitFinished();

private:
    void work(std::stop_token stop);

    pdf::PdfLibrary& pdf_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::function<void()> onProgress_;
    std::uint64_t job_ = 0;        // the search asked for last
    std::uint64_t jobRunning_ = 0; // the search under way
    std::string query_;
    int from_ = 1;
    bool finished_ = true;
    std::map<int, std::vector<TextHit>> hits_;
    std::uint64_t textsGeneration_ = 0;
    std::map<int, pdf::PageText> texts_; // of the document with textsGeneration_
    size_t textChars_ = 0;               // in texts_
    static constexpr size_t maxKeptChars = 2'000'000;
    std::unique_ptr<pdf::PdfLibrary> own_; // the same file, opened for the finder alone
    std::jthread worker_;                  // last: it stops before the state above goes
};

} // namespace viewer
