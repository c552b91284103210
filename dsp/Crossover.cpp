/*
 * Turns one stereo input into three stereo bands within a single multichannel buffer: the input
 * pair is copied to the other pairs, each pair is filtered in place, and each is then scaled by
 * its band gain. Settings reach the audio indirectly: a parameter callback writes them into the
 * filters' own parameters or into the gain targets, and the next block picks them up. The callback
 * and the block processing hold the same mutex, so a change made through these parameters lands
 * between blocks. The ramp length follows from the sample rate, so preparing stores the rate
 * before it resets.
 */
#include "dsp/Crossover.h"

#include "dsp/ParameterBuilders.h"
#include "dsp/ParameterWrites.h"

namespace zufx
{
namespace
{
/** The band's gain on a channel pair: per sample while the ramp runs,
    otherwise one constant gain (nothing at 1, silence at 0). */
void applyBandGain (LinearRamp<float>& gain, juce::AudioBuffer<float>& buffer, int firstChannel, int numSamples) noexcept
{
    auto* left = buffer.getWritePointer (firstChannel);
    auto* right = buffer.getWritePointer (firstChannel + 1);

    if (gain.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // One step of the ramp serves both channels. Asking once per channel would run the
            // ramp in half the time and give left and right different gains.
            const auto g = gain.getNextValue();
            left[i] *= g;
            right[i] *= g;
        }
        return;
    }

    applyGain (buffer, firstChannel, 0, numSamples, gain.getTargetValue());
    applyGain (buffer, firstChannel + 1, 0, numSamples, gain.getTargetValue());
}
} // namespace

Crossover::Crossover()
    : Processor (1, 3)
{
    // The order matters: filters 0 and 1 meet at the low crossover, 2 and 3 at the high one, and
    // both the cutoff updates and processBlock address them by these indices.
    const int types[4] = {IIRFilter::lowPass, IIRFilter::highPass, IIRFilter::lowPass, IIRFilter::highPass};
    for (size_t i = 0; i < filters.size(); ++i)
    {
        filters[i] = std::make_unique<IIRFilter> (IIRFilter::wideCutoffRange);
        auto& filter = *filters[i];

        auto* type = filter.getTypeParameter();
        setAndNotify (*type, type->convertTo0to1 ((float) types[i]));

        setPlainIfDiffers (filter.getQParameter(), bandQ);
    }

    const auto frequencyAttributes = makeAttributes ("Hz", textOneDecimal);

    lowCrossoverFreqParam = new juce::AudioParameterFloat (juce::ParameterID (lowCrossoverFreqId, 1), "Low Crossover Freq",
                                                           makeLogRange (20.0f, 20000.0f), 88.3f, frequencyAttributes);
    addParameter (lowCrossoverFreqParam);

    highCrossoverFreqParam = new juce::AudioParameterFloat (juce::ParameterID (highCrossoverFreqId, 1), "High Crossover Freq",
                                                            makeLogRange (20.0f, 20000.0f), 2500.0f, frequencyAttributes);
    addParameter (highCrossoverFreqParam);

    // The interval of 6 leaves ten settings: 6, 12, 18 and so on up to 60.
    slopeParam = new juce::AudioParameterFloat (juce::ParameterID (slopeId, 1), "Slope",
                                                juce::NormalisableRange<float> (6.0f, 60.0f, 6.0f, 1.0f), 24.0f,
                                                juce::AudioParameterFloatAttributes().withLabel ("dB/oct"));
    addParameter (slopeParam);

    lowEnableParam = new juce::AudioParameterBool (juce::ParameterID (lowEnableId, 1), "Low Enable", true);
    addParameter (lowEnableParam);

    highEnableParam = new juce::AudioParameterBool (juce::ParameterID (highEnableId, 1), "High Enable", true);
    addParameter (highEnableParam);

    soloBandParam = new juce::AudioParameterChoice (juce::ParameterID (soloBandId, 1), "Solo Band",
                                                    juce::StringArray{"None", "Low", "Mid", "High"}, 0);
    addParameter (soloBandParam);

    // Runs only once all the parameter pointers are set, because the callback finds its case by
    // comparing them. This first pass carries the defaults into the filters and gains; the -1 is a
    // dummy, as the callback ignores its value.
    for (auto* parameter : getParameters())
    {
        parameter->addListener (this);
        parameterValueChanged (parameter->getParameterIndex(), -1.0f);
    }
}

Crossover::~Crossover()
{
    // Listening ends before the filters go, since a callback would write to them.
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
    for (int i = 3; i >= 0; --i)
        filters[(size_t) i].reset();
}

void Crossover::setName (const juce::String& newName)
{
    Processor::setName (newName);
    // A crossover named "x" gives its filters the names "x.filters[0]" to "x.filters[3]".
    for (size_t i = 0; i < filters.size(); ++i)
        filters[i]->setName (newName + ".filters[" + juce::String ((int) i) + "]");
}

