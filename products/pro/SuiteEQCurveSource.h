#pragma once

#include "ui/EQCurveSource.h"

class KeloProAudioProcessor;

/** The suite's side of the EQ curve view: the three band knobs, the processor's EQ
    change broadcaster, and the response of the six equaliser bands with the high-pass
    and low-pass filters that run in the current routing. */
class SuiteEQCurveSource : public EQCurveSource
{
public:
    explicit SuiteEQCurveSource (KeloProAudioProcessor& processor);

    juce::RangedAudioParameter* getFrequencyParameter (int handle) override;
    juce::RangedAudioParameter* getGainParameter (int handle) override;
    juce::ChangeBroadcaster& getEQChangeBroadcaster() override;
    bool multiplyMagnitudeResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes) override;

private:
    KeloProAudioProcessor& processor;
};
