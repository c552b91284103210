#include "dsp/Delay.h"

#include "dsp/ParameterBuilders.h"

namespace zufx
{
void Delay::Tap::processSample (float& left, float& right) noexcept
{
    left = owner->delayLine.popSample (0, delayInSamples, false);
    right = owner->delayLine.popSample (1, delayInSamples, false);
}

//==============================================================================
Delay::Delay()
    : ProcessorWithBypass (1, 1)
{
    highPassFilter.setName ("hpf");
    lowPassFilter.setName ("lpf");

    const auto threeDecimals = [] (const juce::String& label)
    {
        return juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (textThreeDecimals);
    };

    delayTimeParam = new juce::AudioParameterFloat (juce::ParameterID (delayTimeId, 1), "Delay Time",
                                                    juce::NormalisableRange<float> (0.0f, 32.0f, 0.0f, 1.0f), 4.0f,
                                                    threeDecimals ("/16 note"));
    addParameter (delayTimeParam);

    delayTimeBPMParam = new juce::AudioParameterFloat (juce::ParameterID (delayTimeBPMId, 1), "Delay Time Custom BPM",
                                                       juce::NormalisableRange<float> (10.0f, 500.0f, 0.0f, 1.0f), 120.0f,
                                                       threeDecimals ("BPM"));
    addParameter (delayTimeBPMParam);

    delayTimeMSParam = new juce::AudioParameterFloat (juce::ParameterID (delayTimeMSId, 1), "Delay Time (ms)",
                                                      juce::NormalisableRange<float> (0.0f, 10000.0f, 0.0f, 1.0f), 500.0f,
                                                      threeDecimals ("ms"));
    addParameter (delayTimeMSParam);

    delayTimeModeParam = new juce::AudioParameterChoice (juce::ParameterID (delayTimeModeId, 1), "Delay Time Mode",
                                                         juce::StringArray { "Host Sync", "Custom BPM", "ms" }, hostSync);
    addParameter (delayTimeModeParam);

    delayTimeMultiplierParam = new juce::AudioParameterFloat (juce::ParameterID (delayTimeMultiplierId, 1), "Delay Time Multiplier",
                                                              makeLogRange (0.25f, 4.0f), 1.0f,
                                                              juce::AudioParameterFloatAttributes()
                                                                  .withLabel ("%")
                                                                  .withStringFromValueFunction (percentToTextTwoDecimals)
                                                                  .withValueFromStringFunction (percentFromText));
    addParameter (delayTimeMultiplierParam);

    feedbackParam = new juce::AudioParameterFloat (juce::ParameterID (feedbackId, 1), "Feedback",
                                                   juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f), 0.5f,
                                                   threeDecimals ({}));
    addParameter (feedbackParam);

    pingPongParam = new juce::AudioParameterBool (juce::ParameterID (pingPongId, 1), "Ping Pong", false);
    addParameter (pingPongParam);

    rightGainParam = makeGainParameter (juce::ParameterID (rightGainId, 1), "Right channel gain adjustment",
                                        0.251188636f, 3.98107195f, 1.0f, makeGainAttributes())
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
    return { &highPassFilter, &lowPassFilter };
}

void Delay::setPositionInfo (const juce::AudioPlayHead::PositionInfo& position)
{
    Processor::setPositionInfo (position);
    // A host without a usable tempo leaves the last one in force.
    if (auto bpm = position.getBpm(); bpm.hasValue() && *bpm > 0.0 && std::isfinite (*bpm))
        tempo = *bpm;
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

    // JUCE 7.0.5's line holds the maximum + 1 samples; one more keeps the
    // total at the maximum + 2, so the longest delay is the maximum - 1.
    const auto maximumDelay = (int) std::ceil (maximumDelaySeconds * fs);
    delayLine.prepare ({ fs, (juce::uint32) blockSize, 2 });
    delayLine.setMaximumDelayInSamples (maximumDelay + 1);
    longestDelay = (float) (maximumDelay - 1);
    delayLinePrepared = true;

    highPassFilter.prepareToPlay (fs, blockSize);
    lowPassFilter.prepareToPlay (fs, blockSize);

    crossfader.prepare ({ fs, (juce::uint32) blockSize, 2 });
    reset();
}

void Delay::reset()
{
    const juce::ScopedLock sl (mutex);
    delayLine.reset();
    highPassFilter.reset();
    lowPassFilter.reset();
    jumpSmoothersToParameters();
    crossfader.reset();
}

float Delay::getDelayInSamples()
{
    const juce::ScopedLock sl (mutex);
    const juce::ScopedLock crossfaderLock (crossfader.getLock());
    auto* tap = crossfader.getNewestState();
    return tap != nullptr ? tap->delayInSamples : 0.0f;
}

float Delay::computeDelayInSamples() noexcept
{
    float seconds;
    if (delayTimeModeParam->getIndex() == timeInMilliseconds)
    {
        seconds = delayTimeMSParam->get() / 1000.0f;
    }
    else
    {
        if (delayTimeModeParam->getIndex() == customBPM)
            tempo = delayTimeBPMParam->get();

        // A sixteenth note is a quarter of a beat.
        seconds = 4.0f * (0.0625f * delayTimeParam->get() * 60.0f) / (float) tempo;
    }

    const auto samples = (float) sampleRate * (seconds * delayTimeMultiplierParam->get());
    if (! (samples >= 1.0f))
        return 1.0f;
    return std::min (samples, longestDelay);
}

void Delay::processActive (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock sl (mutex);

    const auto numSamples = buffer.getNumSamples();
    if (! delayLinePrepared || buffer.getNumChannels() == 0)
    {
        buffer.clear();
        return;
    }

    const auto delay = computeDelayInSamples();
    {
        const juce::ScopedLock crossfaderLock (crossfader.getLock());
        auto* newest = crossfader.getNewestState();
        if (newest == nullptr || ! approximatelyEqual (delay, newest->delayInSamples))
        {
            crossfader.pushState ([this, delay] (Tap& tap) noexcept
                                  {
                                      tap.owner = this;
                                      tap.delayInSamples = delay;
                                  });
        }
    }

    const juce::ScopedLock lowPassLock (lowPassFilter.getMutex());
    const juce::ScopedLock highPassLock (highPassFilter.getMutex());

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto xL = left[i];
        const auto xR = right != nullptr ? right[i] : xL;

        float dL = 0.0f, dR = 0.0f;
        crossfader.processSample (dL, dR);
        delayLine.popSample (0, -1.0f, true);
        delayLine.popSample (1, -1.0f, true);

        const auto h = feedbackSmoother.getNextValue();
        const auto g = pingPongSmoother.getNextValue();

        auto fL = (xL + dL) * (1.0f - g) * h + ((xL + xR) * 0.5f + dR) * g * h;
        auto fR = (xR + dR) * (1.0f - g) * h + g * dL;
        const auto unfilteredR = fR;

        highPassFilter.processSample (fL, fR);
        lowPassFilter.processSample (fL, fR);

        // In ping-pong the right line takes the left echo as it is, so each
        // round trip passes the filters and the feedback gain once.
        delayLine.pushSample (0, fL);
        delayLine.pushSample (1, g * unfilteredR + (1.0f - g) * fR);

        left[i] = dL;
        const auto outR = dR * rightGainSmoother.getNextValue();
        if (right != nullptr)
            right[i] = outR;
    }
}
} // namespace zufx
