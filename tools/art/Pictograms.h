#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kelo::art
{
// One simple line drawing per mode (a room, a plate, a waveform, a dynamics
// curve...), so that the modes of every module are told apart at a glance.
class Pictograms
{
public:
    // Draws the mode's pictogram inside area (a square works best); false for an unknown mode.
    static bool paint (juce::Graphics& g, const juce::String& mode, juce::Rectangle<float> area, juce::Colour colour);

    // Every mode that has a pictogram.
    static juce::StringArray modes();
};
} // namespace kelo::art
