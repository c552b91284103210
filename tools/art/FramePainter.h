#pragma once

#include "ArtManifest.h"
#include "ArtStyle.h"

namespace kelo::art
{
// Draws one frame of any image of a manifest as vectors, in the frame's own
// 1x coordinates (0, 0, width, height). The caller sets the scale, so the same
// drawing gives the 1x and the 2x file. Which frame shows what follows the
// widgets that cut the sheets: positions along the sheet's long axis, looks
// across it, button states down the rows.
class FramePainter
{
public:
    FramePainter (const ArtManifest& manifest, const ArtFonts& fonts);

    void paint (juce::Graphics& g, const ImageSpec& image, int column, int row) const;

    // Position (0 to 1) and look that a frame of a knob, slider or meter sheet stands for.
    struct Step
    {
        float position = 0.0f;
        int look = 0;
    };
    static juce::Rectangle<float> frameArea (const ImageSpec& image);

    static Step stepOf (const ImageSpec& image, int column, int row);

    // The strip of a meter frame that its bar fills (a stereo pair overlaps, so each bar keeps to its own strip).
    static juce::Rectangle<float> meterSlot (const ImageSpec& image);

private:
    void paintKnob (juce::Graphics&, const ImageSpec&, Step) const;
    void paintSlider (juce::Graphics&, const ImageSpec&, Step) const;
    void paintMeter (juce::Graphics&, const ImageSpec&, Step) const;
    void paintButton (juce::Graphics&, const ImageSpec&, int row) const;
    void paintIcon (juce::Graphics&, const ImageSpec&, int row) const;
    void paintLabel (juce::Graphics&, const ImageSpec&, int row) const;
    void paintHeader (juce::Graphics&, const ImageSpec&, int row) const;
    void paintGlow (juce::Graphics&, const ImageSpec&) const;
    void paintOverlay (juce::Graphics&, const ImageSpec&) const;
    void paintTooltip (juce::Graphics&, const ImageSpec&) const;
    void paintOther (juce::Graphics&, const ImageSpec&, int row) const;
    void paintBackground (juce::Graphics&, const ImageSpec&) const;
    void paintCreditScreen (juce::Graphics&, const ImageSpec&) const;

    void paintLogo (juce::Graphics&, juce::Rectangle<float> area, float emphasis) const;
    void paintFader (juce::Graphics&, juce::Rectangle<float> thumb, bool vertical, juce::Colour accent, float emphasis) const;

    const ArtManifest& manifest;
    const ArtFonts& fonts;
};
} // namespace kelo::art
