#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** What the EQ curve view needs of a processor: the three handle pairs' knob
    parameters, a broadcaster that announces every change of the curve, and the
    combined magnitude response of the filters it shows. The suite and the tone
    deliverable each serve it; which filters count (and whether a bypassed pre
    filter still shows) is theirs to decide. */
class EQCurveSource
{
public:
    static constexpr int numHandles = 3;

    virtual ~EQCurveSource() = default;

    /** The frequency knob (-1 to 1) of handle 0 (low), 1 (mid) or 2 (high). */
    virtual juce::RangedAudioParameter* getFrequencyParameter (int handle) = 0;

    /** The gain knob (-1 to 1, ±12 dB on the view's axis) of the handle. */
    virtual juce::RangedAudioParameter* getGainParameter (int handle) = 0;

    /** Sends a change message whenever the curve may look different. */
    virtual juce::ChangeBroadcaster& getEQChangeBroadcaster() = 0;

    /** Multiplies the linear magnitude of every shown filter at each frequency into
        magnitudes (which starts at 1.0). False when there is nothing to show yet
        (the graph is not built); the view then draws no curve. Message thread. */
    virtual bool multiplyMagnitudeResponse (const juce::Array<double>& frequencies,
                                            juce::Array<double>& magnitudes) = 0;
};
