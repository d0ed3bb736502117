#include "util/trace.h"

#include <cstdio>
#include <string>

namespace util {
namespace {
std::function<void(std::string_view)>& sink() {
    static std::function<void(std::string_view)> current;
    return current;
}
} // namespace

void traceMessage(std::string_view text) {
    if (sink()) {
        sink()(text);
        return;
    }
    std::fprintf(stderr, "folivane: %.*s\n", static_cast<int>(text.size()), text.data());
}

void setTraceSink(std::function<void(std::string_view)> newSink) {
    sink() = std::move(newSink);
}

} // namespace util
