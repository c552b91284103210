/*
 * Builds both gain parameters with the same linear-gain builder and text function, so they differ
 * only in id and name; the caller owns the result.
 */
#include "products/modules/GainParameters.h"

#include "dsp/ParameterBuilders.h"

std::unique_ptr<juce::AudioParameterFloat> GainParameters::makeInputGain()
{
    return zufx::makeLinearGainParameter ({inputGainId, 1}, "Input Gain", zufx::gainToShortText);
}

std::unique_ptr<juce::AudioParameterFloat> GainParameters::makeOutputGain()
{
    return zufx::makeLinearGainParameter ({outputGainId, 1}, "Output Gain", zufx::gainToShortText);
}
