#pragma once

#include "dsp/Numeric.h"
#include "dsp/Processor.h"

namespace zufx
{
/** Base of the effects: a bypass parameter with a 10 ms linear dry/wet
    cross-fade, and no processing at all while settled in bypass. An effect
    implements only processActive and reset. */
class ProcessorWithBypass : public Processor,
                            public juce::AudioProcessorParameter::Listener
{
public:
    ProcessorWithBypass (int numInputBuses, int numOutputBuses);
    ~ProcessorWithBypass() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool processBlockTakesMutex() const noexcept override { return true; }
    using Processor::processBlock;

    void jumpToParameters() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** Called before the first active block after a settled bypass. */
    virtual void resetAfterBypass() { reset(); }

    /** The effect's own processing, in place, with the mutex held. */
    virtual void processActive (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;

    /** Called for every block while settled in bypass. */
    virtual void processBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

    juce::AudioParameterBool* getBypassParameter() const noexcept { return bypassParameter; }

    /** True while the output is entirely the unprocessed input. */
    bool isSettledInBypass() const noexcept;

protected:
    /** Lets an effect follow a bool parameter of its own instead of "paramBypass";
        call from the constructor, after creating and adding that parameter. */
    void setBypassParameter (juce::AudioParameterBool* parameter);

    juce::AudioParameterBool* bypassParameter = nullptr;

private:
    // What every block reads, together; the dry buffer only while fading.
    bool prepared = false;
    bool wasBypassed = false;
    LinearRamp<float> bypassRamp{0.0f};
    juce::AudioBuffer<float> dryBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorWithBypass)
};
} // namespace zufx
