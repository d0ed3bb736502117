#pragma once
// References on a page to other atlases and to pages of its own, as standard atlases write them:
// "详见22G101-3", "见16G101-1第15页", "本图集第2-15页", "见第8页". Only codes the catalogue
// knows count; a code broken across two lines is found whole.
#include "pdf/pdf_library.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace references {

struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0; // points from the page's top-left
    bool contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

struct PageReference {
    std::string code;  // the atlas referred to, as the catalogue writes it; empty: the page's own
    int firstPage = 0; // 0: no page named (the atlas where it opens)
    int lastPage = 0;  // the end of a range; firstPage for one page
    std::vector<Box> boxes; // where it is written, one box a line
};

// The atlas codes a catalogue knows, found whatever their width or dash.
class KnownCodes {
public:
    void add(std::string_view code);
    // The catalogue's spelling of a code as folded; null when the catalogue has none.
    const std::string* find(std::string_view folded) const;
    size_t size() const { return byFolded_.size(); }

private:
    std::unordered_map<std::string, std::string> byFolded_;
};

// The references on a page of the atlas `ownCode` (empty: an atlas the catalogue does not know)
// with `pageCount` pages, in the page's text order. A reference to the atlas itself is one to
// its page; a page of its own past its end is none.
std::vector<PageReference> findReferences(const pdf::PageText& text, const KnownCodes& known,
                                          const std::string& ownCode, int pageCount);

} // namespace references
