#pragma once

#include "fft/FFTDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/** Draws the band levels of one spectrum analyser as a thin smooth curve behind the EQ
    curve. It polls the analyser 60 times a second and repaints only when a new frame has
    been analysed, so a stopped transport leaves the last curve on screen at no cost. The
    frequency axis and drawing area are the ones the editor gave the analyser, shared with
    the EQ curve view. */
class FFTDisplayComponent : public juce::Component,
                            private juce::Timer
{
public:
    static constexpr int pollRateHz = 60;
    static constexpr int clippedBottom = 21;
    static constexpr float cornerSize = 6.0f;
    static constexpr float minimumDecibels = -100.0f;

    /** The analyser is not owned; the processor outlives its editors. */
    explicit FFTDisplayComponent (FFTDisplay& analyser);
    ~FFTDisplayComponent() override;

    /** The curve as paint strokes it, built from the analyser's newest published frame.
        Empty when the analyser has no valid range or no bands. */
    juce::Path createCurve() const;

    /** Points of the curve, one per band (empty when there is nothing to draw). */
    juce::Array<juce::Point<float>> readPoints() const;

    std::int64_t getLastFrameCount() const noexcept { return lastFrameCount; }

    int getPollIntervalMs() const { return getTimerInterval(); }

    /** One poll, as the timer runs it. */
    void poll() { timerCallback(); }

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;

    FFTDisplay& analyser;
    std::int64_t lastFrameCount = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTDisplayComponent)
};
