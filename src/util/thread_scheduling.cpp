#include "util/thread_scheduling.h"

#include <cerrno>
#include <cstdint>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace util {
namespace {

// The system call's argument as sched_setattr(2) gives it (its first version): the C library
// has no wrapper for it, and the kernel's header clashes with the C library's.
struct SchedAttr {
    std::uint32_t size = sizeof(SchedAttr);
    std::uint32_t sched_policy = 0;
    std::uint64_t sched_flags = 0;
    std::int32_t sched_nice = 0;
    std::uint32_t sched_priority = 0;
    std::uint64_t sched_runtime = 0; // for a time-shared thread, the slice it asks for
    std::uint64_t sched_deadline = 0;
    std::uint64_t sched_period = 0;
};
static_assert(sizeof(SchedAttr) == 48);
constexpr std::uint64_t resetOnFork = 0x01; // SCHED_FLAG_RESET_ON_FORK

bool setScheduling(const SchedAttr& attr) {
    return syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
}

// The calling thread's niceness; -1 is a niceness too, hence errno.
bool ownNiceness(int& niceness) {
    errno = 0;
    niceness = getpriority(PRIO_PROCESS, 0);
    return errno == 0;
}

} // namespace

bool scheduleAsWindowThread() {
    // About what the window's thread runs between two waits (planning the work, painting).
    constexpr std::chrono::nanoseconds slice = std::chrono::microseconds(200);
    SchedAttr attr;
    if (!ownNiceness(attr.sched_nice))
        return false;
    attr.sched_policy = SCHED_OTHER;
    attr.sched_flags = resetOnFork; // the threads it starts: the scheduler's own slices
    attr.sched_runtime = static_cast<std::uint64_t>(slice.count());
    return setScheduling(attr);
}

bool scheduleAsWorker(int niceness) {
    SchedAttr attr;
    attr.sched_policy = SCHED_BATCH;
    attr.sched_nice = niceness;
    return setScheduling(attr) ||
           setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness) == 0;
}

ThreadScheduling threadScheduling() {
    ThreadScheduling scheduling;
    SchedAttr attr;
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0) {
        scheduling.batch = attr.sched_policy == SCHED_BATCH;
        scheduling.slice = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::nanoseconds(attr.sched_runtime));
    }
    ownNiceness(scheduling.niceness);
    return scheduling;
}

} // namespace util
