#pragma once

#include "convolution/ImpulseResponseLibrary.h"
#include "convolution/WindowSpectra.h"
#include "dsp/MessageThreadFlags.h"
#include "dsp/Processor.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zuconv
{
class ConvolutionEngine;
class ImpulseResponse;
} // namespace zuconv

namespace zufx
{
/** The Space module's reverb: convolves its stereo input with one of the
    embedded impulse responses and outputs the wet signal only. Every response
    exists in seven decay variants, each running in its own engine; the output
    mixes the one or two engines whose enabled variants match or bracket the
    requested decay factor. An engine that was left without weight is first fed
    the input it missed, so its tail is there when its weight rises; one with
    weight that is not heard is kept fed meanwhile, so that it plays at once.

    The decoded and prepared responses come from ImpulseResponseLibrary and are
    shared with every other instance at the same block size and sample rate. */
class Convolution2 : public Processor,
                     private juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int numLevels = 7;
    /** The engines' block, whatever the host's: host blocks longer than it are taken in pieces of it,
        shorter ones through the engines' head as they come. */
    static constexpr int engineBlockSize = 512;

    // Parameter ids: stored data, addressed by background presets.
    static constexpr const char* impulseResponseId = "impulseResponse";
    static constexpr const char* decayTimeId = "decayTime";
    static constexpr const char* decayTimeCalculatedId = "decayTimeCalculated";
    static constexpr const char* decayTimeDisplayId = "decayTimeDisplay";
    static juce::String levelEnableId (int index) { return "irLevelEnable[" + juce::String (index) + "]"; }

    /** One decay variant of a response. */
    struct IRLevel
    {
        IRLevel (double factor, double rate)
            : decayFactor (factor)
            , envelopeRate (rate)
        {
        }

        double decayFactor;  // this variant's decay time over the recording's
        double envelopeRate; // per second; negative shortens the decay
        /** The variant's samples (unprepared, shared between instances); null before loading
            (ensureLoaded leaves it null for a variant nobody had prepared yet). */
        const zuconv::ImpulseResponse* response = nullptr;
    };

    /** One impulse response with its seven decay variants, ascending by factor. */
    class IRInfo
    {
    public:
        /** factorRatePairs holds (factor, rate) pairs in turn; the plain recording
            (1.0, 0.0) is added and the levels are sorted by factor. */
        IRInfo (const juce::String& resourceName, const juce::String& fileName, double baseDecayTime,
                const std::vector<double>& factorRatePairs);

        /** Fetches, decodes and shapes the variants; false when the resource is
            missing or cannot be decoded. */
        bool load (ImpulseResponseLibrary::ResourceLookup lookup);

        /** Reads the recording's header only, for its length and rate, and
            keeps the lookup for ensureLoaded; false when the resource is
            missing or its header unreadable. */
        bool probe (ImpulseResponseLibrary::ResourceLookup lookup);

        /** The variants, decoded on first use (a row nobody chooses costs no
            memory); null when decoding fails. Never the audio thread. */
        std::shared_ptr<const ImpulseResponseLibrary::Variants> ensureLoaded() const;

        const juce::String resourceName;
        const juce::String fileName;
        const double baseDecayTime;
        juce::OwnedArray<IRLevel> levels;

        /** The recording's length and rate, known once probed or loaded. */
        int numFrames = 0;
        double fileSampleRate = 0.0;

        /** The decoded variants, shared between instances; null until loaded. */
        mutable std::shared_ptr<const ImpulseResponseLibrary::Variants> variants;

    private:
        bool setVariants (std::shared_ptr<const ImpulseResponseLibrary::Variants> decoded) const;

        ImpulseResponseLibrary::ResourceLookup lookup = nullptr;
        mutable std::mutex loadLock;

    public:
        JUCE_DECLARE_NON_COPYABLE (IRInfo)
    };

    static std::unique_ptr<IRInfo> makeIRInfo (const juce::String& resourceName, const juce::String& fileName,
                                               double baseDecayTime, const std::vector<double>& factorRatePairs);

