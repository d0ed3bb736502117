// Packs a folder into a ZIP archive whose entries are AES-256 encrypted with the given password.
// Usage: pack_resources <folder> <password> <out.zip>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <folder> <password> <out.zip>\n", argv[0]);
        return 2;
    }
    const fs::path folder = argv[1];
    const std::string password = argv[2];
    const std::string out = argv[3];

    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    fs::remove(out);
    int error = 0;
    zip_t* archive = zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        std::fprintf(stderr, "cannot create %s (libzip error %d)\n", out.c_str(), error);
        return 1;
    }
    for (const auto& file : files) {
        const std::string name = fs::relative(file, folder).generic_string();
        zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
        if (!source) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            zip_discard(archive);
            return 1;
        }
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // Not added: the source is still ours to free.
            std::fprintf(stderr, "cannot add %s: %s\n", name.c_str(), zip_strerror(archive));
            zip_source_free(source);
            zip_discard(archive);
            return 1;
        }
        // Added: the archive owns the source from here on, and frees it when discarded.
        if (zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256,
                                    password.c_str()) < 0) {
            std::fprintf(stderr, "cannot encrypt %s: %s\n", name.c_str(), zip_strerror(archive));
            zip_discard(archive);
            return 1;
        }
        // Fixed time stamps keep the archive identical from build to build.
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), 347155200, 0);
    }
    if (zip_close(archive) < 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", out.c_str(), zip_strerror(archive));
        zip_discard(archive);
        return 1;
    }
    return 0;
}
