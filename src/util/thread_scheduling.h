#pragma once
// How the scheduler treats the window's thread and the threads that work for it: the window's
// thread runs as soon as it wakes, a worker waking does not take the processor from it.

#include <chrono>

namespace util {

// The calling thread asks for short time slices, keeping its niceness: a scheduler that runs
// first the thread whose slice ends first (Linux's since 6.12) runs it soon after it wakes,
// ahead of busy threads with longer slices. Threads it starts later are given the scheduler's
// own slices. False where the system refuses.
bool scheduleAsWindowThread();

// The calling thread works for the window at `niceness`: a batch thread (which, woken, does not
// take the processor from the thread running, the window's that woke it) with the scheduler's
// own slices. Where batch scheduling is refused, only the niceness is set; false where that is
// refused too.
bool scheduleAsWorker(int niceness);

// The calling thread's scheduling as the system tells it.
struct ThreadScheduling {
    bool batch = false;
    int niceness = 0;
    std::chrono::microseconds slice{0}; // zero where the system does not tell
};
ThreadScheduling threadScheduling();

} // namespace util
