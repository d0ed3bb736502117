#pragma once
// Work done in order on a thread of its own, so the thread that asks for it never waits on it.
// Ending the worker drops the jobs not begun and waits for the one under way.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace util {

class SerialWorker {
public:
    SerialWorker();
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> job);
    // Runs `job` after the jobs before it and waits until it has run (an owner's last word to
    // its thread, or a flush). Never from the worker's own jobs.
    void postAndWait(std::function<void()> job);
    // Jobs waiting or under way.
    size_t outstanding() const;

private:
    void run(std::stop_token stop);

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<std::function<void()>> jobs_;
    bool working_ = false;
    std::condition_variable_any done_; // a job waited for has run
    std::uint64_t waitedPosted_ = 0, waitedDone_ = 0;
    std::jthread thread_; // last: it stops before the state above goes
};

} // namespace util
