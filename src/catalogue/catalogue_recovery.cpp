/*
 * Replaces a user's catalogue copy that will not open with the shipped catalogue, while keeping
 * the user's saved atlas paths. The saved paths are read from the store before the damaged copy is
 * renamed aside. Then the shipped file is copied in, reopened through the same store, and the
 * paths are written back into it. Finally, location's saved paths are reloaded from the new copy.
 */
#include "catalogue/catalogue_recovery.h"

#include "catalogue/atlas_paths.h"

#include <filesystem>

namespace catalogue {

std::optional<RecoveredCatalogue>
takeShippedCatalogue(CatalogueStore& store, AtlasLocation& location, const EditionProfile& profile,
                     const std::string& copyDir, const std::string& shippedDir,
                     const std::string& password, const std::string& stamp) {
    namespace fs = std::filesystem;
    if (shippedDir.empty())
        return std::nullopt;
    const fs::path copy = fs::path(copyDir) / profile.databaseFile;
    const fs::path shipped = fs::path(shippedDir) / profile.databaseFile;
    std::error_code error;
    // When the copy and the shipped file are the same file, or no shipped file exists, there is
    // nothing to fall back on.
    if (fs::equivalent(copy, shipped, error) || !fs::exists(shipped, error))
        return std::nullopt;
    // This read goes through the store's current connection to the damaged copy; after the rename
    // and reopen, those rows would no longer be reachable.
    const auto saved = store.loadSavedPaths();
    RecoveredCatalogue recovered;
    recovered.setAside = copy.string() + ".damaged-" + stamp;
    fs::rename(copy, recovered.setAside, error);
    // The shipped file is copied only after the rename has succeeded, so the damaged copy is never
    // overwritten.
    if (!error)
        fs::copy_file(shipped, copy, error);
    if (error)
        return std::nullopt;
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                    error); // shipped read-only
    store.openCatalogue(profile, copyDir, password);
    if (store.problem())
        return std::nullopt;
    for (const auto& [id, path] : saved)
        recovered.keptPaths +=
            saveAtlasPathRecord(store.database(), id, path) == PathSaveOutcome::Saved;
    location.setSavedPaths(store.loadSavedPaths());
    return recovered;
}

} // namespace catalogue
