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

juce::GlyphArrangement PresetName::layOutText() const
{
    const auto font = GraphicsResource::getInstance()->getFont (fontIndex).withHeight (fontHeight);
    const auto baseline = (font.getAscent() + (float) getHeight()) / 2.0f - 2.0f;
    const auto maxWidth = (float) juce::jmax (0, getWidth() - rightMargin);

    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, presetManager.getCurrentPreset().getLabel(), textX, baseline, maxWidth, true);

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
