#include "util/serial_worker.h"

namespace util {

SerialWorker::SerialWorker() : thread_([this](std::stop_token stop) { run(stop); }) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(mutex_);
        jobs_.clear();
    }
    thread_.request_stop();
    changed_.notify_all();
}

void SerialWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void SerialWorker::postAndWait(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    // Nothing of the caller's stack is shared with the worker: the job is moved to it, and the
    // caller waits for its ticket.
    const std::uint64_t ticket = ++waitedPosted_;
    jobs_.push_back([this, ticket, job = std::move(job)] {
        job();
        std::lock_guard done(mutex_);
        waitedDone_ = ticket;
        done_.notify_all();
    });
    changed_.notify_all();
    done_.wait(lock, [&] { return waitedDone_ >= ticket; });
}

size_t SerialWorker::outstanding() const {
    std::lock_guard lock(mutex_);
    return jobs_.size() + (working_ ? 1 : 0);
}

void SerialWorker::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [&] { return !jobs_.empty(); })) {
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        working_ = true;
        lock.unlock();
        job();
        job = nullptr; // what it holds goes before the lock is taken again
        lock.lock();
        working_ = false;
    }
}

} // namespace util
