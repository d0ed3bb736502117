/*
 * Runs searches on one worker thread that sleeps on changed_ until start bumps job_; callers read
 * hits_, finished_ and query_ under mutex_ while the worker fills them. When the loaded document's
 * generation changes, the worker drops kept texts and opens its own copy of the file, then walks
 * the pages from from_ round to the one before it, letting go of the mutex around each slow read
 * and progress call and giving up once job_ moves on.
 */
#include "viewer/text_finder.h"

namespace viewer {

TextFinder::TextFinder(pdf::PdfLibrary& pdf) : pdf_(pdf) {
    worker_ = std::jthread([this](std::stop_token stop) { work(stop); });
}

TextFinder::~TextFinder() {
    // worker_, the last member, is destroyed first and joins the thread; the stop request ends
    // both its wait and its page loop.
    worker_.request_stop();
    changed_.notify_all();
}

void TextFinder::setOnProgress(std::function<void()> onProgress) {
    std::lock_guard lock(mutex_);
    onProgress_ = std::move(onProgress);
}

void TextFinder::start(const std::string& query, int from) {
    {
        std::lock_guard lock(mutex_);
        ++job_;
        query_ = query;
        from_ = std::max(from, 1);
        hits_.clear();
        // A query with nothing to find is finished at once, yet the worker still wakes for the new
        // job to ready the document.
        finished_ = foldQuery(query).empty();
    }
    changed_.notify_all();
}

void TextFinder::stop() {
    start(std::string(), 1);
}

void TextFinder::prepare() {
    stop(); // an empty search only makes the document ready
}

bool TextFinder::prepared() const {
    std::lock_guard lock(mutex_);
    // Ready only once the worker has taken the latest job, seen the current generation and opened
    // its copy.
    return jobRunning_ == job_ && textsGeneration_ == pdf_.generation() && own_ != nullptr;
}

std::vector<TextFinder::Hit> TextFinder::hits() const {
    std::lock_guard lock(mutex_);
    std::vector<Hit> all;
    for (const auto& [page, onPage] : hits_)
        for (int i = 0; i < static_cast<int>(onPage.size()); ++i)
            all.push_back({page, i});
    return all;
}

std::vector<TextHit> TextFinder::hitsOn(int page) const {
    std::lock_guard lock(mutex_);
    const auto found = hits_.find(page);
    return found == hits_.end() ? std::vector<TextHit>() : found->second;
}

bool TextFinder::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

std::string TextFinder::query() const {
    std::lock_guard lock(mutex_);
    return query_;
}

void TextFinder::waitFinished() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_; });
}

void TextFinder::work(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, stop, [&] { return job_ != jobRunning_; });
        if (stop.stop_requested())
            return;
        jobRunning_ = job_;
        const std::uint64_t job = job_;
        const std::u32string needle = foldQuery(query_);
        const int from = from_;
        const pdf::PdfLibrary::Identity document = pdf_.identity();
        if (document.generation != textsGeneration_) {
            texts_.clear();
            textChars_ = 0;
            textsGeneration_ = document.generation;
            // A document of the finder's own: reading text never waits on pages being drawn.
            // Its first page is read at once, so the fonts are loaded before anyone searches.
            const std::string& path = document.path;
            // The open and the first read run unlocked so callers are not held up; the generation
            // is already recorded, so no later job repeats this.
            lock.unlock();
            auto own = std::make_unique<pdf::PdfLibrary>();
            const bool opened = own->loadFromFile(path, "");
            auto first = opened ? own->pageText(1) : std::nullopt;
            lock.lock();
            own_ = opened ? std::move(own) : nullptr;
            if (first) {
                textChars_ += first->chars.size();
                texts_.emplace(1, std::move(*first));
            }
            changed_.notify_all();
        }
        if (needle.empty())
            continue; // a finder made ready, or stopped
        // When the copy could not be opened, pages are read from the shared document.
        const pdf::PdfLibrary& source = own_ ? *own_ : pdf_;
        const int count = source.pageCount();
        if (count == 0)
            finished_ = true;
        for (int step = 0; step < count && job == job_ && !stop.stop_requested(); ++step) {
            // Pages wrap round: with from 7 and count 10, steps 0 to 9 read pages 7, 8, 9, 10, 1
            // and on to 6.
            const int page = (from - 1 + step) % count + 1;
            std::vector<TextHit> found;
            if (const auto kept = texts_.find(page); kept != texts_.end()) {
                found = findFolded(kept->second, needle);
            } else {
                lock.unlock();
                auto read = source.pageText(page);
                lock.lock();
                pdf::PageText text = read ? std::move(*read) : pdf::PageText();
                found = findFolded(text, needle);
                // Texts are kept for the next search up to a bound: a long atlas is read again.
                if (textChars_ + text.chars.size() <= maxKeptChars) {
                    textChars_ += text.chars.size();
                    texts_.emplace(page, std::move(text));
                }
            }
            // A start during the unlocked read has cleared hits_; hits of the old query are not
            // added.
            if (job != job_)
                break;
            if (!found.empty())
                hits_[page] = std::move(found);
            if (step + 1 == count)
                finished_ = true;
            changed_.notify_all();
            // Copied so it runs unlocked even if setOnProgress replaces it meanwhile.
            if (auto progress = onProgress_) {
                lock.unlock();
                progress();
                lock.lock();
            }
        }
    }
}

} // namespace viewer
