#pragma once

#include "dsp/MessageThreadFlags.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zufx
{
class Compressor;
class Waveshaper;

/** The level-label text of the curve views: "+0.0 dB", "-80.0 dB", and at -100 dB
    or below minusInfinityText (or "-INF") followed by " dB". */
juce::String decibelText (const juce::String& minusInfinityText, float decibels);

/** Base of the two transfer-curve views: repaints whenever a parameter of its
    processor changes, at once on the message thread and through a raised flag
    from any other (the audio thread allocates and posts nothing). */
class CurveViewBase : public juce::Component,
                      public juce::AudioProcessorListener
{
public:
    explicit CurveViewBase (juce::AudioProcessor& processorToWatch);
    ~CurveViewBase() override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

protected:
    /** The square the curve is drawn in, centred in the component. */
    juce::Rectangle<float> plotSquare() const;

private:
    juce::AudioProcessor& processor;
    zufx::MessageThreadFlags pendingRepaint;
};

/** A compressor's static curve, output against input level from -80 dB to +12 dB,
    with the unity line, reference lines and the threshold. */
class CompressorView : public CurveViewBase
{
public:
    explicit CompressorView (Compressor& compressorToShow);
    void paint (juce::Graphics& g) override;

    /** Output level (linear) at an input level (linear), make-up gain included. */
    float outputFor (float inputLevel) const;
    /** The level range's position of a linear level, limited to 0..1. */
    static float positionOf (float level);

private:
    Compressor& compressor;
};

/** A waveshaper's transfer curve over input amplitudes -1.5 to +1.5, with its
    grid at -1, 0, +1 and the area to the zero line shaded. */
class WaveshaperView : public CurveViewBase
{
public:
    explicit WaveshaperView (Waveshaper& waveshaperToShow);
    void paint (juce::Graphics& g) override;

    /** The curve's y in a square of side s for pixel column i. */
    float curveY (int column, float side) const;

private:
    Waveshaper& waveshaper;
};
} // namespace zufx
