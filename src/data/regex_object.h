#pragma once
// One pattern run over one text, its matches and their groups (ECMAScript syntax).
#include <string>
#include <vector>

namespace data {

class RegexObject {
public:
    // Runs `pattern` over `subject`. `global`: every match, else the first only. With
    // `quotePlaceholder`, every "#引号" in the pattern stands for a double quote. False for a
    // pattern that does not compile.
    bool run(std::string pattern, const std::string& subject, bool caseSensitive = false,
             bool multiline = true, bool global = true, bool quotePlaceholder = false);
    int matchCount() const { return static_cast<int>(matches_.size()); }
    // Group `group` of match `match`, both from 1; empty text when either does not exist.
    std::string groupText(int match, int group) const;

private:
    std::vector<std::vector<std::string>> matches_; // per match: the whole match, then its groups
};

} // namespace data
