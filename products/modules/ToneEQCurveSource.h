#pragma once

#include "ui/EQCurveSource.h"

#include <array>

class ToneHeadFilters;
class ToneModule;

namespace zufx
{
class IIRFilter;
} // namespace zufx

/** What the EQ curve view reads of the Tone module, in the suite and in Kelo
    Tone alike: the three band knob pairs, the product's curve broadcaster, and
    the response of the head filters before the module and of the six
    equaliser bands. A band counts while its "display" is on and its "bypass"
    off; a head filter counts while its "display" is on, in the suite even
    while bypassed (the curve shows the filter the knob sets, in either
    routing), in Kelo Tone only while it plays. The filters after the modules
    never count. */
class ToneEQCurveSource : public EQCurveSource
{
public:
    struct Parts
    {
        std::array<juce::RangedAudioParameter*, numHandles> frequencyKnobs{};
        std::array<juce::RangedAudioParameter*, numHandles> gainKnobs{};
        juce::ChangeBroadcaster* broadcaster = nullptr;
        const ToneModule* tone = nullptr;
        const ToneHeadFilters* headFilters = nullptr;
        /** Whether a bypassed head filter still shows (the suite). */
        bool showBypassedHeadFilters = false;
    };

    explicit ToneEQCurveSource (const Parts& parts);

    juce::RangedAudioParameter* getFrequencyParameter (int handle) override;
    juce::RangedAudioParameter* getGainParameter (int handle) override;
    juce::ChangeBroadcaster& getEQChangeBroadcaster() override;
    bool multiplyMagnitudeResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes) override;

    /** Multiplies filter's response into magnitudes while its display is on and,
        unless evenWhileBypassed, while it plays; a null filter counts as flat. */
    static void multiplyShownResponse (const zufx::IIRFilter* filter, bool evenWhileBypassed,
                                       const juce::Array<double>& frequencies, juce::Array<double>& magnitudes);

private:
    Parts parts;
};
