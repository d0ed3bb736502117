// Replays fuzz inputs (files, or every file in folders) through a target: the regression run
// of the fuzz corpora in the normal test suite. Inputs named "reader-crash-*" make a library that
// runs in a reader process of its own crash (in some builds): replayed, they show the program
// survives that crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.emplace_back(argv[i]);
        }
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            const bool readerCrash = file.filename().string().rfind("reader-crash-", 0) == 0;
            if (readerCrash)
                setenv("FOLIVANE_READER_CRASH_EXPECTED", "1", 1);
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            if (readerCrash)
                unsetenv("FOLIVANE_READER_CRASH_EXPECTED");
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    return replayed > 0 ? 0 : 1;
}
