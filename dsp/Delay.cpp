#include "dsp/Delay.h"

#include "dsp/ParameterBuilders.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zufx
{
void Delay::Line::Read::setDelay (float delayInSamples) noexcept
{
    // As JUCE's Lagrange3rd: one sample of the integer part moves into the
    // fraction, so the four points sit around the read position.
    auto whole = (int) std::floor (delayInSamples);
    frac = delayInSamples - (float) whole;
    if (whole >= 1)
    {
        frac += 1.0f;
        --whole;
    }
    offset = whole;

    const auto d1 = frac - 1.0f, d2 = frac - 2.0f, d3 = frac - 3.0f;
    c1 = -d1 * d2 * d3 / 6.0f;
    c2 = d2 * d3 * 0.5f;
    c3 = -d1 * d3 * 0.5f;
    c4 = d1 * d2 / 6.0f;
}

void Delay::Line::reserve (int totalSize)
{
    totalSize = std::max (4, totalSize);
    if (totalSize != capacity)
    {
        size = capacity = 0;
        writtenSize = 0;
        bool ok = true;
        for (int ch = 0; ch < 2; ++ch)
        {
            ok = storage[ch].allocate ((size_t) totalSize * sizeof (float)) && ok;
            buffers[ch] = static_cast<float*> (storage[ch].get());
        }
        if (!ok)
            return; // no line: the delay is silent
        capacity = totalSize;
    }
    clear();
}

void Delay::Line::grow (int usedSize) noexcept
{
    if (usedSize <= size || capacity == 0)
        return;

    // The first size is what is asked (the memory of every instance); after
    // that, doubling: a tempo that keeps falling re-lays the ring only a few times.
    std::int64_t grown = size == 0 ? usedSize : size;
    while (grown < usedSize)
        grown *= 2;
    const auto newSize = (int) std::min<std::int64_t> (grown, capacity);
    const auto oldSize = size;
    size = newSize;
    if (writtenSize == 0)
        return;

    // The sample of age a sits at (position + a) mod size. Those that wrapped
    // to the start, indices 0 to position, belong past the old end now.
    const auto shift = newSize - oldSize;
    const auto count = position + 1;
    const auto unwrapped = std::min (count, shift);
    for (auto* b : buffers)
    {
        std::memcpy (b + oldSize, b, (size_t) unwrapped * sizeof (float));
        if (count > unwrapped)
            std::memmove (b, b + shift, (size_t) (count - unwrapped) * sizeof (float));
    }

    // Ages past the old size were never kept: they read as silence, as after a
    // reset. Only what was written can differ from zero.
    const auto from = (position + oldSize + 1) % newSize;
    const auto length = shift;
    auto zero = [this, oldSize] (int start, int n) noexcept
    {
        const auto end = std::min (start + n, oldSize);
        if (end > start)
            for (auto* b : buffers)
                std::fill (b + start, b + end, 0.0f);
    };
    zero (from, std::min (length, newSize - from));
    if (from + length > newSize)
        zero (0, from + length - newSize);
    writtenSize = newSize;
}

void Delay::Line::touch() noexcept
{
    writtenSize = size;
    clear();
}

void Delay::Line::clear() noexcept
{
    clearSome (writtenSize);
}

bool Delay::Line::clearSome (int maxSamples) noexcept
{
    const auto from = std::max (0, writtenSize - maxSamples);
    for (auto* b : buffers)
        std::fill (b + from, b + writtenSize, 0.0f);
    writtenSize = from;
    if (writtenSize == 0)
        position = 0;
    return writtenSize == 0;
}

float Delay::Line::readAt (int channel, int at, const Read& r) const noexcept
{
    auto i1 = at + r.offset;
    if (i1 >= size)
        i1 -= size;
    auto next = [this] (int i) noexcept
    { return i + 1 == size ? 0 : i + 1; };
    const auto i2 = next (i1), i3 = next (i2), i4 = next (i3);

    const auto* samples = buffers[channel];
    return samples[i1] * r.c1 + r.frac * (samples[i2] * r.c2 + samples[i3] * r.c3 + samples[i4] * r.c4);
}

void Delay::Tap::processSample (float& left, float& right) noexcept
{
    left = owner->delayLine.read (0, where);
    right = owner->delayLine.read (1, where);
}

void Delay::Tap::process (const float* const*, float* const* out, int numChannels, int numSamples) noexcept
{
    const auto& line = owner->delayLine;
    for (int c = 0; c < std::min (2, numChannels); ++c)
    {
        // The position moves down one sample per sample, as advance() moves it.
        int at = line.position;
        for (int i = 0; i < numSamples; ++i)
        {
            out[c][i] = line.readAt (c, at, where);
            at = at == 0 ? line.size - 1 : at - 1;
        }
    }
}

//==============================================================================
Delay::Delay()
    : ProcessorWithBypass (1, 1)
{
    highPassFilter.setName ("hpf");
    lowPassFilter.setName ("lpf");

    delayTimeParam = new juce::AudioParameterFloat (juce::ParameterID (delayTimeId, 1), "Delay Time",
                                                    juce::NormalisableRange<float> (0.0f, 32.0f, 0.0f, 1.0f), 4.0f,
                                                    makeAttributes ("/16 note", textThreeDecimals));
    addParameter (delayTimeParam);

    delayTimeBPMParam = new juce::AudioParameterFloat (juce::ParameterID (delayTimeBPMId, 1), "Delay Time Custom BPM",
                                                       juce::NormalisableRange<float> (10.0f, 500.0f, 0.0f, 1.0f), 120.0f,
                                                       makeAttributes ("BPM", textThreeDecimals));
    addParameter (delayTimeBPMParam);

    delayTimeMSParam = new juce::AudioParameterFloat (juce::ParameterID (delayTimeMSId, 1), "Delay Time (ms)",
                                                      juce::NormalisableRange<float> (0.0f, 10000.0f, 0.0f, 1.0f), 500.0f,
                                                      makeAttributes ("ms", textThreeDecimals));
    addParameter (delayTimeMSParam);

    delayTimeModeParam = new juce::AudioParameterChoice (juce::ParameterID (delayTimeModeId, 1), "Delay Time Mode",
                                                         juce::StringArray{"Host Sync", "Custom BPM", "ms"}, hostSync);
    addParameter (delayTimeModeParam);

    delayTimeMultiplierParam = new juce::AudioParameterFloat (juce::ParameterID (delayTimeMultiplierId, 1), "Delay Time Multiplier",
                                                              makeLogRange (0.25f, 4.0f), 1.0f,
                                                              makeAttributes ("%", percentToTextTwoDecimals, percentFromText));
    addParameter (delayTimeMultiplierParam);

    feedbackParam = new juce::AudioParameterFloat (juce::ParameterID (feedbackId, 1), "Feedback",
                                                   juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f), 0.5f,
                                                   makeAttributes ({}, textThreeDecimals));
    addParameter (feedbackParam);

    pingPongParam = new juce::AudioParameterBool (juce::ParameterID (pingPongId, 1), "Ping Pong", false);
    addParameter (pingPongParam);

    rightGainParam = makeGainParameter (juce::ParameterID (rightGainId, 1), "Right channel gain adjustment",
                                        minus12DecibelGain, plus12DecibelGain, 1.0f, makeGainAttributes())
                         .release();
    addParameter (rightGainParam);

    feedbackParam->addListener (this);
    pingPongParam->addListener (this);
    rightGainParam->addListener (this);

    jumpSmoothersToParameters();
}

