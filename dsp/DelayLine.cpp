/*
 * Each block is first copied into one ring per channel, then overwritten with what the
 * crossfader's taps read back from those rings at their own distances behind the write position. A
 * change of the delay parameter only pushes a new tap, so the rings keep their content. Parameter
 * callbacks, preparing, resetting and processing all hold the same mutex, because they share the
 * rings, the write positions and the crossfader. Until prepareToPlay() has sized the rings, blocks
 * pass through unchanged.
 */
#include "dsp/DelayLine.h"

#include "dsp/ParameterBuilders.h"

namespace zufx
{
//==============================================================================
void DelayLine::Tap::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    // Rounds to the nearest whole sample, as the rings are read without interpolation: 10 ms at 48
    // kHz gives 480.
    delayInSamples = unit == samples ? juce::roundToInt (delay)
                                     : juce::roundToInt (delay / 1000.0 * spec.sampleRate);
}

void DelayLine::Tap::process (const float* const*, float* const* out, int numChannels, int numSamples) noexcept
{
    // The input is ignored, since processChunk() has already put it in the rings. Channels past
    // the second are not written.
    for (int c = 0; c < std::min (2, numChannels); ++c)
        owner->readRing (c, out[c], delayInSamples, numSamples);
}

void DelayLine::Tap::processInPlace (float* const* io, int numChannels, int numSamples) noexcept
{
    // Output may overwrite the input here because process() never reads its input argument.
    process (io, io, numChannels, numSamples);
}

//==============================================================================
DelayLine::DelayLine (float maximumDelayToUse, int unitToUse)
    : Processor (1, 1)
    , unit (unitToUse == samples ? samples : milliseconds)
    , maximumDelay (std::max (0.0f, maximumDelayToUse))
{
    delayTimeParam = new juce::AudioParameterFloat (juce::ParameterID (delayTimeId, 1), "Delay Time",
                                                    juce::NormalisableRange<float> (0.0f, maximumDelay, 0.0f, 1.0f), 0.0f,
                                                    makeAttributes (unit == milliseconds ? "ms" : "samples", textTwoDecimals));
    addParameter (delayTimeParam);

    crossfadeTimeParam = new juce::AudioParameterFloat (juce::ParameterID (crossfadeTimeId, 1), "Crossfade Time",
                                                        juce::NormalisableRange<float> (0.0f, 500.0f, 0.0f, fifthAtCentreSkew), 10.0f,
                                                        makeAttributes ("ms", textOneDecimal));
    addParameter (crossfadeTimeParam);

    for (auto* parameter : getParameters())
    {
        parameter->addListener (this);
        // The value passed is a dummy: the callback reads the parameter itself. This pushes the
        // first tap and sets the crossfade time before any change arrives.
        parameterValueChanged (parameter->getParameterIndex(), -1.0f);
    }
}

