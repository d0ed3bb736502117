#pragma once
// Printing from the command line, for scripts and batch printing: no window, the outcome on the
// standard streams, 0 when every job was accepted.
#include "app/command_line.h"

#include <ostream>

namespace app {

int runPrintCommand(const CommandLine& line, std::ostream& out, std::ostream& err);

} // namespace app
