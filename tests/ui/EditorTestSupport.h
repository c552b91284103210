#pragma once

#include "plugin/KeloAudioProcessor.h"
#include "ui/EQCurveSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelotest
{
/** A mouse event at a position in the component, as JUCE would deliver it. */
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                          juce::ModifierKeys modifiers = {}, int clicks = 1);

/** Sets a parameter's plain value and tells its listeners, as a host would. */
void setPlain (juce::RangedAudioParameter& parameter, float plainValue);

/** A product with the six EQ knobs (-1 to 1, default 0) of the tone section and a flat
    or tilted fake response, serving the EQ curve view as the suite and the tone
    deliverable do. */
class EQTestProduct : public KeloAudioProcessor,
                      public EQCurveSource
{
public:
    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override;
    void buildGraph() override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    juce::RangedAudioParameter* getFrequencyParameter (int handle) override { return frequency[(size_t) handle]; }
    juce::RangedAudioParameter* getGainParameter (int handle) override { return gain[(size_t) handle]; }
    juce::ChangeBroadcaster& getEQChangeBroadcaster() override { return eqChangeBroadcaster; }
    bool multiplyMagnitudeResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes) override;

    std::array<juce::AudioParameterFloat*, 3> frequency{};
    std::array<juce::AudioParameterFloat*, 3> gain{};
    juce::ChangeBroadcaster eqChangeBroadcaster;

    bool hasCurve = true;
    double responseMagnitude = 1.0; // the same at every frequency
};
} // namespace kelotest
