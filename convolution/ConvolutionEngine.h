#pragma once

#include "convolution/ConvolutionJob.h"
#include "convolution/ImpulseResponse.h"
#include "convolution/JobPool.h"
#include "convolution/JobQueue.h"
#include "convolution/OutputBlock.h"
#include "convolution/OutputBlockPool.h"
#include "convolution/WindowSpectra.h"
#include "fft/AlignedBuffer.h"
#include "fft/FFTEngine_pffft_Setups.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace zuconv
{
/** Real-time stereo convolution without added latency. The head partition of
    the response (as long as the engine's block) is convolved on the audio
    thread by overlap-save; every later partition is convolved ahead of time
    by jobs: once a partition's worth of input is in the input ring, one job
    multiplies its spectrum with every block of one block set and accumulates
    the products into output blocks, one per stretch of output time, each
    transformed back when its last contribution has arrived. Items due within
    about 20 ms run on the audio thread, paced over the blocks before each is
    played (a transform of one channel at a time), so that the block that
    completes a long partition does not pay for all of it; the workers of the
    process's shared WorkerPool do the rest in deadline order, and the audio
    thread waits for a block a worker has not finished. Jobs of partitions as short as the
    head wake no worker: their items are a few small multiplications each,
    which the audio thread does as they fall due for less than waking a
    thread costs.

    The long partitions' output blocks would hold their spectra for most of
    a second each; instead, once the input an output block of such a set
    needs is in, one job computes the block in one go from the input ring
    and keeps only the half that is played (see computesJustInTime), in two
    chunks: the first goes back once played, for the set's next block.

    An owner that keeps the input anyway (the reverb's history, which its
    engines catch up from) can lend it to the engine instead of the ring.

    The engine does not own its impulse responses. */
class ConvolutionEngine
{
    using Job = ConvolutionJob;

public:
    /** Pools are kept per partition order, up to the largest transform's order. */
    static constexpr int maxOrder = FFTEngine_pffft_Setups::maxOrder;

    struct ImpulseResponseEntry
    {
        ImpulseResponse* ir = nullptr;
        float gain = 1.0f;
    };

    //==============================================================================
    //==============================================================================
    /** Joins the process's worker pool. The host type decides whether the
        head follows changes of the host's block size (Logic and GarageBand only). */
    explicit ConvolutionEngine (juce::PluginHostType::HostType host = juce::PluginHostType().type);
    ~ConvolutionEngine();

    /** Prepares the responses for this block size (blocks above 32768 samples
        are processed in pieces of 32768) and rate, and restarts the schedule. */
    void prepare (int blockSize, double sampleRate);

    /** Replaces the entries by this one response (nullptr: none); prepares it
        at once when the engine is prepared. */
    void setImpulseResponse (ImpulseResponse* ir, float gain);

    /** Makes ready, without holding the lock the audio thread takes, what
        setImpulseResponse (ir) will need: the response prepared, room in the
        pools and a silent input ring of its length, kept for that call. For a
        caller that will set the response while it holds a lock of its own.
        Message thread. */
    void prepareFor (ImpulseResponse* ir);

    /** Frees what prepareFor kept and no setImpulseResponse took. Message thread. */
    void discardPrepared();

    /** Drops the response as setImpulseResponse (nullptr) does, and frees what
        was kept for it: the input ring and the pooled jobs and output blocks.
        An engine that is not heard need hold none of that. Message thread. */
    void releaseResponse();

    /** Makes the engine read its input from its owner's history rather than
        keep a ring of its own: a two-channel ring whose length is a multiple
        of ringGranularity, written by the owner before each block it hands
        the engine, and told with each block where that block starts in it.
        Null goes back to a ring of the engine's own. Call it before
        preparing; the history must outlive the engine's use of it, and may be
        resized only while the engine holds no response or has just been reset.
        An engine restarted on a shared history starts from silence at the
        first block it is given. With spectra, the transforms of the input
        windows are kept there for every engine that shares them, and taken
        from there (the owner tells them where the history ends). Message thread. */
    void shareInputHistory (const juce::AudioBuffer<float>* history, WindowSpectra* spectra = nullptr);

    /** Replaces channels 0 and 1 by the convolved signal, in place. */
    void processBlock (juce::AudioBuffer<float>& buffer) noexcept;
    /** The same for an engine on a shared history; the buffer holds the input
        the history holds from historyPosition on. */
    void processBlock (juce::AudioBuffer<float>& buffer, int historyPosition) noexcept;

    /** For an engine on a shared history that is not heard for now but may be
        at any block: takes the block's input (which the history holds from
        historyPosition on) as processBlock does, keeping every output block
        it would play from then on up to date, but computes no output. An
        engine kept so plays at once when it is heard again, with nothing to
        catch up. The buffer is only read. */
    void feed (const juce::AudioBuffer<float>& buffer, int historyPosition) noexcept;

    /** Feeds past input through the input stage and the jobs without output,
        so that an engine left idle builds up the tail of what it missed. When
        more priming follows (samplesStillToCome), no work is done for output
        that ends before the engine next plays. */
    void prime (const juce::AudioBuffer<float>& input, std::int64_t samplesStillToCome = 0) noexcept;
    /** The same for an engine on a shared history (see processBlock), which
        must count in samplesStillToCome all the priming that follows before
        the engine's next block: jobs then read the history rather than copy it. */
    void prime (const juce::AudioBuffer<float>& input, std::int64_t samplesStillToCome, int historyPosition) noexcept;

    /** For the owner of a shared history that stops handing the engine blocks
        for a while and goes on writing: the queued jobs copy the input they
        have yet to read. Audio thread. */
    void captureQueuedInput() noexcept;

    /** How many samples of past input the output depends on: the longest
        response's prepared length (0 when unprepared or without one). Input
        older than that may be skipped when priming after a reset. */
    int getResponseLength() const noexcept;

    /** Silence and a fresh schedule, keeping the preparation. Light when
        nothing was played since the schedule was laid (unless evenIfUnplayed,
        for an owner whose shared history changed length). */
    void reset (bool evenIfUnplayed = false);

    /** reset() for an engine its owner has stopped handing blocks to, without
        waiting for the workers: the jobs waiting are dropped and, once no
        worker is executing an item, the schedule is laid afresh. Call again
        until it returns true; reset() is then light. Audio thread. */
    bool resetIfIdle();

    /** Follows a new host block size (posted from the audio thread in Logic
        and GarageBand): a head of the new size and a block set 0 for the rest
        of the prepared head. Message thread. */
    void changeBlockSize (int blockSize);

    /** Length R of the input ring: a multiple of 131072 that holds the whole
        response (a shared history's length; 0 without a response). */
    int getInputRingLength() const noexcept;

    int getCurrentBlockSize() const noexcept;
    std::uint64_t getWaitCount() const noexcept { return waitCount.load(); }
    static std::uint64_t getTotalWaitCount() noexcept { return totalWaitCount.load(); }
    const juce::AudioProcessLoadMeasurer& getLoadMeasurer (int index) const noexcept { return loadMeasurers[(size_t) index]; }
    int getNumWorkers() const noexcept { return queue.getNumWorkers(); }
    /** Keeps the workers from taking jobs, as if the system starved them; the
        audio thread then does their work as it falls due. For tests. */
    void setWorkersHeld (bool shouldHold) { queue.setWorkersHeld (shouldHold); }
    /** One visit of a worker that the system gave time now, held or not, with
        the caller's scratch, taking the least urgent job first when asked.
        For tests, between blocks. */
    bool runWorkerVisit (JobScratch& scratch, bool leastUrgentFirst) { return queue.runOneItemAsWorker (scratch, leastUrgentFirst); }
    /** Offline no worker takes the engine's jobs: the thread that plays it
        does them as they fall due, so that the order of the contributions to
        each output block, and with it their rounding, is the schedule's alone
        and every render the same. In real time the workers take them again.
        The thread that plays the engine. */
    void setOffline (bool isOffline);
    /** Jobs and output blocks the pools hold (free or in use), over all sizes. */
    /** The block sets of the response whose output blocks are computed in one go (see computesJustInTime). */
    int countSetsComputedJustInTime() const;
    int getNumPooledJobs() const;
    int getNumPooledOutputBlocks() const;
    /** The most chunks the output blocks of this partition order held at once
        (blocks computed in one go keep their played half in two). */
    int getPeakOutputChunksInUse (int order) const;
    juce::Thread* getWorker (int index) const noexcept { return queue.getWorker (index); }

    static constexpr int ringGranularity = 131072;

private:
    class BlockSizeChangeMessage;

    void unprepare();
    void finishResetIfIdle();
    /** What a response change needs to know, read under the lock: whether the
        engine is prepared, at which block size and rate, and whether ir plays. */
    struct Settings
    {
        bool prepared = false, plays = false, shared = false;
        int blockSize = 0;
        int sharedLength = 0; // of the shared history
        double sampleRate = 0.0;
    };
    Settings settingsFor (const ImpulseResponse* ir) const;
    /** Starts the schedule afresh; a silent ring of the right length, when
        given, is swapped in rather than the engine's own cleared. */
    void initialiseSchedule (juce::AudioBuffer<float>* silentRing = nullptr);
    static juce::AudioBuffer<float> makeInputRing (int length);
    void prepareDirectBuffers();
    void reservePools();
    /** ringLength: of the ring the engine will read (its own or the shared
        history). Without touch, no block is written ahead (for a shared
        history not sized yet, whose length decides what the blocks hold). */
    void reservePoolsFor (const ImpulseResponse& first, int numEntries, int ringLength, bool touch = true);
    /** Whether the output blocks of block set setIndex are computed in one go
        by the workers rather than accumulated: for the large partitions only
        (for small ones the m transforms per block cost more than the memory
        saved), when the block falls due only after the audio thread's horizon
        and the ring keeps the block's input until it has been played. */
    bool computesJustInTime (const ImpulseResponse::BlockSet& set, int setIndex, int ringLength) const noexcept;
    /** The smallest partition order whose blocks may be computed in one go. */
    static constexpr int justInTimeOrder = 13;
    /** From this partition order on, the jobs that may copy their input get
        this many resident from the start (see JobPool::reserve). */
    static constexpr int largeCopyOrder = 12;
    static constexpr int copyingJobsTouched = 3;
    std::int64_t lookahead() const noexcept;
    /** How the input reaches the jobs being scheduled: processing waits for
        every output block by its deadline, priming waits for none, and a
        re-partitioning schedules input that is already old. */
    enum class Feed
    {
        processing,
        priming,
        rescheduling
    };
    void scheduleJobs (int setIndex, int ringPosition, int count, std::int64_t chunkPosition,
                       std::int64_t bufferStart, std::vector<Job*>& jobs, bool mayAllocate, Feed feed);
    Job* acquireJob (int order, bool mayAllocate);
    OutputBlock::Ptr acquireOutputBlock (int order, int size, ImpulseResponse* ir, int setIndex, bool mayAllocate,
                                         bool keepsHalf = false);
    /** Calls tryAcquire until it gives something, executing queued work meanwhile; nullptr when nothing is queued. */
    template <typename TryAcquire>
    auto drainQueueUntil (TryAcquire&& tryAcquire) -> decltype (tryAcquire());
    bool executeQueuedJob (std::int64_t before);
    bool wakesWorker (const Job& job) const noexcept;
    int countWorkerJobs (const std::vector<Job*>& jobs) const noexcept;
    void reserveContainers();
    void pushInput (const juce::AudioBuffer<float>& buffer, std::int64_t bufferStart, std::vector<Job*>& jobs, Feed feed);
    /** On a shared history: starts the schedule at this position of it when
        none has started yet (or the owner's position disagrees); false when the
        history cannot serve. The engine next plays firstPlayedIn samples on
        (0: in this block). */
    bool followHistory (int historyPosition, std::int64_t firstPlayedIn = 0) noexcept;
    /** The output blocks of the start, when only input from position on
        counts; none that is over before firstPlayed. */
    void acquireStartBlocks (bool mayAllocate, std::int64_t firstPlayed = 0);
    const juce::AudioBuffer<float>& ring() const noexcept { return sharedHistory != nullptr ? *sharedHistory : inputRing; }
    /** Takes on the new jobs' items due before the horizon, and queued ones
        due before queuedBefore, does this block's share of them, and leaves in
        jobs those to queue. */
    void runDueJobs (std::int64_t blockStart, int numSamples, std::vector<Job*>& jobs, std::int64_t queuedBefore);
    /** Steps of the paced jobs: every one for output that starts in this
        block, and further ones as far as the block's even share of them. */
    void runPacedSteps (std::int64_t blockStart, int numSamples);
    /** One step of a paced job for a block starting before the given position; false when there is none. */
    bool executePacedStep (std::int64_t before);
    /** Executes a paced job to its end and frees it (for a pool run dry); false when none is paced. */
    bool finishPacedJob();
    void dropPacedJobs();
    /** How many blocks ahead the even share looks at most. */
    static constexpr int pacedBlocks = 64;
    void removeActiveBlock (size_t index);
    void transformDirectInput (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void shareDirectSpectra (int blockRingStart, int numSamples) noexcept;
    void processDirect (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    /** What the direct path keeps of a block it does not convolve: its last input. */
    void keepDirectHistory (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    /** Without heard, the output blocks are waited for and let go as when mixed, and nothing is written. */
    void mixOutputBlocks (juce::AudioBuffer<float>& buffer, std::int64_t bufferStart, int numSamples, bool heard = true) noexcept;
    void processBlock (juce::AudioBuffer<float>& buffer, int historyPosition, bool heard) noexcept;
    void fillDirectHistoryFromRing();
    /** captureQueuedInput for a caller that holds the lock already. */
    void captureQueuedInputLocked() noexcept;
    int primeChunkSize() const noexcept;
    static constexpr int largestPrimeChunk = 8192;
    JobPool& jobPoolFor (int order);
    OutputBlockPool& outputBlockPoolFor (int order);
    bool followsHostBlockSize() const noexcept;

    juce::CriticalSection lock;
    AlignedBuffer work;
    juce::Array<ImpulseResponseEntry> entries;
    int maxBlockSize = 512;
    int currentBlockSize = 512;
    int headOrder = 0; // of the head partition the direct path convolves
    double sampleRate = 44100.0;
    std::array<AlignedBuffer, 2> directInput;
    std::array<AlignedBuffer, 2> directSpectra;
    std::array<bool, 2> directLoud{};
    AlignedBuffer directAccumulator;
    std::int64_t position = 0;
    std::atomic<std::uint64_t> waitCount{0};
    static std::atomic<std::uint64_t> totalWaitCount;
    std::array<juce::AudioProcessLoadMeasurer, 4> loadMeasurers;
    bool prepared = false;
    const juce::PluginHostType::HostType hostType;
    std::int64_t lastPrepareTime = 0;
    juce::AudioBuffer<float> inputRing;
    int ringWritePosition = 0;
    // The owner's history, read instead of inputRing; the schedule starts
    // (anchored) at the first block handed over, input before it being silence.
    const juce::AudioBuffer<float>* sharedHistory = nullptr;
    WindowSpectra* windowSpectra = nullptr; // with a shared history only
    bool anchored = false;
    std::int64_t startPosition = 0;
    // Made ready by prepareFor for this response (message thread only).
    juce::AudioBuffer<float> readyRing;
    const ImpulseResponse* readyFor = nullptr;
    std::array<std::unique_ptr<OutputBlockPool>, maxOrder + 1> outputBlockPools; // by partition order
    // std::vector rather than JUCE's arrays: those give storage back on removal
    // and so reallocate on the audio thread.
    std::vector<OutputBlock::Ptr> activeBlocks;
    std::int64_t horizon = 0;
    std::array<std::unique_ptr<JobPool>, maxOrder + 1> jobPools; // by partition order
    // For the jobs this engine's audio thread executes (workers have their
    // own): zeroed pages, resident only as far as it ever used them.
    JobScratch ownScratch;
    JobQueue<Job> queue;

    // Reused every block; sized off the audio thread.
    std::vector<Job*> newJobs;
    // Jobs this thread holds out of the queue while it does their due items
    // over the blocks before each is played (oldest first).
    std::vector<Job*> pacedJobs;
    // Processing queued jobs that read their input from the ring when they
    // first run; priming makes them copy it (audio thread, under the lock).
    bool queuedJobsMayReadRing = false;
    // Priming has queued jobs since the last block processed.
    bool caughtUp = false;
    // The last block was fed unheard (see wakesWorker; audio thread, under the lock).
    bool resting = false;
    // The same for the jobs, which leave the blocks they finish meanwhile as spectra.
    std::atomic<bool> unheard{false};
    // Workers shut out of the queue (see setOffline).
    std::atomic<bool> offline{false};
    // Nothing played, primed or changed since initialiseSchedule (under the lock).
    bool scheduleFresh = false;
    struct Waiting
    {
        size_t index;
        int tries;
    };
    std::vector<Waiting> waitingRing;
    std::vector<size_t> blocksToRemove;

    juce::ReferenceCountedObjectPtr<BlockSizeChangeMessage> blockSizeMessage;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ConvolutionEngine)
    JUCE_DECLARE_NON_COPYABLE (ConvolutionEngine)
};
} // namespace zuconv
