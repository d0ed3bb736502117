#pragma once
// How drawings are coloured on the screen: as printed; inverted; dark paper (lightness turned
// over, hues kept, so red reinforcement stays red on a dark sheet); high contrast (thin grey
// lines made black). Applied to every picture as the workers draw it.
#include "pdf/page_source.h"

#include <optional>
#include <string>
#include <string_view>

namespace viewer {

enum class ColourMode { Normal, Inverted, DarkPaper, HighContrast };

// Changes the picture's pixels (either pixel format) for `mode`.
void applyColourMode(pdf::PixelImage& image, ColourMode mode);

// The mode's word in the settings file and its name for readers.
std::string_view colourModeWord(ColourMode mode);
std::optional<ColourMode> colourModeOfWord(std::string_view word);
std::string_view colourModeName(ColourMode mode);

} // namespace viewer
