#include "viewer/colour_mode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace viewer;

namespace {

// One row of pixels in `format`: paper white, a red stroke, a light grey hairline, black ink.
pdf::PixelImage row(pdf::PixelFormat format, const std::vector<std::array<unsigned char, 3>>& rgb) {
    pdf::PixelImage image;
    image.format = format;
    image.width = static_cast<int>(rgb.size());
    image.height = 1;
    image.stride = image.width * image.bytesPerPixel();
    image.size = static_cast<size_t>(image.stride);
    image.pixels = std::shared_ptr<unsigned char[]>(new unsigned char[image.size]);
    for (size_t i = 0; i < rgb.size(); ++i) {
        unsigned char* pixel = image.pixels.get() + i * image.bytesPerPixel();
        const bool screen = format == pdf::PixelFormat::Bgrx;
        pixel[0] = screen ? rgb[i][2] : rgb[i][0];
        pixel[1] = rgb[i][1];
        pixel[2] = screen ? rgb[i][0] : rgb[i][2];
        if (screen)
            pixel[3] = 255;
    }
    return image;
}

std::array<int, 3> rgbAt(const pdf::PixelImage& image, int x) {
    const unsigned char* pixel = image.pixels.get() + x * image.bytesPerPixel();
    if (image.format == pdf::PixelFormat::Bgrx)
        return {pixel[2], pixel[1], pixel[0]};
    return {pixel[0], pixel[1], pixel[2]};
}

} // namespace

// Each mode on paper, a red stroke, a grey hairline and black ink, in both pixel formats: dark
// paper turns the paper dark and keeps red red; high contrast blackens the grey line only.
TEST(ColourMode, PaperStrokesAndInkInEachMode) {
    const std::vector<std::array<unsigned char, 3>> pixels = {
        {255, 255, 255}, {220, 30, 30}, {190, 190, 190}, {0, 0, 0}};
    struct Case {
        ColourMode mode;
        std::array<std::array<int, 3>, 4> expected;
    };
    const Case cases[] = {
        {ColourMode::Normal, {{{255, 255, 255}, {220, 30, 30}, {190, 190, 190}, {0, 0, 0}}}},
        {ColourMode::Inverted, {{{0, 0, 0}, {35, 225, 225}, {65, 65, 65}, {255, 255, 255}}}},
        {ColourMode::DarkPaper, {{{0, 0, 0}, {225, 35, 35}, {65, 65, 65}, {255, 255, 255}}}},
        {ColourMode::HighContrast, {{{255, 255, 255}, {220, 30, 30}, {0, 0, 0}, {0, 0, 0}}}},
    };
    for (const pdf::PixelFormat format : {pdf::PixelFormat::Rgb, pdf::PixelFormat::Bgrx})
        for (const Case& c : cases) {
            pdf::PixelImage image = row(format, pixels);
            applyColourMode(image, c.mode);
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(rgbAt(image, x), c.expected[x])
                    << colourModeWord(c.mode) << " pixel " << x;
            }
            if (format == pdf::PixelFormat::Bgrx) {
                EXPECT_EQ(image.pixels[3], 255); // the screen's fourth byte stays opaque
            }
        }
}

TEST(ColourMode, WordsReadBack) {
    for (const ColourMode mode : {ColourMode::Normal, ColourMode::Inverted, ColourMode::DarkPaper,
                                  ColourMode::HighContrast})
        EXPECT_EQ(colourModeOfWord(colourModeWord(mode)), mode);
    EXPECT_EQ(colourModeOfWord("sepia"), std::nullopt);
}
