/*
 * Maps a catalogue status word to a standing, and a standing to the tree's mark and to the notice
 * text.
 */
#include "catalogue/atlas_standing.h"

namespace catalogue {

AtlasStanding standingOf(const std::string& word, std::string replacedBy, std::string since) {
    AtlasStanding standing;
    // Only these two words change the kind. For any other word, the replacement code and date are
    // dropped along with it.
    if (word == "废止")
        standing.kind = AtlasStanding::Kind::Withdrawn;
    else if (word == "被替代")
        standing.kind = AtlasStanding::Kind::Replaced;
    else
        return standing;
    standing.replacedBy = std::move(replacedBy);
    standing.since = std::move(since);
    return standing;
}

std::string standingMark(const AtlasStanding& standing) {
    switch (standing.kind) {
    case AtlasStanding::Kind::Withdrawn:
        return "已废止";
    case AtlasStanding::Kind::Replaced:
        return "已替代";
    case AtlasStanding::Kind::Current:
        break;
    }
    return {};
}

std::string standingNotice(const AtlasStanding& standing) {
    if (standing.current())
        return {};
    const std::string date = standing.since.empty() ? std::string() : "（" + standing.since + "）";
    // A non-empty replacedBy selects the "replaced" wording even when the kind is Withdrawn. With
    // an empty since, no bracket is added, so the notice is just "已废止".
    if (!standing.replacedBy.empty())
        return "已被" + standing.replacedBy + "替代" + date;
    return "已废止" + date;
}

} // namespace catalogue
