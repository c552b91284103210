/*
 * Declares a stereo matrix processor that listens to its own parameters. The parameters hold what
 * the user set, the ramps hold what is applied to the audio, and the private helpers translate
 * between an entry's number and the input, output and parameters it depends on.
 */
#pragma once

#include "dsp/Numeric.h"
#include "dsp/Processor.h"

#include <array>

namespace zufx
{
/** A 2 × 2 gain matrix with polarity inversion on each input and output; the
    pitch widener's two paths. Every entry glides over 10 ms, so switching an
    inversion passes the entry through zero. */
class StereoGain : public Processor,
                   public juce::AudioProcessorParameter::Listener
{
public:
    static constexpr const char* invertInput0Id = "invertInput0";
    static constexpr const char* invertInput1Id = "invertInput1";
    static constexpr const char* gain0Id = "gain0";
    // In the two crossing IDs the input comes first: gain0x1 feeds the left input to the right
    // output.
    static constexpr const char* gain0x1Id = "gain0x1";
    static constexpr const char* gain1x0Id = "gain1x0";
    static constexpr const char* gain1Id = "gain1";
    static constexpr const char* invertOutput0Id = "invertOutput0";
    static constexpr const char* invertOutput1Id = "invertOutput1";

    /** Matrix entries, in the order of their ramps. */
    enum Entry
    {
        // The order is input * 2 + output, which inputOf and outputOf undo; another order would
        // pair gains with the wrong inversions.
        leftToLeft = 0,
        leftToRight,
        rightToLeft,
        rightToRight,
        numEntries
    };

    StereoGain();
    ~StereoGain() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // True because processBlock locks the mutex itself.
    bool processBlockTakesMutex() const noexcept override { return true; }
    using Processor::processBlock;
    void reset() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    // The listener interface demands this method, but gestures do not change a value.
    void parameterGestureChanged (int, bool) override {}

    juce::AudioParameterFloat* getGainParameter (Entry entry) const noexcept { return gains[(size_t) entry]; }
    juce::AudioParameterBool* getInvertInputParameter (int channel) const noexcept { return invertInputs[(size_t) channel]; }
    juce::AudioParameterBool* getInvertOutputParameter (int channel) const noexcept { return invertOutputs[(size_t) channel]; }

private:
    // Entry 2, rightToLeft, gives 2 / 2 = 1, the right input, and 2 % 2 = 0, the left output.
    static constexpr int inputOf (int entry) noexcept { return entry / 2; }
    static constexpr int outputOf (int entry) noexcept { return entry % 2; }

    bool entryUsesParameter (int entry, int parameterIndex) const noexcept;
    float targetOf (int entry) const noexcept;

    // Borrowed pointers: the processor base owns the parameters once they are added.
    std::array<juce::AudioParameterBool*, 2> invertInputs{};
    std::array<juce::AudioParameterFloat*, numEntries> gains{};
    std::array<juce::AudioParameterBool*, 2> invertOutputs{};
    // Indexed by Entry; the values already carry the polarity sign.
    std::array<LinearRamp<float>, numEntries> ramps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoGain)
};
} // namespace zufx
