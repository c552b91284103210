/*
 * Draws the transfer curves of a compressor and a waveshaper from their current parameter values.
 * A parameter change reaches the shared base as a listener call and ends in a repaint; paint then
 * reads the parameters afresh, so no curve is cached. Both paint methods save the graphics state,
 * let beginPlot move the origin to a centred square, and work in coordinates from 0 to its side s.
 * The processor must outlive its view, which unregisters itself on destruction.
 */
#include "ui/CurveViews.h"

#include "dsp/Compressor.h"
#include "dsp/Numeric.h"
#include "dsp/ParameterBuilders.h"
#include "dsp/Waveshaper.h"
#include "ui/MessageThread.h"

#include <cmath>

namespace zufx
{
namespace
{
constexpr juce::uint32 grey = 0xff808080, pink = 0xffffc0cb, yellowGreen = 0xff9acd32;
constexpr float levelStart = 0.0001f, levelEnd = plus12DecibelGain;
const juce::String minusInfinity = juce::String ("-") + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));

// Converts the parameter's normalised 0..1 value to its own units; an id that is not found yields
// the fallback.
float plainValue (Processor& p, const char* id, float fallback)
{
    auto* parameter = p.findParameter (id);
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : fallback;
}

// Text sits at the bottom left of the box, so callers position a label through the box's lower
// edge.
void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box)
{
    g.drawText (text, box, juce::Justification::bottomLeft, true);
}
} // namespace

juce::String decibelText (const juce::String& minusInfinityText, float decibels)
{
    // Everything from -100 dB down counts as silence; above that one decimal is kept, so 3 gives
    // "+3.0 dB".
    if (decibels <= -100.0f)
        return (minusInfinityText.isNotEmpty() ? minusInfinityText : juce::String ("-INF")) + " dB";
    return (decibels >= 0.0f ? "+" : "") + juce::String (decibels, 1) + " dB";
}

//==============================================================================
CurveViewBase::CurveViewBase (juce::AudioProcessor& processorToWatch)
    : processor (processorToWatch)
    , pendingRepaint ([this] (std::uint32_t)
                      { repaint(); })
{
    processor.addListener (this);
}

CurveViewBase::~CurveViewBase()
{
    processor.removeListener (this);
}

void CurveViewBase::audioProcessorParameterChanged (juce::AudioProcessor*, int, float)
{
    // Parameter changes can arrive on the audio thread, where repaint() must not be called; there
    // the flag is raised and its callback repaints later.
    if (kelo::ui::isMessageThread())
        repaint();
    else
        pendingRepaint.raise (1);
}

juce::Rectangle<float> CurveViewBase::plotSquare() const
{
    // A 300 x 200 component gives a side of 200 with its corner at (50, 0).
    const auto s = (float) juce::jmin (getWidth(), getHeight());
    return {((float) getWidth() - s) / 2.0f, ((float) getHeight() - s) / 2.0f, s, s};
}

float CurveViewBase::beginPlot (juce::Graphics& g) const
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    const auto square = plotSquare();
    const float s = square.getWidth();
    // Too small to draw: the callers test the returned side the same way and stop, before anything
    // divides by it.
    if (s < 1.0f)
        return s;

    // Callers draw relative to this origin and inherit the grey colour and small font for their
    // grid; their ScopedSaveState undoes all three. Half pixels are cut off, so 25.5 becomes 25.
    g.setOrigin (square.getPosition().toInt());
    g.setColour (juce::Colour (grey));
    g.drawRect (juce::Rectangle<float> (s, s), 1.0f);
    g.setFont (8.0f);
    return s;
}

//==============================================================================
CompressorView::CompressorView (Compressor& compressorToShow)
    : CurveViewBase (compressorToShow)
    , compressor (compressorToShow)
{
    setSize (250, 250);
}

float CompressorView::positionOf (float level)
{
    // Zero has no logarithm, so silence is put at the left or bottom edge directly.
    if (level <= 0.0f)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, logRangeTo0To1 (levelStart, levelEnd, level));
}

float CompressorView::outputFor (float inputLevel) const
{
    const float gainDb = plainValue (compressor, Compressor::Ids::gain, 0.0f);
    // Decibels to a linear factor: 20 dB gives 10, and -100 dB or less gives exactly 0.
    const float makeUp = gainDb <= -100.0f ? 0.0f : std::pow (10.0f, 0.05f * gainDb);
    const auto out = compressor.getChannelState (0).computeGain (inputLevel) * inputLevel * makeUp;
    // Limiting to the plotted range makes the curve run along the edge instead of leaving the
    // square; a muted output lies on the bottom line.
    return juce::jlimit (levelStart, levelEnd, out);
}

