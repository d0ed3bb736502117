#pragma once
// Pages to print as a reader writes them: "3", "3,5-8", open ranges "6-" and "-4"; full-width
// digits, commas and dashes count as their narrow forms, 、 and ; as commas.
#include <string>
#include <string_view>
#include <vector>

namespace output {

struct PageRanges {
    std::vector<int> pages; // in the order written, each once
    std::string error;      // why the text is no page list (then `pages` is empty)
};

// The pages `text` names in a document of `pageCount` pages.
PageRanges parsePageRanges(std::string_view text, int pageCount);

} // namespace output
