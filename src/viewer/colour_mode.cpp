#include "viewer/colour_mode.h"

#include <algorithm>
#include <array>

namespace viewer {
namespace {

struct ModeWords {
    ColourMode mode;
    std::string_view word, name;
};
constexpr std::array<ModeWords, 4> modeWords = {{
    {ColourMode::Normal, "normal", "正常颜色"},
    {ColourMode::Inverted, "inverted", "反色"},
    {ColourMode::DarkPaper, "dark", "深色图纸"},
    {ColourMode::HighContrast, "contrast", "高对比度"},
}};

// Turns each pixel's first three bytes (red, green and blue in either order) with `turn`; the
// screen format's fourth byte stays.
template <typename Turn> void eachPixel(pdf::PixelImage& image, Turn turn) {
    const int step = image.bytesPerPixel();
    for (int row = 0; row < image.height; ++row) {
        unsigned char* pixel = image.pixels.get() + static_cast<size_t>(row) * image.stride;
        for (int column = 0; column < image.width; ++column, pixel += step)
            turn(pixel[0], pixel[1], pixel[2]);
    }
}

} // namespace

void applyColourMode(pdf::PixelImage& image, ColourMode mode) {
    if (image.empty() || !image.pixels)
        return;
    switch (mode) {
    case ColourMode::Normal:
        return;
    case ColourMode::Inverted:
        return eachPixel(image, [](unsigned char& a, unsigned char& b, unsigned char& c) {
            a = 255 - a, b = 255 - b, c = 255 - c;
        });
    case ColourMode::DarkPaper:
        // Lightness (the mean of the largest and smallest channel) turned over by moving every
        // channel by the same amount: hue and saturation stay.
        return eachPixel(image, [](unsigned char& a, unsigned char& b, unsigned char& c) {
            const int shift = 255 - std::max({a, b, c}) - std::min({a, b, c});
            a = static_cast<unsigned char>(a + shift);
            b = static_cast<unsigned char>(b + shift);
            c = static_cast<unsigned char>(c + shift);
        });
    case ColourMode::HighContrast:
        // Greys (thin lines drawn lighter by smoothing) go black; colours and paper stay.
        return eachPixel(image, [](unsigned char& a, unsigned char& b, unsigned char& c) {
            const int high = std::max({a, b, c}), low = std::min({a, b, c});
            if (high - low < 48 && high < 224)
                a = b = c = 0;
        });
    }
}

std::string_view colourModeWord(ColourMode mode) {
    for (const ModeWords& words : modeWords)
        if (words.mode == mode)
            return words.word;
    return modeWords[0].word;
}

std::optional<ColourMode> colourModeOfWord(std::string_view word) {
    for (const ModeWords& words : modeWords)
        if (words.word == word)
            return words.mode;
    return std::nullopt;
}

std::string_view colourModeName(ColourMode mode) {
    for (const ModeWords& words : modeWords)
        if (words.mode == mode)
            return words.name;
    return modeWords[0].name;
}

} // namespace viewer