Delay::~Delay()
{
    feedbackParam->removeListener (this);
    pingPongParam->removeListener (this);
    rightGainParam->removeListener (this);
}

void Delay::setName (const juce::String& newName)
{
    Processor::setName (newName);
    highPassFilter.setName (newName + ".hpf");
    lowPassFilter.setName (newName + ".lpf");
}

juce::Array<Processor*> Delay::getChildren()
{
    return {&highPassFilter, &lowPassFilter};
}

void Delay::setPositionInfo (const juce::AudioPlayHead::PositionInfo& position)
{
    // The filters one by one: getChildren builds an array, and this runs on the audio thread.
    highPassFilter.setPositionInfo (position);
    lowPassFilter.setPositionInfo (position);
    // A host without a usable tempo leaves the last one in force; one past any
    // tempo the time can follow is held where the time is already at a limit.
    if (auto bpm = position.getBpm(); bpm.hasValue() && *bpm > 0.0 && std::isfinite (*bpm))
        tempo = std::clamp (*bpm, slowestHostTempo, fastestHostTempo);
}

void Delay::parameterValueChanged (int parameterIndex, float newValue)
{
    ProcessorWithBypass::parameterValueChanged (parameterIndex, newValue);

    const juce::ScopedLock sl (mutex);
    if (parameterIndex == feedbackParam->getParameterIndex())
        feedbackSmoother.setTargetValue (feedbackParam->get());
    else if (parameterIndex == rightGainParam->getParameterIndex())
        rightGainSmoother.setTargetValue (rightGainParam->get());
    else if (parameterIndex == pingPongParam->getParameterIndex())
        pingPongSmoother.setTargetValue (pingPongParam->get() ? 1.0f : 0.0f);
}

