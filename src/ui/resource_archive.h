#pragma once
// Read access to a password-protected ZIP archive held in memory or in a file.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ui {

class ResourceArchive {
public:
    // The archive keeps a pointer to `bytes`; they must outlive it.
    static std::optional<ResourceArchive> fromMemory(std::span<const std::byte> bytes,
                                                     std::string password);
    static std::optional<ResourceArchive> fromFile(const std::string& path, std::string password);

    ~ResourceArchive();
    ResourceArchive(ResourceArchive&&) noexcept;
    ResourceArchive& operator=(ResourceArchive&&) noexcept;

    // The entry's bytes, or nothing when it is missing, the password is wrong or the data is bad.
    std::optional<std::string> read(const std::string& name) const;
    std::vector<std::string> entryNames() const;

private:
    struct Handle;
    explicit ResourceArchive(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

} // namespace ui
