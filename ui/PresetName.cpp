#include "ui/PresetName.h"

#include "ui/GraphicsResource.h"

namespace
{
const juce::Colour textColour{0xffa3a6b5u};
}

PresetName::PresetName (PresetManager& manager)
    : presetManager (manager)
{
    presetManager.addListener (this);
}

PresetName::~PresetName()
{
    presetManager.removeListener (this);
}

juce::String PresetName::fitLabel (const PresetInfo& preset, const juce::Font& font, float maxWidth)
{
    // A label that spells out bytes: the name as it reads, then the bytes, which tell twins apart.
    const auto label = preset.getLabel();
    const auto front = label.substring (0, preset.name.length());
    const auto end = label.substring (preset.name.length());
    // Measured as the curtailing below measures, so that what fits here is not cut again.
    const auto width = [&font] (const juce::String& text)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        font.getGlyphPositions (text, glyphs, offsets);
        return offsets.isEmpty() ? 0.0f : offsets.getLast();
    };

    if (end.isEmpty() || width (label) <= maxWidth)
        return label;

    // The longest start of text for which make (start) still fits, by halving.
    const auto longestFitting = [&] (const juce::String& text, auto make)
    {
        int low = 0, high = text.length();
        while (low < high)
        {
            const auto mid = (low + high + 1) / 2;
            if (width (make (mid)) <= maxWidth)
                low = mid;
            else
                high = mid - 1;
        }
        return make (low);
    };

    const auto ellipsis = juce::String::charToString (0x2026);

    // The end whole, after as much of the name as fits; else the name's first letter and
    // as much of the end as fits.
    if (width (ellipsis + end) <= maxWidth)
        return longestFitting (front, [&] (int n)
                               { return front.substring (0, n) + ellipsis + end; });

    const auto start = front.substring (0, 1);
    return longestFitting (end, [&] (int n)
                           { return start + ellipsis + end.substring (end.length() - n).trimStart(); });
}

juce::GlyphArrangement PresetName::layOutText() const
{
    const auto font = GraphicsResource::getInstance()->getFont (fontIndex).withHeight (fontHeight);
    const auto baseline = (font.getAscent() + (float) getHeight()) / 2.0f - 2.0f;
    const auto maxWidth = (float) juce::jmax (0, getWidth() - rightMargin);

    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, fitLabel (presetManager.getCurrentPreset(), font, maxWidth), textX, baseline, maxWidth, true);

    if (presetManager.isModified())
    {
        const auto right = glyphs.getNumGlyphs() > 0 ? glyphs.getBoundingBox (0, -1, true).getRight() : textX;
        glyphs.addLineOfText (font, modifiedMark, right, baseline);
    }

    return glyphs;
}

void PresetName::paint (juce::Graphics& g)
{
    g.setColour (textColour);
    layOutText().draw (g);
}

void PresetName::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}