void Delay::jumpSmoothersToParameters() noexcept
{
    feedbackSmoother.setCurrentAndTargetValue (feedbackParam->get());
    rightGainSmoother.setCurrentAndTargetValue (rightGainParam->get());
    pingPongSmoother.setCurrentAndTargetValue (pingPongParam->get() ? 1.0f : 0.0f);
}

//==============================================================================
void Delay::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const juce::ScopedLock sl (mutex);

    const auto fs = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    const auto blockSize = std::max (1, maximumBlockSize);
    ProcessorWithBypass::prepareToPlay (fs, blockSize);
    sampleRate = fs;

    feedbackSmoother.reset ((int) std::floor (0.01 * fs));
    rightGainSmoother.reset ((int) std::floor (0.01 * fs));
    pingPongSmoother.reset ((int) std::floor (0.1 * fs));

    // The line holds the maximum delay + 2 samples; the longest delay read is
    // the total - 3, so the Lagrange points never reach the sample being written.
    // Only as much of it as the current tempo and settings can reach is used.
    const auto maximumDelay = (int) std::ceil (maximumDelaySeconds * fs);
    delayLine.reserve (maximumDelay + 2);
    longestDelay = (float) (maximumDelay - 1);
    delayLine.grow (reachInSamples() + 3);
    delayLine.touch();

    highPassFilter.prepareToPlay (fs, blockSize);
    lowPassFilter.prepareToPlay (fs, blockSize);

    crossfader.prepare ({fs, (juce::uint32) blockSize, 2});
    reset();
}

void Delay::reset()
{
    const juce::ScopedLock sl (mutex);
    delayLine.clear();
    highPassFilter.reset();
    lowPassFilter.reset();
    jumpSmoothersToParameters();
    crossfader.reset();
}

bool Delay::prepareReset()
{
    // 25 seconds of line at most: cleared a piece a block while unheard.
    const juce::ScopedLock sl (mutex);
    return delayLine.clearSome (1 << 13);
}

float Delay::getDelayInSamples()
{
    const juce::ScopedLock sl (mutex);
    const juce::ScopedLock crossfaderLock (crossfader.getLock());
    auto* tap = crossfader.getNewestState();
    return tap != nullptr ? tap->delayInSamples : 0.0f;
}

float Delay::samplesFor (float time) noexcept
{
    float seconds;
    if (delayTimeModeParam->getIndex() == timeInMilliseconds)
    {
        seconds = time / 1000.0f;
    }
    else
    {
        if (delayTimeModeParam->getIndex() == customBPM)
            tempo = delayTimeBPMParam->get();

        // A sixteenth note is a quarter of a beat.
        seconds = 4.0f * (0.0625f * time * 60.0f) / (float) tempo;
    }

    return (float) sampleRate * (seconds * delayTimeMultiplierParam->get());
}

float Delay::computeDelayInSamples() noexcept
{
    const auto* time = delayTimeModeParam->getIndex() == timeInMilliseconds ? delayTimeMSParam : delayTimeParam;
    const auto samples = samplesFor (time->get());
    if (!(samples >= 1.0f))
        return 1.0f;
    return std::min (samples, longestDelay);
}

void Delay::setLongestSyncedTime (float sixteenths)
{
    const juce::ScopedLock sl (mutex);
    longestSyncedTime = sixteenths > 0.0f ? sixteenths : std::numeric_limits<float>::infinity();
}

int Delay::reachInSamples() noexcept
{
    // Over the time parameter's whole range (or as far as the owner goes), so
    // that turning it never needs more of the line; a slower tempo or a
    // larger multiplier may.
    const auto inMilliseconds = delayTimeModeParam->getIndex() == timeInMilliseconds;
    const auto* time = inMilliseconds ? delayTimeMSParam : delayTimeParam;
    auto longest = time->getNormalisableRange().end;
    if (!inMilliseconds)
        longest = std::min (longest, std::max (longestSyncedTime, time->get()));
    const auto samples = samplesFor (longest);
    if (!(samples >= 1.0f))
        return 1;
    return (int) std::ceil (std::min (samples, longestDelay));
}

int Delay::getLineLength() const noexcept
{
    return delayLine.size;
}