void CompressorView::paint (juce::Graphics& g)
{
    const juce::Graphics::ScopedSaveState saved (g);
    const float s = beginPlot (g);
    if (s < 1.0f)
        return;

    // Each reference level gets a vertical line for the input and a horizontal one for the output.
    for (float level : {levelStart, 1.0f})
    {
        if (level < levelStart || level >= levelEnd)
            continue;
        const auto n = positionOf (level);
        const auto label = decibelText (minusInfinity, gainToDecibels (level));
        g.drawLine (n * s, 0.0f, n * s, s, 1.0f);
        drawLabel (g, label, {juce::roundToInt (n * s + 2.0f), 0, 200, (int) s - 2});
        const float y = (1.0f - n) * s;
        g.drawLine (0.0f, y, s, y, 1.0f);
        // The box ends at -100 + y + 98, which is 2 px above the line. Starting at -100 keeps its
        // height positive even for a line at the very top.
        drawLabel (g, label, {2, -100, 200, juce::roundToInt (y + 98.0f)});
    }
    // Both axes use the same scale, so output equals input along this diagonal.
    g.drawLine (0.0f, s, s, 0.0f, 1.0f);

    juce::Path curve;
    for (int j = 0; j < (int) s; ++j)
    {
        // One point per pixel column: the column's fraction of the side is turned back into a
        // linear input level, the reverse of positionOf.
        const float x = logRangeFrom0To1 (levelStart, levelEnd, (float) j / s);
        const juce::Point<float> point ((float) j, (1.0f - positionOf (outputFor (x))) * s);
        if (j == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    g.setColour (juce::Colour (pink));
    g.strokePath (curve, juce::PathStrokeType (1.0f));

    const float thresholdDb = plainValue (compressor, Compressor::Ids::threshold, 0.0f);
    const float t = thresholdDb <= -100.0f ? 0.0f : std::pow (10.0f, 0.05f * thresholdDb);
    // The threshold goes through the same mapping as the curve's input, so the two line up; values
    // outside the range land on the nearest edge.
    const float x = positionOf (t) * s;
    const float dashes[] = {8.0f, 8.0f};
    g.setColour (juce::Colour (yellowGreen));
    g.drawDashedLine ({x, 0.0f, x, s}, dashes, 2, 1.0f);
}

//==============================================================================
WaveshaperView::WaveshaperView (Waveshaper& waveshaperToShow)
    : CurveViewBase (waveshaperToShow)
    , waveshaper (waveshaperToShow)
{
    setSize (200, 200);
}

float WaveshaperView::curveY (int column, float s) const
{
    auto* typeParameter = dynamic_cast<juce::AudioParameterChoice*> (waveshaper.findParameter (Waveshaper::Ids::type));
    const int type = typeParameter != nullptr ? typeParameter->getIndex() : 0;
    // Type 0 bypasses both gains, but the shape is still passed to transfer. Unlike the
    // compressor's decibel gain, these gains are used directly as linear factors.
    const bool off = type == 0;
    const float pre = off ? 1.0f : plainValue (waveshaper, Waveshaper::Ids::preGain, 1.0f);
    const float post = off ? 1.0f : plainValue (waveshaper, Waveshaper::Ids::postGain, 1.0f);
    const float shape = plainValue (waveshaper, Waveshaper::Ids::shape, 1.0f);

    // Columns 0 to s span -1.5 to +1.5, so with s = 200 column 100 is input 0. The side must not
    // be zero.
    const float x = (3.0f * (float) column / s - 1.5f) * pre;
    const float y = Waveshaper::transfer (type, shape, x);
    // The y axis points down: with s = 200 an output of 0 lies at 100 and +1 at about 33. Larger
    // swings stop at the edges.
    return juce::jlimit (0.0f, s, (1.5f - y * post) * s / 3.0f);
}

void WaveshaperView::paint (juce::Graphics& g)
{
    const juce::Graphics::ScopedSaveState saved (g);
    const float s = beginPlot (g);
    if (s < 1.0f)
        return;

    // Fractions for the amplitudes -1, 0 and +1, labelled by magnitude: both outer lines are 0 dB,
    // and the middle one gets -100 to select the minus-infinity text.
    const std::pair<float, float> grid[] = {{0.5f / 3.0f, 0.0f}, {1.5f / 3.0f, -100.0f}, {2.5f / 3.0f, 0.0f}};
    for (const auto& [fraction, db] : grid)
    {
        const float at = fraction * s;
        const auto label = decibelText (minusInfinity, db);
        g.drawLine (at, 0.0f, at, s, 1.0f);
        drawLabel (g, label, {juce::roundToInt (at + 2.0f), 0, 200, (int) s - 2});
        g.drawLine (0.0f, at, s, at, 1.0f);
        drawLabel (g, label, {2, 0, 200, juce::roundToInt (at - 2.0f)});
    }

    juce::Path curve;
    for (int i = 0; i < (int) s; ++i)
    {
        const juce::Point<float> point ((float) i, curveY (i, s));
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    g.setColour (juce::Colour (pink));
    g.strokePath (curve, juce::PathStrokeType (1.0f));
    // The outline is stroked before the path is closed along the zero line, so the closing edges
    // belong to the shaded area without being outlined.
    curve.lineTo (s, s / 2.0f);
    curve.lineTo (0.0f, s / 2.0f);
    curve.closeSubPath();
    g.setColour (juce::Colour (pink).withAlpha ((juce::uint8) 0x66));
    g.fillPath (curve);
}
} // namespace zufx