DelayLine::~DelayLine()
{
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

void DelayLine::parameterValueChanged (int parameterIndex, float)
{
    const juce::ScopedLock sl (mutex);

    if (parameterIndex == delayTimeParam->getParameterIndex())
    {
        const auto value = delayTimeParam->get();
        crossfader.pushState ([this, value] (Tap& tap) noexcept
                              {
                                  tap.owner = this;
                                  tap.delay = value;
                                  tap.unit = unit;
                                  // The length in samples depends on the sample rate, so it stays
                                  // 0 here and Tap::prepare() works it out from delay and unit.
                                  tap.delayInSamples = 0; });
    }
    else if (parameterIndex == crossfadeTimeParam->getParameterIndex())
    {
        crossfader.setCrossfadeTime (crossfadeTimeParam->get() / 1000.0);
    }
}

int DelayLine::getDelayInSamples()
{
    const juce::ScopedLock sl (mutex);
    // The mutex is taken before the crossfader's lock; keep this order, as the tap may only be
    // looked at while both are held.
    const juce::ScopedLock crossfaderLock (crossfader.getLock());
    auto* tap = crossfader.getNewestState();
    return tap != nullptr ? tap->delayInSamples : 0;
}

//==============================================================================
void DelayLine::prepareToPlay (double newSampleRate, int newMaximumBlockSize)
{
    const juce::ScopedLock sl (mutex);

    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    maximumBlockSize = std::max (1, newMaximumBlockSize);
    crossfader.prepare ({sampleRate, (juce::uint32) maximumBlockSize, 2});

    const auto maximumDelayInSamples = unit == milliseconds ? maximumDelay / 1000.0 * sampleRate : (double) maximumDelay;
    // A read reaches back over the delay plus the chunk just written, so the ring must hold both.
    // For 10 ms at 48 kHz and blocks of 512 it holds 512 + 720 = 1232 samples.
    ringSize = maximumBlockSize + (int) std::ceil (1.5 * maximumDelayInSamples);
    for (auto& ring : rings)
        ring.assign ((size_t) ringSize, 0.0f);
    ringsClear.markClear();

    reset();
}

bool DelayLine::clearRings (int maxSamples) noexcept
{
    float* const channels[2] = {rings[0].data(), rings[1].data()};
    return ringsClear.clearSome (channels, 2, ringSize, maxSamples);
}

void DelayLine::reset()
{
    const juce::ScopedLock sl (mutex);
    crossfader.reset();
    clearRings (ringSize);
    writePositions[0] = writePositions[1] = 0;
}

bool DelayLine::prepareReset()
{
    const juce::ScopedLock sl (mutex);
    // Limits the work of one call to 4096 samples, where reset() allows the whole ring.
    return clearRings (1 << 12);
}

void DelayLine::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock sl (mutex);

    // Unprepared there are no rings: pass the block as a delay of 0 would.
    if (ringSize == 0 || buffer.getNumChannels() == 0)
        return;

    const auto numSamples = buffer.getNumSamples();
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    // A block may be longer than the size prepared for, but the ring has room for only one such
    // chunk beyond the delay. With a maximum of 512, 1200 samples run as 512, 512 and 176.
    for (int start = 0; start < numSamples; start += maximumBlockSize)
    {
        const auto n = std::min (maximumBlockSize, numSamples - start);
        if (right != nullptr)
        {
            processChunk (left + start, right + start, n);
        }
        else
        {
            // A mono block runs as the left channel alone.
            processChunk (left + start, nullptr, n);
        }
    }
}

void DelayLine::processChunk (float* left, float* right, int numSamples) noexcept
{
    float* const channels[2] = {left, right};
    const int numChannels = right != nullptr ? 2 : 1;

    for (int c = 0; c < numChannels; ++c)
    {
        auto& ring = rings[c];
        auto& writePosition = writePositions[c];
        // Splits the copy where the ring ends. In a ring of 1232 with the write position at 1000,
        // 512 samples go as 232 at the end and 280 at the start, and the position becomes 280.
        const auto firstPart = std::min (numSamples, ringSize - writePosition);
        std::copy (channels[c], channels[c] + firstPart, ring.begin() + writePosition);
        std::copy (channels[c] + firstPart, channels[c] + numSamples, ring.begin());
        writePosition = (writePosition + numSamples) % ringSize;
    }

    ringsClear.markWritten();
    // Must follow the copy into the rings: the taps overwrite these same channels, and a delay of
    // 0 reads the chunk just written.
    crossfader.process (channels, numChannels, numSamples);
}

void DelayLine::readRing (int channel, float* out, int delayInSamples, int numSamples) const noexcept
{
    const auto& ring = rings[channel];
    // Keeps the read within one ring length behind the write position, so that it never runs into
    // samples already overwritten.
    const auto delay = juce::jlimit (0, ringSize - numSamples, delayInSamples);

    // The write position already lies past this chunk, hence the extra step back by numSamples. At
    // position 280 with a delay of 480 and 512 samples this gives -712, which wraps to 520 in a
    // ring of 1232.
    auto start = writePositions[channel] - numSamples - delay;
    while (start < 0)
        start += ringSize;

    const auto firstPart = std::min (numSamples, ringSize - start);
    std::copy (ring.begin() + start, ring.begin() + start + firstPart, out);
    std::copy (ring.begin(), ring.begin() + (numSamples - firstPart), out + firstPart);
}
} // namespace zufx