void Crossover::setRootProcessor (juce::AudioProcessor* root, bool recursive)
{
    Processor::setRootProcessor (root, recursive);
    if (recursive)
        for (auto& filter : filters)
            filter->setRootProcessor (root, true);
}

juce::String Crossover::getOutputName (int channel)
{
    // Only the first channel of each pair carries the band's name; the odd channels fall through
    // to the base class.
    switch (channel)
    {
        case 0:
            return "Low band";
        case 2:
            return "Mid band";
        case 4:
            return "High band";
        default:
            return Processor::getOutputName (channel);
    }
}

//==============================================================================
void Crossover::parameterValueChanged (int parameterIndex, float)
{
    // The value passed in is normalised, so each case reads the plain value from its parameter
    // instead.
    const juce::ScopedLock sl (mutex);

    auto* parameter = getParameters()[parameterIndex];
    if (parameter == lowCrossoverFreqParam)
        updateCutoffs (lowCrossoverFreqParam->get(), 0, 1);
    else if (parameter == highCrossoverFreqParam)
        updateCutoffs (highCrossoverFreqParam->get(), 2, 3);
    else if (parameter == slopeParam)
        updateSlopes();
    else if (parameter == lowEnableParam || parameter == highEnableParam || parameter == soloBandParam)
        updateBands();
}

void Crossover::updateCutoffs (float frequency, int firstFilter, int secondFilter)
{
    setPlainIfDiffers (filters[(size_t) firstFilter]->getCutoffParameter(), frequency);
    setPlainIfDiffers (filters[(size_t) secondFilter]->getCutoffParameter(), frequency);
}

void Crossover::updateSlopes()
{
    for (auto& filter : filters)
        setPlainIfDiffers (filter->getSlopeParameter(), slopeParam->get());
}

void Crossover::updateBands()
{
    const auto solo = soloBandParam->getIndex();
    const bool lowEnabled = lowEnableParam->get();
    const bool highEnabled = highEnableParam->get();

    // Solo does not override an enable: with Low soloed the targets are 1, 0, 0, but if Low is
    // also disabled they are 0, 0, 0 and all bands fall silent. Mid has no enable of its own.
    const float targets[3] = {
        (solo == soloNone || solo == soloLow) && lowEnabled ? 1.0f : 0.0f,
        (solo == soloNone || solo == soloMid) ? 1.0f : 0.0f,
        (solo == soloNone || solo == soloHigh) && highEnabled ? 1.0f : 0.0f,
    };

    for (size_t b = 0; b < bandGains.size(); ++b)
        bandGains[b].setTargetValue (targets[b]);

    // A disabled outer band hands its range to the mid band.
    switchIfDiffers (filters[1]->getBypassParameter(), !lowEnabled);
    // Both bypasses follow the enables alone, so soloing a band does not move its edges.
    switchIfDiffers (filters[2]->getBypassParameter(), !highEnabled);
}

//==============================================================================
void Crossover::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const juce::ScopedLock sl (mutex);
    // Zero, negative, infinite and NaN rates all fall back to 44100.
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    for (auto& filter : filters)
        filter->prepareToPlay (sampleRate, maximumBlockSize);
    reset();
}

void Crossover::reset()
{
    // The lock is re-entrant, so prepareToPlay can call this while holding it.
    const juce::ScopedLock sl (mutex);
    for (auto& filter : filters)
        filter->reset();
    for (auto& gain : bandGains)
        gain.reset ((int) std::floor (0.01 * sampleRate));
}

void Crossover::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock sl (mutex);

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    if (numChannels < 2)
        return;

    // The copies must come before filter 0 overwrites channels 0 and 1. A cleared buffer is
    // already silent in every pair, so it needs none.
    if (numSamples > 0 && !buffer.hasBeenCleared())
    {
        for (int band = 1; band < 3; ++band)
        {
            // With four channels, band 1 passes (3 < 4) and band 2 does not (5 < 4), leaving low
            // and mid only.
            if (2 * band + 1 < numChannels)
            {
                buffer.copyFrom (2 * band, 0, buffer, 0, 0, numSamples);
                buffer.copyFrom (2 * band + 1, 0, buffer, 1, 0, numSamples);
            }
        }
    }

    filters[0]->processChannels (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    if (numChannels >= 4)
    {
        // Both filters run in series on the same pair, which leaves the range between the two
        // crossovers.
        filters[1]->processChannels (buffer.getWritePointer (2), buffer.getWritePointer (3), numSamples);
        filters[2]->processChannels (buffer.getWritePointer (2), buffer.getWritePointer (3), numSamples);
    }
    if (numChannels >= 6)
        filters[3]->processChannels (buffer.getWritePointer (4), buffer.getWritePointer (5), numSamples);

    // Gains come after the filters, so a muted band's filters keep running and their state is
    // current when it returns. The ramp of a band without channels stands still.
    for (int band = 0; band < 3; ++band)
        if (2 * band + 1 < numChannels)
            applyBandGain (bandGains[(size_t) band], buffer, 2 * band, numSamples);
}
} // namespace zufx
