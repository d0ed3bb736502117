#pragma once
// Diagnostic texts: start-up failures and print outcomes. They never reach the window; by default
// they go to standard error, and tests may listen instead.
#include <functional>
#include <string_view>

namespace util {

void traceMessage(std::string_view text);
// Replaces the sink (nullptr: standard error again).
void setTraceSink(std::function<void(std::string_view)> sink);

} // namespace util
