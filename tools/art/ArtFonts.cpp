/*
 * Reads five Inter font files from a folder into typefaces and makes sized fonts from them. A
 * Style value indexes the same array that load fills, so the file order must match the Style
 * values, and load must have succeeded before a font is requested.
 */
#include "ArtStyle.h"

namespace kelo::art
{
bool ArtFonts::load (const juce::File& folder, juce::String& error)
{
    const char* files[] = {"Inter-Bold.otf", "Inter-SemiBold.otf", "Inter-Medium.otf", "Inter-MediumItalic.otf",
                           "Inter-Regular.otf"};
    for (int i = 0; i < 5; ++i)
    {
        juce::MemoryBlock data;
        const auto file = folder.getChildFile (files[i]);
        if (!file.loadFileAsData (data) || data.getSize() == 0)
        {
            error = "cannot read the font " + file.getFullPathName();
            return false;
        }
        faces[i] = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        if (faces[i] == nullptr)
        {
            error = "cannot load the font " + file.getFullPathName();
            return false;
        }
    }
    return true;
}

juce::Font ArtFonts::get (Style style, float height) const
{
    return juce::Font (faces[style]).withHeight (height);
}

juce::Font ArtFonts::fitted (Style style, float height, const juce::String& text, float maxWidth, float extraKerning) const
{
    auto font = get (style, height).withExtraKerningFactor (extraKerning);
    // Each pass shrinks the height by 5%, so 20 becomes 19, then 18.05. Text still too wide when
    // the limits end the loop is returned at that size.
    for (int i = 0; i < 40 && font.getHeight() > 4.0f; ++i)
    {
        if (font.getStringWidthFloat (text) <= maxWidth)
            break;
        font = font.withHeight (font.getHeight() * 0.95f);
    }
    return font;
}
} // namespace kelo::art
