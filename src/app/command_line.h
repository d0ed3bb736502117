#pragma once
// What the program was started with: folivane [FILE.pdf] [--page N] | --help | --version, or a
// print job without a window: --print FILE.pdf [--pages 3,5-8] [--printer NAME] [--paper A3]
// [--fit | --scale 1:1 | --scale 50%] [--tile] [--overlap MM] [--copies N] [--print-to OUT.pdf].
#include <string>
#include <vector>

namespace app {

struct PrintCommand {
    bool asked = false; // --print or --print-to given
    std::string pages;  // empty: every page
    std::string printer, paper = "A4", scale, overlap = "10", copies = "1";
    bool fit = false, tile = false;
    std::string target; // --print-to: the sheets go to this file
};

struct CommandLine {
    std::string file;
    int page = 0;
    PrintCommand print;
    bool help = false;
    bool version = false;
    std::string error; // what was not understood
};
CommandLine parseCommandLine(const std::vector<std::string>& arguments);
std::string helpText();
std::string versionText();

} // namespace app
