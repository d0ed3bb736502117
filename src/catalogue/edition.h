#pragma once
// Discipline editions: which catalogue database, tables and location workbook each one reads.
#include <optional>
#include <string>
#include <string_view>

namespace catalogue {

enum class Edition { Architecture, Structure, Water, Hvac, Power };

struct EditionProfile {
    Edition edition;
    std::string_view label;        // shown in the main window
    std::string_view databaseFile; // beside the program
    std::string_view atlasTable;
    std::string_view categoryTable;
    std::string_view workbookFile; // beside the program
};

const EditionProfile& profileOf(Edition edition);
// The profile whose label equals `label` exactly, in the order of the editions above.
std::optional<EditionProfile> profileForLabel(std::string_view label);
// "architecture", "structure", "water", "hvac", "power".
std::optional<Edition> editionFromName(std::string_view name);

} // namespace catalogue