    /** Names must be resource names of ImpulseResponseTable; a name that is not,
        or whose resource is missing or undecodable, yields no row and no choice.
        The recordings are read through resourceLookup, the lookup of the
        resource table the deliverable links. */
    Convolution2 (const juce::StringArray& impulseResponseNames, ImpulseResponseLibrary::ResourceLookup resourceLookup);
    ~Convolution2() override;

    /** Takes the settings and prepares the engines; the chosen response's
        variants are prepared for them at the next reset (a graph resets its
        nodes once it is prepared), so that the settings a node is added with
        cost nothing. Until then the reverb is silent. The reset makes only
        the variants the decay plays; the others are made when a change of the
        decay or the enabled levels first needs them, before the reverb's lock. */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override;
    /** The engines' resets without waiting for their workers, then the history
        cleared a piece a block. */
    bool prepareReset() override;
    /** The new responses a change leaves to the message thread are owed to the root's hand-over. */
    void setRootProcessor (juce::AudioProcessor* root, bool recursive) override;

    /** Gives the engines the variants of the chosen response (message thread or
        preparing thread). Variants made ready by prepareImpulseResponse are only
        handed over; others are prepared here, under the locks the caller holds.
        Between beginResponseChange and endResponseChange only the engines with
        a weight get theirs at once. */
    void loadImpulseResponse();

    /** Prepares the variants of the response at this choice index for the
        current block size and sample rate, holding no lock that processing
        takes, and keeps them for the next loadImpulseResponse that chooses it.
        Never the audio thread. */
    void prepareImpulseResponse (int choiceIndex);

    /** For a thread about to change "impulseResponse", the decay or the
        enabled levels while it holds a lock that processing takes: prepares
        the response at this choice index now (none for -1), before that lock.
        The engines that play now and those of levelsThatMayPlay (a bit per
        level) get ready for it too, so that under that lock a change only
        swaps: until endResponseChange, loads restart only the engines with a
        weight, and new weights are taken at once only if every engine they
        need is ready; otherwise the engines play on as they were until the
        end. Message thread. */
    void beginResponseChange (int choiceIndex, unsigned int levelsThatMayPlay = 0);

    /** After the caller has let go of its locks: readies the engines the
        change left waiting, swaps them in with their weights under the
        reverb's lock, then gives the idle engines their variants, lets them
        give back their memory and frees the variants they gave up. */
    void endResponseChange();

    /** Frees the variants that loads have taken from the engines. A load keeps
        them, so that whoever holds the processing lock does not pay for it, and
        posts this call. Never the audio thread. */
    void releaseReplacedResponses();

    /** Called with the row whenever variants are prepared for the engines (tests
        watch on which thread and under which locks). Set before use. */
    std::function<void (const IRInfo&)> onResponsesPrepared;

    /** The gain that scales the reverb's output further on (a Gain node's
        parameter, or null for none). Once it has been 0 for a while (longer
        than any glide to 0), the engines compute no output and the output is
        silence; they are still fed the input, so when the gain rises they
        play at once, in the same block, as if they had been heard throughout.
        Set before processing. */
    void followOutputGain (const juce::AudioParameterFloat* gain) noexcept { outputGain = gain; }
    /** How long the followed gain must have been 0 before the engines rest. */
    static constexpr double outputGainHoldSeconds = 0.05;

    /** Recomputes the engines' weights from the decay time and the enabled
        levels (during a change, see beginResponseChange, perhaps only at its end). */
    void updateLevels();

