#pragma once
// Whether an atlas is still in force: current, withdrawn, or replaced by another (with the
// date), as an optional table of the catalogue says. Atlases it does not name are current.
#include <string>

namespace catalogue {

// The optional table: id (of the atlas), status (the word), replacedBy (a code), since (a date).
inline constexpr const char* atlasStatusTable = "AtlasStatus";

struct AtlasStanding {
    enum class Kind { Current, Withdrawn, Replaced };
    Kind kind = Kind::Current;
    std::string replacedBy; // the code of the atlas in force instead; may be empty
    std::string since;      // the date it stopped being in force, as the catalogue writes it

    bool current() const { return kind == Kind::Current; }
};

// The catalogue's word ("现行", "废止", "被替代"); anything else reads as current.
AtlasStanding standingOf(const std::string& word, std::string replacedBy, std::string since);

// The tree's short mark beside the code: "已废止", "已替代"; empty for a current atlas.
std::string standingMark(const AtlasStanding& standing);
// What the status line and the open atlas say: "已被22G101-1替代（2022-09-01）",
// "已废止（2020-01-01）"; empty for a current atlas.
std::string standingNotice(const AtlasStanding& standing);

} // namespace catalogue
