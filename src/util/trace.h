#pragma once
// Diagnostic texts: start-up failures and print outcomes. They never reach the window; by default
// they go to standard error, and tests may listen instead.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace util {

void traceMessage(std::string_view text);
// Replaces the sink (nullptr: standard error again).
void setTraceSink(std::function<void(std::string_view)> sink);

// Also keeps the texts, with their time, in a log file a user can send: at most `maxBytes`, the
// older part kept once as "<file>.1". False when the file cannot be written.
bool openTraceLog(const std::string& path, size_t maxBytes = size_t{1} << 20);
void closeTraceLog();
// The user's log folder: $XDG_STATE_HOME/folivane, or ~/.local/state/folivane.
std::string defaultLogFolder();

} // namespace util
