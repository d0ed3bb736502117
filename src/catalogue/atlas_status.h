#pragma once
// The status line's texts about an atlas's file: when its entry is selected, when it is opened.
#include <string>

namespace catalogue {

// When an entry without children is selected. `exists`: whether a file or folder is at `path`
// (asked only when the path is not empty).
std::string selectionStatus(const std::string& path, const std::string& id, bool exists);
// When an entry is double-clicked; worded like the selection's texts but for one phrase.
std::string openStatus(const std::string& path, const std::string& id, bool exists);
// When the file is there but is no PDF the viewer can open.
std::string unreadableAtlasStatus(const std::string& path);

bool pathExists(const std::string& path);

} // namespace catalogue
