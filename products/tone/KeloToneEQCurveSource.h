#pragma once

#include "ui/EQCurveSource.h"

class KeloToneAudioProcessor;

/** What Kelo Tone's EQ curve view reads of its processor: the three band knob pairs,
    the processor's curve broadcaster and the response of the two head filters and the
    six equaliser bands. A bypassed filter (a head filter at the end of its travel)
    shows as flat, as it sounds. */
class KeloToneEQCurveSource : public EQCurveSource
{
public:
    explicit KeloToneEQCurveSource (KeloToneAudioProcessor& processor);

    juce::RangedAudioParameter* getFrequencyParameter (int handle) override;
    juce::RangedAudioParameter* getGainParameter (int handle) override;
    juce::ChangeBroadcaster& getEQChangeBroadcaster() override;
    bool multiplyMagnitudeResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes) override;

private:
    KeloToneAudioProcessor& processor;
};