    //==============================================================================
    float getLevelGain (int index) const noexcept;
    const IRInfo* getCurrentIR() const noexcept { return currentIR.load(); }
    const juce::OwnedArray<IRInfo>& getIRInfos() const noexcept { return irInfos; }
    zuconv::ConvolutionEngine& getEngine (int index) const noexcept { return *engines[(size_t) index]; }
    /** The prepared variant engine index plays; null before preparation. */
    const zuconv::ImpulseResponse* getEngineResponse (int index) const noexcept;
    /** The most input samples the engines were fed from the history in one
        block since the last call (for tests and benchmarks). */
    std::int64_t takeLargestCatchUp() noexcept { return largestCatchUp.exchange (0); }
    /** Length of the input history ring (0 before the first reset). */
    int getHistoryLength() const noexcept { return inputHistory.getNumSamples(); }

    juce::AudioParameterChoice& getImpulseResponseParameter() const noexcept { return *impulseResponse; }
    juce::AudioParameterFloat& getDecayTimeParameter() const noexcept { return *decayTime; }
    juce::AudioParameterFloat& getDecayTimeCalculatedParameter() const noexcept { return *decayTimeCalculated; }
    juce::AudioParameterBool& getLevelEnableParameter (int index) const noexcept { return *irLevelEnable[(size_t) index]; }

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    bool reactsTo (int parameterIndex) const noexcept;
    void actOnParameter (int parameterIndex);
    void runMessageThreadWork (std::uint32_t work);

    void createParameters (const IRInfo& levelSource);
    using ResponseSet = std::array<std::shared_ptr<ImpulseResponseLibrary::Prepared>, numLevels>;

