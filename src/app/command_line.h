#pragma once
// What the program was started with: folivane [FILE.pdf] [--page N] | --help | --version.
#include <string>
#include <vector>

namespace app {

struct CommandLine {
    std::string file;
    int page = 0;
    bool help = false;
    bool version = false;
    std::string error; // what was not understood
};
CommandLine parseCommandLine(const std::vector<std::string>& arguments);
std::string helpText();
std::string versionText();

} // namespace app
