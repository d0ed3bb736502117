/*
 * Maps each discipline edition to its fixed profile and finds editions by label or by lowercase
 * name, using two constant tables whose rows follow the order of the Edition enum.
 */
#include "catalogue/edition.h"

#include <array>

namespace catalogue {
namespace {
constexpr std::array<EditionProfile, 5> profiles{{
    {Edition::Architecture, "建筑版", "archi.dll", "architecture", "architecture_cate", "建筑.xls"},
    {Edition::Structure, "结构版", "struct.dll", "structure", "structure_cate", "结构.xls"},
    {Edition::Water, "给排水版", "water.dll", "water", "water_cate", "给排水.xls"},
    {Edition::Hvac, "暖通空调版", "air.dll", "air", "air_cate", "暖通空调.xls"},
    {Edition::Power, "动力版", "dongli.dll", "dongli", "dongli_cate", "动力.xls"},
}};
constexpr std::array<std::string_view, 5> names{"architecture", "structure", "water", "hvac",
                                                "power"};
} // namespace

// The enum value is the row index, so profiles must stay in enum order: Edition::Water (2) gives
// the third row.
const EditionProfile& profileOf(Edition edition) {
    return profiles[static_cast<size_t>(edition)];
}

std::optional<EditionProfile> profileForLabel(std::string_view label) {
    for (const auto& profile : profiles)
        if (profile.label == label)
            return profile;
    return std::nullopt;
}

// A name's position in the table is its enum value, so "water" at index 2 gives Edition::Water;
// any other spelling or letter case gives nothing.
std::optional<Edition> editionFromName(std::string_view name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<Edition>(i);
    return std::nullopt;
}

} // namespace catalogue
