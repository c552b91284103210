#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace zufx
{
/** Base of every signal processor: an AudioProcessor with a fixed number of
    stereo buses that can be reached as a tree (name, module tag, children,
    preset loading) and that serialises its own work on its own mutex. */
class Processor : public juce::AudioProcessor
{
public:
    static constexpr std::uint32_t unassignedNodeId = 0xdeadbeef;
    static constexpr int firstParameterControlInput = 256;

    /** Observer of a processor; callbacks run on the thread that made the change
        (the audio thread among them: a preset applied there tells presetLoaded). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void parameterActiveChanged (juce::AudioProcessorParameter*) {}
        virtual void controlSourceChanged (juce::AudioProcessorParameter*) {}
        virtual void presetLoaded() {}
    };

    /** Decides per parameter whether a preset being applied may set it. */
    class PresetLoadContext
    {
    public:
        virtual ~PresetLoadContext() = default;
        virtual bool shouldLoadParameter (juce::AudioProcessorParameter*) = 0;
        virtual std::unique_ptr<PresetLoadContext> createNestedContext() = 0;
    };

    /** One write of a preset being applied: a normalised value for a parameter,
        or, without a parameter, the end of the processor's load (its listeners
        hear presetLoaded). */
    struct PresetWrite
    {
        Processor* processor = nullptr;
        juce::AudioProcessorParameter* parameter = nullptr;
        float value = 0.0f;
    };
    using PresetWrites = std::vector<PresetWrite>;

    Processor (int numInputBuses, int numOutputBuses);
    ~Processor() override;

    //==============================================================================
    const juce::String getName() const override { return name; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override = 0;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override = 0;
    using juce::AudioProcessor::processBlock;
    /** Bypassed by its graph node, a processor clears the outputs past its main
        input bus, as JUCE's default does; final, so that a graph's plan can do
        the same without reaching the processor. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) final
    {
        juce::AudioProcessor::processBlockBypassed (buffer, midi);
    }
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override = 0;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    //==============================================================================
    /** A diagnostic view of the processor, made by the factory the user-interface layer installs. */
    virtual std::unique_ptr<juce::Component> createView();
    virtual void setName (const juce::String& newName) { name = newName; }
    virtual void setTag (const juce::String& newTag);
    /** Resolves the element (resolvePreset) and makes its writes at once. */
    void loadPreset (const juce::XmlElement& element, PresetLoadContext& context);
    virtual juce::Array<Processor*> getChildren() { return {}; }
    /** False for a node that leaves audio as it is: a graph skips it when nothing reads its output. */
    virtual bool processesAudio() const noexcept { return true; }

    /** What a block of a processor settled in a state where it does no work
        would do: the graph around it reads this instead of calling processBlock,
        which would touch the whole processor to do nothing. */
    enum class Settled
    {
        no,     // process the block
        passes, // the block leaves the input as it is
        silent  // the block clears the output channels and leaves the others
    };
    /** Null for a processor that never settles so; the processor writes it under its mutex. */
    virtual const std::atomic<Settled>* getSettledState() const noexcept { return nullptr; }
    /** Called once a block on the audio thread while the graph holding the node
        leaves it unprocessed (settled in bypass or mute), until it returns true:
        a node whose reset() is costly (it waits for workers, clears a long
        history) does that part here, a step at a time, so that the reset as the
        graph wakes stays light. True once nothing is left. */
    virtual bool prepareReset() { return true; }
    /** The reset a node gets as the graph holding it wakes from a bypass or
        mute: a graph that is itself muted or bypassed leaves its nodes to the
        reset it gives them as it wakes in turn. */
    virtual void resetAsGraphWakes() { reset(); }
    /** Called as the graph holding the node is prepared, after its reset: a fade
        or glide still under way (a bypass switched before the prepare) jumps to
        where its parameter says, so that the first block plays the settings. */
    virtual void jumpToParameters() {}
    /** True when processBlock takes the mutex itself before it touches any state,
        so that a graph need not take it around the call as well. */
    virtual bool processBlockTakesMutex() const noexcept { return false; }
    virtual void setPositionInfo (const juce::AudioPlayHead::PositionInfo& position);
    /** True for a processor whose own setPositionInfo uses the position (one
        overriding it says so here): the blocks hand it only to those, and the
        others pass it on to their children. */
    virtual bool takesPositionInfo() const noexcept { return false; }
    virtual void setRootProcessor (juce::AudioProcessor* root, bool recursive);
    virtual int getNumControlInputs() { return 0; }
    virtual int getNumControlOutputs() { return 0; }
    virtual bool parametersAreControlInputs() { return false; }
    virtual int getNumParameterInputs() { return getParameters().size(); }
    virtual bool isValidControlInput (int index);
    virtual bool isValidControlOutput (int index);
    virtual void setControlInputSource (int index, std::int64_t sourceId);
    virtual void setControlOutputId (int index, std::int64_t id);
    virtual std::int64_t getControlInputSource (int index);
    virtual std::int64_t getControlOutputId (int index);
    virtual juce::String getControlInputName (int index);
    virtual juce::String getControlOutputName (int index);
    virtual juce::String getInputName (int channel);
    virtual juce::String getOutputName (int channel);

    //==============================================================================
    void setParameterActive (int parameterIndex, bool active);
    bool isParameterActive (int parameterIndex) const;

    const juce::String& getTag() const noexcept { return tag; }
    juce::AudioProcessor* getRootProcessor() const noexcept { return rootProcessor; }

    std::uint32_t getNodeId() const noexcept { return nodeId; }
    void setNodeId (std::uint32_t id) noexcept { nodeId = id; }
    int getNumInputBuses() const noexcept { return numInputBuses; }
    int getNumOutputBuses() const noexcept { return numOutputBuses; }

    /** The processor's own recursive, priority-inheriting mutex. */
    const juce::CriticalSection& getMutex() const noexcept { return mutex; }

    /** Appends to writes, in the order loading makes them, what loading the element
        would write: the values of this processor's parameters the element lists and
        the context lets through, read from their texts, then its children's by
        "childIndex", then the end of its load. Writes nothing. */
    void resolvePreset (const juce::XmlElement& element, PresetLoadContext& context, PresetWrites& writes);

    /** Makes resolved writes: each value, then the parameter's listeners, no
        texts and no allocation here (any thread, the audio thread included). */
    static void applyPresetWrites (const PresetWrites& writes);

    /** Around a run of preset writes to this processor's own parameters, with
        nothing else written between them: a processor that answers each of its
        parameters with the same work may do it once, when the run ends. */
    virtual void beginParameterRun() {}
    virtual void endParameterRun() {}

    /** At most maxListeners at once. A listener is removed before it goes,
        and not while a change it may hear is under way on another thread. */
    void addListener (Listener* l);
    void removeListener (Listener* l);
    static constexpr int maxListeners = 8;
    /** Parameters past this index are always active. */
    static constexpr int maxParametersWithActivity = 128;

    /** The parameter with this id, or nullptr. Meant for set-up and tests, not the audio thread. */
    juce::RangedAudioParameter* findParameter (const juce::String& parameterId) const;

protected:
    std::uint32_t nodeId = unassignedNodeId;
    juce::AudioProcessor* rootProcessor = nullptr;
    // JUCE's callback lock, which the graph around a node holds while the node
    // processes: the node's own lock on the audio thread is then a re-entry,
    // with no atomic operation, rather than a second priority-inheriting lock.
    // Nothing else in JUCE that runs takes it.
    const juce::CriticalSection& mutex = getCallbackLock();
    juce::String name{"ZUFX processor"};
    juce::String tag;
    const int numInputBuses;
    const int numOutputBuses;

    /** Calls every listener (any thread: no lock, no allocation). */
    template <typename Callback>
    void callListeners (Callback&& callback)
    {
        for (auto& slot : listeners)
            if (auto* l = slot.load (std::memory_order_acquire))
                callback (*l);
    }

private:
    static BusesProperties makeBuses (int numInputs, int numOutputs);

    // The message thread adds and removes listeners and marks parameters while
    // the audio thread may walk them (a preset applied there, a mode's parameter
    // moved by automation): fixed slots and bits, so neither side locks or allocates.
    std::array<std::atomic<Listener*>, maxListeners> listeners{};
    std::array<std::atomic<std::uint64_t>, maxParametersWithActivity / 64> inactiveParameters{};
    std::map<int, std::int64_t> controlInputSources;
    std::map<int, std::int64_t> controlOutputIds;
    std::map<std::int64_t, juce::Array<juce::AudioProcessorParameter*>> parametersBySource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};
} // namespace zufx
