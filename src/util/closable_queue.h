#pragma once
// Values passed from threads that make them to threads that take them. Taking waits for a value;
// once the queue is closed and empty, taking gives nothing, so takers know the work is over. A
// queue may be bounded: making then waits for room.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace util {

template <typename T> class ClosableQueue {
public:
    // At most `capacity` values wait: a maker pushing more waits for a taker.
    explicit ClosableQueue(size_t capacity = SIZE_MAX) : capacity_(capacity) {}

    void push(T value) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return values_.size() < capacity_ || closed_; });
        values_.push_back(std::move(value));
        changed_.notify_all();
    }
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    std::optional<T> pop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !values_.empty() || closed_; });
        if (values_.empty())
            return std::nullopt;
        T value = std::move(values_.front());
        values_.pop_front();
        changed_.notify_all(); // a maker may wait for room
        return value;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> values_;
    const size_t capacity_;
    bool closed_ = false;
};

} // namespace util
