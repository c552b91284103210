#pragma once

#include "Processor.h"

#include <atomic>

namespace zufx
{
/** Lets one control parameter drive parameters of other processors, each through
    its own range and curve. The ranges and curves are parameters of the mapper,
    addressed by ids built from the target's node name and parameter id, so a
    mode's background preset reshapes what a knob does. No audio work: audio
    passes the node unchanged. */
class ParamMapper : public Processor,
                    private juce::AudioProcessorParameter::Listener
{
public:
    enum TargetFlags
    {
        symmetricSkew = 1,   // the target skew bends both halves of min..max about the middle
        floorAndCeiling = 2, // adds "floor" and "ceil", which clamp the result
        skewBeforeRange = 4  // the skew shapes the travel from min to max even when min > max
    };

    enum BipolarFlags
    {
        bipolarGlobalSkew = 1 // the global skew acts symmetrically about the control's middle
    };

    /** One target as a graph builder hands it over. The processor must be named
        before the mapper is created: its name becomes part of the stored ids. */
    struct TargetParam
    {
        Processor* processor = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        int flags = 0;
    };

    /** The mapper's record of one target: the target and its range, clamp and curve
        parameters (owned by the mapper; floor and ceil only with floorAndCeiling). */
    struct MappedTarget
    {
        Processor* processor = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        int flags = 0;
        juce::AudioParameterFloat* min = nullptr;
        juce::AudioParameterFloat* max = nullptr;
        juce::AudioParameterFloat* floor = nullptr;
        juce::AudioParameterFloat* ceil = nullptr;
        juce::AudioParameterFloat* skew = nullptr;
    };

    static constexpr int maximumIdPrefixLength = 26;

    /** The control parameter is not owned and must outlive the mapper. Maps every
        target once when "enable" is on. */
    ParamMapper (juce::RangedAudioParameter* control, const juce::Array<TargetParam>& targets, int bipolar);

    /** The same from a braced list, which juce::Array's templated list constructor cannot take. */
    ParamMapper (juce::RangedAudioParameter* control, std::initializer_list<TargetParam> targets, int bipolar)
        : ParamMapper (control, juce::Array<TargetParam> (targets.begin(), (int) targets.size()), bipolar)
    {
    }
    ~ParamMapper() override;

    const juce::Array<MappedTarget>& getTargets() const noexcept { return targets; }

    /** The target's normalised value for a control value in the control's own units. */
    float mapValue (float controlValue, const MappedTarget& target) const noexcept;

    /** Maps this control value (in the control's own units) to every target, as a
        change of the control to it would, when "enable" is on; the control keeps
        its value. For a product that must move the targets before it can write
        the control. */
    void mapControlValue (float controlValue);

    /** Maps the control's value to every target, as a move of the control does,
        and again while the control moves meanwhile on another thread (a few rounds
        at most), so that the targets end on the value the control holds. For an
        owner that writes the control without telling its listeners. */
    void mapControl();

    /** Tells the control's listeners the value it holds, which an owner wrote
        without telling them and mapped with mapControl: this mapper maps nothing
        for it. Told again while the control moves meanwhile (a few rounds at
        most), so that the last value they hear is the control's. */
    void announceControl();

    /** True while the calling thread is inside announceControl and the control
        holds the value being told: for the control's other listeners, to tell
        that announcement from a move (a move inside it, on the same thread, is
        a move). */
    bool isAnnouncingControl() const noexcept;

    /** The control value (in its own units) that produces a target value given in the
        target's own units. The floor and ceiling are not inverted. */
    float controlValueForTarget (const MappedTarget& target, float targetValue) const noexcept;

    /** node name + "/" + parameter id + "/", brought down to 26 characters by cutting
        the end of the node name's base (before any "[" index). */
    static juce::String makeIdPrefix (const juce::String& processorName, const juce::String& parameterId);

    //==============================================================================
    void prepareToPlay (double, int) override { reset(); }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    bool processesAudio() const noexcept override { return false; }
    void reset() override {}

    /** A preset writing this mapper's ranges and curves maps the targets once,
        after its last write, instead of after each. "enable" comes first, so a
        run that switches it leaves the targets as mapping after each write would. */
    void beginParameterRun() override;
    void endParameterRun() override;

private:
    /** Hears the control apart from the mapper's own parameters. */
    struct ControlListener : juce::AudioProcessorParameter::Listener
    {
        explicit ControlListener (ParamMapper& m)
            : mapper (m)
        {
        }
        void parameterValueChanged (int, float) override { mapper.controlChanged(); }
        void parameterGestureChanged (int, bool) override {}
        ParamMapper& mapper;
    };

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void controlChanged();
    void requestMapping();

    void mapAllTargets();
    juce::AudioParameterFloat* addRangeParameter (const juce::String& id, const juce::String& name,
                                                  float defaultValue, juce::RangedAudioParameter* target);
    juce::AudioParameterFloat* addSkewParameter (const juce::String& id, const juce::String& name);

    juce::AudioParameterBool* enable = nullptr;
    juce::AudioParameterFloat* globalSkew = nullptr;
    juce::RangedAudioParameter* const control;
    juce::Array<MappedTarget> targets;
    const int bipolar;
    std::atomic<bool> inRun{false}, mappingDue{false};
    std::atomic<juce::Thread::ThreadID> controlAnnouncer{nullptr};
    std::atomic<float> announcedValue{0.0f};
    ControlListener controlListener{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamMapper)
};
} // namespace zufx
