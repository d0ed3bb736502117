#include "util/trace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

namespace util {
namespace {
std::function<void(std::string_view)>& sink() {
    static std::function<void(std::string_view)> current;
    return current;
}

struct TraceLog {
    std::mutex mutex;
    std::string path;
    size_t maxBytes = 0;
};
TraceLog& traceLog() {
    static TraceLog log;
    return log;
}

void appendToLog(std::string_view text) {
    TraceLog& log = traceLog();
    std::lock_guard lock(log.mutex);
    if (log.path.empty())
        return;
    std::error_code error;
    if (std::filesystem::file_size(log.path, error) >= log.maxBytes && !error)
        std::filesystem::rename(log.path, log.path + ".1", error); // the older half kept once
    std::ofstream out(log.path, std::ios::app);
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    out << stamp << ' ' << text << '\n';
}
} // namespace

void traceMessage(std::string_view text) {
    appendToLog(text);
    if (sink()) {
        sink()(text);
        return;
    }
    std::fprintf(stderr, "folivane: %.*s\n", static_cast<int>(text.size()), text.data());
}

bool openTraceLog(const std::string& path, size_t maxBytes) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (!std::ofstream(path, std::ios::app))
        return false;
    TraceLog& log = traceLog();
    std::lock_guard lock(log.mutex);
    log.path = path;
    log.maxBytes = maxBytes;
    return true;
}

void closeTraceLog() {
    TraceLog& log = traceLog();
    std::lock_guard lock(log.mutex);
    log.path.clear();
}

std::string defaultLogFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return std::string(state) + "/folivane";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/tmp") + "/.local/state/folivane";
}

void setTraceSink(std::function<void(std::string_view)> newSink) {
    sink() = std::move(newSink);
}

} // namespace util