    IRInfo* chooseRow() const noexcept;
    unsigned int enabledLevelsOfParameters() const noexcept;
    using Weights = std::array<double, numLevels>;
    Weights weightsOf (const IRInfo& row) const;
    const std::shared_ptr<ImpulseResponseLibrary::Prepared>& targetResponse (size_t engineIndex) const noexcept;
    bool engineReady (size_t engineIndex) const noexcept;
    void readyEngine (size_t engineIndex, const std::shared_ptr<ImpulseResponseLibrary::Prepared>& response);
    void applyWeights (const Weights& weights);
    void settleChange (bool callerHoldsNoLock);
    void releaseIdleEnginesOffTheLock();
    void releaseIdleEnginesUnderStagingLock();
    void retireStaged();
    ResponseSet prepareResponsesOf (const IRInfo& row, int forBlockSize, double forSampleRate,
                                    const Weights* playedOnly = nullptr);
    void giveEnginesTheResponsesOf (const IRInfo& row, const Weights* playedOnly = nullptr);
    void prepareMissingResponses();
    void installResponse (size_t engineIndex, bool heard);
    void installPendingResponses();
    void readyEnginesFor (const IRInfo& row, unsigned int levelsThatMayPlay);
    void armEngine (size_t engineIndex);
    void startEngine (size_t engineIndex, bool fresh);
    void releaseIdleEngines();
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, bool inputClear) noexcept;
    /** Feeds an engine the input it missed, which ends where this block starts
        in the history; spread, no more than a few blocks' worth in one block.
        Returns how many samples it fed. */
    std::int64_t catchUp (int engineIndex, int blockStart, int numSamples, bool spread) noexcept;
    /** An unheard engine catching up takes this many blocks' worth in each block. */
    static constexpr int spreadFactor = 16;

    juce::AudioParameterChoice* impulseResponse = nullptr;
    juce::AudioParameterFloat* decayTime = nullptr;
    juce::AudioParameterFloat* decayTimeCalculated = nullptr;
    juce::AudioParameterFloat* decayTimeDisplay = nullptr;
    std::array<juce::AudioParameterBool*, numLevels> irLevelEnable{};

    // Written under both mutex and stagingLock, so either lock reads them.
    double sampleRate = 44100.0;
    int blockSize = engineBlockSize;
    bool enginesPrepared = false;     // and reset since: the engines get responses
    bool responsesAwaitReset = false; // prepared, the responses not made yet (under mutex)
    const bool shareResponses;        // prepared variants go through the library's shared store

    juce::OwnedArray<IRInfo> irInfos;
    std::atomic<IRInfo*> currentIR{nullptr};
    // The input windows' transforms, which the engines on the history share
    // (the variants of a response have the same partitioning). Before the engines: it outlives them.
    zuconv::WindowSpectra windowSpectra;
    std::array<std::unique_ptr<zuconv::ConvolutionEngine>, numLevels> engines;
    // The prepared variants the engines hold; shared with other instances.
    ResponseSet engineResponses;

    // Variants prepared ahead for one row and the settings they were made for,
    // and those taken from the engines, waiting to be freed off the locks.
    // Processing never takes stagingLock.
    struct Staged
    {
        const IRInfo* row = nullptr;
        int blockSize = 0;
        double sampleRate = 0.0;
        ResponseSet responses;
    };
    std::mutex stagingLock;
    Staged staged;
    std::vector<std::shared_ptr<ImpulseResponseLibrary::Prepared>> replaced;
    bool releasePosted = false;

    // Variants loaded for engines that have not restarted with them yet (under mutex).
    ResponseSet pendingResponses;
    std::array<bool, numLevels> enginePending{};
    // Engines holding their response, input ring and pools (under mutex); those
    // without weight hold none. A newly armed one is fed the whole history first.
    std::array<bool, numLevels> engineArmed{};
    std::array<std::atomic<bool>, numLevels> engineFresh{};
    std::atomic<int> responseChangeDepth{0};
    // Per engine a spare, made on the first change that needs it: made ready
    // off every lock with the response the engine is to start with, it takes
    // the engine's place in a swap. The slots are written under mutex and
    // stagingLock, so either lock reads them.
    std::array<std::unique_ptr<zuconv::ConvolutionEngine>, numLevels> spareEngines;
    // The variant each spare was made ready with. Written under stagingLock, but
    // read under the reverb's lock alone (engineReady) and first under none
    // (readyEngine): atomic.
    std::array<std::atomic<const ImpulseResponseLibrary::Prepared*>, numLevels> engineReadiedFor{};
    // Held (a flag, never waited for on the audio thread) while a spare is made ready.
    std::array<std::atomic<bool>, numLevels> spareBusy{};
    // Idle engines and spares to give back their memory off the reverb's lock (under stagingLock).
    std::array<bool, numLevels> engineToRelease{}, spareToRelease{};
    std::array<std::atomic<float>, numLevels> levelGains{};
    std::array<std::int64_t, numLevels> enginePositions{};
    // Where an unheard engine catching up over several blocks first plays (0: none).
    std::array<std::int64_t, numLevels> catchUpEnds{};
    std::atomic<std::int64_t> largestCatchUp{0};
    std::int64_t totalSamples = 0;

    const juce::AudioParameterFloat* outputGain = nullptr;
    int outputGainHold = 0;           // samples
    std::int64_t silentOutputFor = 0; // samples the followed gain has been 0 (capped)

    juce::AudioBuffer<float> inputHistory;
    int historyWritePosition = 0;
    // Every sample the history ever took, on from each reset's jump past the
    // ring: where windowSpectra's windows end, never the same for other input.
    std::int64_t historyTimeline = 0;
    // Written since last cleared; prepareReset clears it up to historyClearedTo.
    bool historyDirty = true;
    int historyClearedTo = 0;
    // Per-block copies, sized in prepareToPlay so that processing allocates nothing.
    juce::AudioBuffer<float> dryCopy, engineCopy;

    std::atomic<unsigned int> levelEnableMask{0xffff};

    // A change from another thread (the audio thread among them) only raises
    // one of these; the message thread then acts on that parameter.
    enum MessageThreadWork : std::uint32_t
    {
        responseChanged = 1,
        decayChanged = 2,
        levelEnableChanged = 4
    };
    // Last among the members, so that it goes first: no work on a half-destroyed reverb.
    MessageThreadFlags messageThreadWork{[this] (std::uint32_t work)
                                         { runMessageThreadWork (work); },
                                         true};

    JUCE_DECLARE_WEAK_REFERENCEABLE (Convolution2)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Convolution2)
};
} // namespace zufx
