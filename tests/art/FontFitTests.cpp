/*
 * Measures sample texts in the embedded fonts and compares them with the pixel boxes meant to hold
 * them. The fonts are loaded once from the font folder; each case then asks for a style and height
 * and checks the text's width and the font's height separately.
 */
#include "tools/art/ArtStyle.h"

#include <gtest/gtest.h>

namespace kelotest::art
{
// The longest texts of the tight fields fit in the embedded Inter at the sizes the
// editors use: trim values, gain values and the dialog titles.
TEST (ArtFonts, TightFieldsHoldTheirLongestText)
{
    kelo::art::ArtFonts fonts;
    juce::String error;
    // Measuring without the loaded fonts would say nothing about the fit, so a failure ends the
    // test here.
    ASSERT_TRUE (fonts.load (juce::File (KELO_FONT_DIR), error)) << error;

    const auto minusInfinity = juce::String ("-") + juce::String::charToString ((juce::juce_wchar) 0x221e);
    struct Case
    {
        const char* field;
        juce::String text;
        kelo::art::ArtFonts::Style style;
        float height;
        int width, boxHeight;
    };
    // Box sizes are in pixels. The dialog titles subtract room from the dialog width, leaving 418
    // - 30 = 388 and 289 - 38 = 251.
    const Case cases[] = {
        {"trim value", "-4.5 dB", kelo::art::ArtFonts::medium, 8.0f, 41, 12},
        {"trim value", "+12 dB", kelo::art::ArtFonts::medium, 8.0f, 41, 12},
        {"suite gain value", "-100 dB", kelo::art::ArtFonts::medium, 14.0f, 59, 16},
        {"suite gain value", minusInfinity + " dB", kelo::art::ArtFonts::medium, 14.0f, 59, 16},
        {"single-module gain value", "-100 dB", kelo::art::ArtFonts::medium, 9.0f, 31, 10},
        {"save dialog title", "Save User Preset", kelo::art::ArtFonts::bold, 14.0f, 418 - 30, 20},
        {"delete dialog title", "Delete User Preset", kelo::art::ArtFonts::bold, 14.0f, 289 - 38, 20},
    };
    for (auto& c : cases)
    {
        const auto font = fonts.get (c.style, c.height);
        // The width is compared as a float, so even a fraction of a pixel too much fails.
        EXPECT_LE (font.getStringWidthFloat (c.text), (float) c.width) << c.field << ": " << c.text;
        EXPECT_LE (font.getHeight(), (float) c.boxHeight) << c.field;
    }
}
} // namespace kelotest::art