void Delay::processActive (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock sl (mutex);

    const auto numSamples = buffer.getNumSamples();
    if (delayLine.size == 0 || buffer.getNumChannels() == 0)
    {
        buffer.clear();
        return;
    }

    const auto delay = computeDelayInSamples();
    delayLine.grow (reachInSamples() + 3);
    {
        const juce::ScopedLock crossfaderLock (crossfader.getLock());
        auto* newest = crossfader.getNewestState();
        if (newest == nullptr || !approximatelyEqual (delay, newest->delayInSamples))
        {
            crossfader.pushState ([this, delay] (Tap& tap) noexcept
                                  {
                                      tap.owner = this;
                                      tap.delayInSamples = delay;
                                      tap.where.setDelay (delay); });
        }
    }

    const juce::ScopedLock lowPassLock (lowPassFilter.getMutex());
    const juce::ScopedLock highPassLock (highPassFilter.getMutex());

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    if (numSamples > 0)
        delayLine.writtenSize = delayLine.size;
    if (canReadAhead (numSamples))
    {
        processBlockwise (left, right, numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto xL = left[i];
        const auto xR = right != nullptr ? right[i] : xL;

        float dL = 0.0f, dR = 0.0f;
        crossfader.processSample (dL, dR);

        const auto h = feedbackSmoother.getNextValue();
        const auto g = pingPongSmoother.getNextValue();

        auto fL = (xL + dL) * (1.0f - g) * h + ((xL + xR) * 0.5f + dR) * g * h;
        auto fR = (xR + dR) * (1.0f - g) * h + g * dL;
        const auto unfilteredR = fR;

        highPassFilter.processSample (fL, fR);
        lowPassFilter.processSample (fL, fR);

        // In ping-pong the right line takes the left echo as it is, so each
        // round trip passes the filters and the feedback gain once.
        delayLine.write (0, fL);
        delayLine.write (1, g * unfilteredR + (1.0f - g) * fR);
        delayLine.advance();

        left[i] = dL;
        const auto outR = dR * rightGainSmoother.getNextValue();
        if (right != nullptr)
            right[i] = outR;
    }
}

bool Delay::canReadAhead (int numSamples) noexcept
{
    // Every read of a chunk must lie before the chunk: the nearest written point
    // of a read is max (offset, 1) samples behind the sample being written. While
    // an older read position fades out, sample by sample.
    if (crossfader.getNumStates() != 1)
        return false;
    const auto* tap = crossfader.getNewestState();
    return std::max (tap->where.offset, 1) >= std::min (numSamples, blockwiseChunk);
}

void Delay::processBlockwise (float* left, float* right, int numSamples) noexcept
{
    // The same steps as sample by sample, one at a time over the block: with
    // every read before the block, the feedback path holds no loop within it.
    constexpr int chunk = blockwiseChunk;
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        auto* xL = left + start;
        auto* xR = right != nullptr ? right + start : xL;

        float dL[chunk], dR[chunk];
        float* const echoes[2] = {dL, dR};
        crossfader.process (echoes, 2, n);

        float fL[chunk], fR[chunk], pingPong[chunk];
        for (int i = 0; i < n; ++i)
        {
            const auto h = feedbackSmoother.getNextValue();
            const auto g = pingPongSmoother.getNextValue();
            fL[i] = (xL[i] + dL[i]) * (1.0f - g) * h + ((xL[i] + xR[i]) * 0.5f + dR[i]) * g * h;
            fR[i] = (xR[i] + dR[i]) * (1.0f - g) * h + g * dL[i];
            pingPong[i] = g;
        }

        // Nothing within the chunk feeds back, so the filters run over it in
        // their block path (the same cascade, its sections overlapped).
        float unfilteredR[chunk], toRight[chunk];
        std::copy (fR, fR + n, unfilteredR);
        highPassFilter.processChannels (fL, fR, n);
        lowPassFilter.processChannels (fL, fR, n);
        for (int i = 0; i < n; ++i)
        {
            const auto g = pingPong[i];
            toRight[i] = g * unfilteredR[i] + (1.0f - g) * fR[i];
        }

        for (int i = 0; i < n; ++i)
        {
            delayLine.write (0, fL[i]);
            delayLine.write (1, toRight[i]);
            delayLine.advance();
        }

        for (int i = 0; i < n; ++i)
        {
            xL[i] = dL[i];
            const auto outR = dR[i] * rightGainSmoother.getNextValue();
            if (right != nullptr)
                right[start + i] = outR;
        }
    }
}
} // namespace zufx
