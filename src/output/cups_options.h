#pragma once
// The options of a print job, as the print system takes them, freed with their owner.
#include "output/printing.h"

#include <cups/cups.h>

#include <string>

namespace output {

struct CupsOptions {
    int count = 0;
    cups_option_t* options = nullptr;
    CupsOptions() = default;
    CupsOptions(const CupsOptions&) = delete;
    CupsOptions& operator=(const CupsOptions&) = delete;
    ~CupsOptions() { cupsFreeOptions(count, options); }
    void add(const char* name, const std::string& value) {
        count = cupsAddOption(name, value.c_str(), count, &options);
    }
};

// Hands `file` to `printer` under the job title; the outcome, the job's number or the print
// system's reason go into `result`.
void submitFile(PrintResult& result, const std::string& printer, const std::string& file,
                const CupsOptions& options);

} // namespace output
