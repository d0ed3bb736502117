/*
 * Runs an ECMAScript regular expression over a subject and keeps the text of every group of each
 * match. Matches and groups are then read back by 1-based numbers.
 */
#include "data/regex_object.h"

#include <regex>

namespace data {

bool RegexObject::run(std::string pattern, const std::string& subject, bool caseSensitive,
                      bool multiline, bool global, bool quotePlaceholder) {
    matches_.clear();
    // Each occurrence of the placeholder becomes one double quote; text between occurrences is
    // copied unchanged.
    if (quotePlaceholder) {
        static const std::string placeholder = "#引号";
        std::string quoted;
        size_t from = 0;
        for (size_t at = pattern.find(placeholder); at != std::string::npos;
             at = pattern.find(placeholder, from)) {
            quoted.append(pattern, from, at - from).push_back('"');
            from = at + placeholder.size();
        }
        pattern = quoted.append(pattern, from);
    }
    try {
        auto flags = std::regex::ECMAScript;
        if (!caseSensitive)
            flags |= std::regex::icase;
        if (multiline)
            flags |= std::regex::multiline;
        const std::regex expression(pattern, flags);
        for (auto it = std::sregex_iterator(subject.begin(), subject.end(), expression);
             it != std::sregex_iterator(); ++it) {
            std::vector<std::string> groups;
            for (const auto& group : *it)
                groups.push_back(group.str());
            matches_.push_back(std::move(groups));
            // Without `global`, only the first match is kept.
            if (!global)
                break;
        }
    } catch (const std::regex_error&) {
        // A pattern that fails to compile or match leaves no matches and returns false.
        matches_.clear();
        return false;
    }
    return true;
}

std::string RegexObject::groupText(int match, int group) const {
    if (match < 1 || match > matchCount())
        return {};
    // Match 1 is stored at index 0. Group numbers start at 1, so the whole match (group 0) is
    // never returned: groupText(2, 1) gives the first group of the second match.
    const auto& groups = matches_[static_cast<size_t>(match - 1)];
    return group >= 1 && group < static_cast<int>(groups.size())
               ? groups[static_cast<size_t>(group)]
               : std::string();
}

} // namespace data
