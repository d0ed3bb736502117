/*
 * Wraps a read-only libzip archive, opened from a byte buffer or a file, together with the
 * password used to decrypt its entries. The Handle owns the zip_t and discards it on destruction,
 * and the class is move-only through its unique_ptr. read checks an entry's size and format before
 * decrypting it, then reads it whole. Closing the entry reports a bad password or damaged data.
 * Every failure gives nullopt.
 */
#include "ui/resource_archive.h"

#include <zip.h>

#include <limits>

namespace ui {

struct ResourceArchive::Handle {
    zip_t* archive = nullptr;
    std::string password;
    ~Handle() {
        if (archive)
            zip_discard(archive); // opened read-only: nothing to write back
    }
};

namespace {
// Lets a unique_ptr close an entry on every early return in read.
struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
// Entries larger than this are not resources of ours; refuse them rather than allocate blindly.
constexpr zip_uint64_t maxEntrySize = 64u * 1024 * 1024;
} // namespace

ResourceArchive::ResourceArchive(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
ResourceArchive::~ResourceArchive() = default;
ResourceArchive::ResourceArchive(ResourceArchive&&) noexcept = default;
ResourceArchive& ResourceArchive::operator=(ResourceArchive&&) noexcept = default;

std::optional<ResourceArchive> ResourceArchive::fromMemory(std::span<const std::byte> bytes,
                                                           std::string password) {
    zip_error_t error;
    zip_error_init(&error);
    // The flag 0 tells libzip not to free the buffer, so the bytes remain the caller's.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return std::nullopt;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    // When the open fails, the source is still ours and must be freed; on success the archive owns
    // it.
    if (!archive) {
        zip_source_free(source);
        return std::nullopt;
    }
    auto handle = std::make_unique<Handle>();
    handle->archive = archive;
    handle->password = std::move(password);
    return ResourceArchive(std::move(handle));
}

std::optional<ResourceArchive> ResourceArchive::fromFile(const std::string& path,
                                                         std::string password) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return std::nullopt;
    auto handle = std::make_unique<Handle>();
    handle->archive = archive;
    handle->password = std::move(password);
    return ResourceArchive(std::move(handle));
}

// Dereferences the handle, so it must not be called on a moved-from archive.
std::optional<std::string> ResourceArchive::read(const std::string& name) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(handle_->archive, name.c_str(), 0, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        stat.size > maxEntrySize)
        return std::nullopt;
    // Our archives hold AES-256 entries, stored or deflated; anything else is not ours to open.
    const bool knownFormat =
        (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method == ZIP_EM_AES_256 &&
        (stat.valid & ZIP_STAT_COMP_METHOD) &&
        (stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE);
    if (!knownFormat)
        return std::nullopt;
    std::unique_ptr<zip_file_t, FileCloser> file(
        zip_fopen_encrypted(handle_->archive, name.c_str(), 0, handle_->password.c_str()));
    if (!file)
        return std::nullopt;
    std::string data(static_cast<size_t>(stat.size), '\0');
    zip_uint64_t done = 0;
    // zip_fread may return fewer bytes than asked, so reads repeat. A zero or negative result
    // before the size is reached means the entry is shorter than its stat says, or unreadable.
    while (done < stat.size) {
        const zip_int64_t got = zip_fread(file.get(), data.data() + done, stat.size - done);
        if (got <= 0)
            return std::nullopt;
        done += static_cast<zip_uint64_t>(got);
    }
    // A wrong password or damaged data shows when the entry is closed (checksum and MAC).
    if (zip_fclose(file.release()) != 0)
        return std::nullopt;
    return data;
}

std::vector<std::string> ResourceArchive::entryNames() const {
    std::vector<std::string> names;
    // A failed count of -1 gives an empty list. Entries without a name are skipped, and the index
    // stops at INT_MAX.
    const zip_int64_t count = zip_get_num_entries(handle_->archive, 0);
    for (zip_int64_t i = 0; i < count && i < std::numeric_limits<int>::max(); ++i)
        if (const char* name = zip_get_name(handle_->archive, static_cast<zip_uint64_t>(i), 0))
            names.emplace_back(name);
    return names;
}

} // namespace ui
