/*
 * Turns the analyser's newest frame into a stroked curve. A timer compares the published frame
 * count with the last one seen and asks for a repaint when they differ. The frame itself is read
 * later, during paint, which goes through createCurve and readPoints, so a repaint for any other
 * reason also shows the newest data.
 */
#include "ui/FFTDisplayComponent.h"

#include "dsp/Numeric.h"

#include <cmath>

namespace
{
const juce::Colour curveColour{0xff4a4d61u};
}

FFTDisplayComponent::FFTDisplayComponent (FFTDisplay& analyserToShow)
    : analyser (analyserToShow)
{
    startTimerHz (pollRateHz);
}

FFTDisplayComponent::~FFTDisplayComponent()
{
    stopTimer();
}

void FFTDisplayComponent::timerCallback()
{
    const auto frames = analyser.getPublishedFrameCount();

    if (frames != lastFrameCount)
    {
        lastFrameCount = frames;
        repaint();
    }
}

juce::Array<juce::Point<float>> FFTDisplayComponent::readPoints() const
{
    juce::Array<juce::Point<float>> points;
    const auto& frame = analyser.readFrame(); // no lock: the audio thread never waits for this

    if (frame.rangeInvalid || frame.numBands == 0)
        return points;

    const juce::NormalisableRange<float> range (frame.rangeStart, frame.rangeEnd, 0.0f, frame.rangeSkew);
    points.ensureStorageAllocated (frame.numBands);

    for (int i = 0; i < frame.numBands; ++i)
    {
        // The level is limited to the range before conversion, so a band below it lies on the
        // bottom edge. With a range of -90 to 0 and no skew, -45 dB gives n = 0.5, half the area
        // height.
        const auto db = juce::jmax (minimumDecibels, zufx::gainToDecibels (frame.level[(size_t) i]));
        const auto n = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (juce::jlimit (range.start, range.end, db)));
        points.add ({frame.x[(size_t) i], (1.0f - n) * frame.areaHeight});
    }

    return points;
}

juce::Path FFTDisplayComponent::createCurve() const
{
    const auto points = readPoints();
    const auto factorX = analyser.getCurveFactorX();
    const auto factorY = analyser.getCurveFactorY();

    const auto m = points.size();
    const auto pointAt = [&] (int i)
    { return juce::isPositiveAndBelow (i, m) ? points[i] : juce::Point<float>(); };
    // A quarter of the distance between both neighbours, scaled per axis: neighbours at x = 10 and
    // 30 give 5 times factorX. End points get no tangent.
    const auto tangentAt = [&] (int i)
    {
        if (i <= 0 || i >= m - 1)
            return juce::Point<float>();

        const auto t = (pointAt (i + 1) - pointAt (i - 1)) * 0.25f;
        return juce::Point<float> (t.x * factorX, t.y * factorY);
    };

    juce::Path path;
    path.startNewSubPath (pointAt (0));

    for (int i = 1; i <= m - 2; ++i)
        path.cubicTo (pointAt (i - 1) + tangentAt (i - 1), pointAt (i) - tangentAt (i), pointAt (i));

    path.lineTo (pointAt (m - 1));
    return path;
}

void FFTDisplayComponent::paint (juce::Graphics& g)
{
    // isEnabled() is false when this or any parent is disabled.
    if (!isVisible() || !isEnabled())
        return;

    juce::Path frame;
    frame.addRoundedRectangle (2.0f, 2.0f, (float) juce::jmax (0, getWidth() - 4), (float) juce::jmax (0, getHeight() - 4),
                               cornerSize, cornerSize, true, true, true, true);
    g.reduceClipRegion (frame);
    // Both clips apply together: at a height of 200 the frame reaches 198, but the curve stops at
    // 179.
    g.reduceClipRegion (0, 0, getWidth(), juce::jmax (0, getHeight() - clippedBottom));

    g.setColour (curveColour);
    g.strokePath (createCurve(), juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
