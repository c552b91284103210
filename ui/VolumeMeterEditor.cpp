/*
 * Draws a meter's two channels as bars, one above the other. Each bar repaints on its own timer
 * and reads level, scale and markers from the shared meter while painting, keeping no copy. The
 * meter is held by reference, so it must outlive the bars.
 */
#include "ui/VolumeMeterEditor.h"

#include "dsp/VolumeMeter.h"

#include <cmath>

namespace zufx
{
VolumeMeterComponent::VolumeMeterComponent (VolumeMeter& meterToShow, int channelToShow)
    : meter (meterToShow)
    , channel (channelToShow)
{
    setSize (300, 50);
    startTimer (16);
}

void VolumeMeterComponent::paint (juce::Graphics& g)
{
    if (meter.isRangeInvalid())
    {
        g.fillAll (juce::Colour (0xff8b0000));
        g.setColour (juce::Colours::white);
        g.drawFittedText ("Invalid parameter values!", getLocalBounds(), juce::Justification::centred, 1);
        return;
    }

    const auto w = (float) getWidth();
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (0xff006400));
    g.fillRect (0.0f, 0.0f, w * juce::jlimit (0.0f, 1.0f, meter.getLevel (channel)), (float) getHeight());

    if (auto* marks = meter.findParameter (VolumeMeter::show6dBId); marks != nullptr && marks->getValue() >= 0.5f)
    {
        // The dB values at the two ends, found by bisection on the display scale.
        const auto dbAt = [this] (float position)
        {
            // Needs levelToPosition to rise with the level: lo moves up while its position falls
            // short of the target, otherwise hi moves down. Forty halvings narrow the 200 dB span
            // far below the 6 dB spacing; an end beyond ±100 dB cannot be found.
            float lo = -100.0f, hi = 100.0f;
            for (int i = 0; i < 40; ++i)
            {
                // The -1000 floor keeps very low levels as real gains; the default floor turns
                // -100 dB into zero.
                const float mid = 0.5f * (lo + hi);
                (meter.levelToPosition (juce::Decibels::decibelsToGain (mid, -1000.0f)) < position ? lo : hi) = mid;
            }
            return 0.5f * (lo + hi);
        };
        const float lowest = dbAt (0.0f), highest = dbAt (1.0f);
        g.setColour (juce::Colour (0x66ffffff));
        g.setFont (8.0f);
        // Starts at the first multiple of 6 inside the scale: from -50, ceil (-8.33) * 6 gives
        // -48. A mark exactly at the top end is left out.
        for (float db = std::ceil (lowest / 6.0f) * 6.0f; db < highest; db += 6.0f)
        {
            const auto x = meter.levelToPosition (juce::Decibels::decibelsToGain (db, -1000.0f)) * w;
            g.drawVerticalLine ((int) x, 0.0f, (float) getHeight());
            g.drawText (juce::String::formatted ("%idB", (int) db), (int) x + 1, getHeight() - 10, 40, 10,
                        juce::Justification::bottomLeft);
        }
    }

    g.setColour (juce::Colour (0xffffff00));
    for (const auto marker : meter.getMarkers())
        g.drawVerticalLine (juce::roundToInt (meter.levelToPosition (marker) * w), 0.0f, (float) getHeight());
}

VolumeMeterEditor::VolumeMeterEditor (VolumeMeter& meter)
    : juce::AudioProcessorEditor (meter)
    , channel0 (meter, 0)
    , channel1 (meter, 1)
{
    addAndMakeVisible (channel0);
    addAndMakeVisible (channel1);
    // Calls resized(), which replaces the bars' own 300 by 50 size.
    setSize (200, 55);
}

void VolumeMeterEditor::resized()
{
    const int h = getHeight();
    // At the starting height of 55, each bar gets 25 and a gap of 5 stays between them.
    const int m = (h - 5) / 2;
    const int first = juce::jmin (h, m);
    const int second = juce::jmin (h - first, m);
    channel0.setBounds (0, 0, getWidth(), first);
    channel1.setBounds (0, h - second, getWidth(), second);
}

void VolumeMeterEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}
} // namespace zufx
