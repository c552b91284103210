#include "convolution/ConvolutionEngine.h"

#include "fft/FFT.h"
#include "fft/FFTEngine_pffft_Setups.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace zuconv
{
std::atomic<std::uint64_t> ConvolutionEngine::totalWaitCount{0};

namespace
{
constexpr std::int64_t noDeadline = ConvolutionJob::noDeadline;

int ringLengthFor (int responseLength) noexcept
{
    const int g = ConvolutionEngine::ringGranularity;
    return juce::jmax (1, (responseLength + g - 1) / g) * g;
}
} // namespace

//==============================================================================
/** The block-size change posted to the message thread. Made once, so that
    posting allocates nothing on the audio thread; it refers to the engine
    weakly and does nothing once the engine has gone. */
class ConvolutionEngine::BlockSizeChangeMessage : public juce::MessageManager::MessageBase
{
public:
    explicit BlockSizeChangeMessage (ConvolutionEngine& e)
        : engine (&e)
    {
    }

    void messageCallback() override
    {
        if (auto* e = engine.get())
            e->changeBlockSize (blockSize.load());
    }

    juce::WeakReference<ConvolutionEngine> engine;
    std::atomic<int> blockSize{0};
};

//==============================================================================
//==============================================================================
ConvolutionEngine::ConvolutionEngine (juce::PluginHostType::HostType host)
    : hostType (host)
{
    // Made by the time a response is prepared for the engine (which waits for them).
    FFTEngine_pffft_Setups::createInBackground();

    for (int order = 0; order < (int) jobPools.size(); ++order)
    {
        jobPools[(size_t) order] = std::make_unique<JobPool> (order);
        outputBlockPools[(size_t) order] = std::make_unique<OutputBlockPool>();
    }

    blockSizeMessage = new BlockSizeChangeMessage (*this);
    queue.useWorkers (WorkerPool::getShared());
}

ConvolutionEngine::~ConvolutionEngine()
{
    // A block-size change still waiting on the message thread must find no engine.
    masterReference.clear();

    queue.stopping = true;
    queue.discardPending();
    queue.waitUntilIdle();
    queue.stopWorkers();
    // The set-ups the constructor asked for may still be under way.
    FFTEngine_pffft_Setups::waitForBackgroundCreation();

    const juce::ScopedLock sl (lock);
    for (auto* job : newJobs)
        job->returnToPool();
    newJobs.clear();
    dropPacedJobs();
    for (auto& b : activeBlocks)
        b->active = false;
    activeBlocks.clear();
    // Jobs hold output-block references: delete them before the blocks' pools.
    for (auto& pool : jobPools)
        pool.reset();
    for (auto& pool : outputBlockPools)
        pool.reset();
}

JobPool& ConvolutionEngine::jobPoolFor (int order)
{
    return *jobPools[(size_t) juce::jlimit (0, (int) jobPools.size() - 1, order)];
}

OutputBlockPool& ConvolutionEngine::outputBlockPoolFor (int order)
{
    return *outputBlockPools[(size_t) juce::jlimit (0, (int) outputBlockPools.size() - 1, order)];
}

bool ConvolutionEngine::followsHostBlockSize() const noexcept
{
    return hostType == juce::PluginHostType::AppleLogic || hostType == juce::PluginHostType::AppleGarageBand;
}

int ConvolutionEngine::getInputRingLength() const noexcept
{
    const juce::ScopedLock sl (lock);
    if (sharedHistory != nullptr)
        return entries.isEmpty() ? 0 : sharedHistory->getNumSamples();
    return inputRing.getNumSamples();
}

void ConvolutionEngine::shareInputHistory (const juce::AudioBuffer<float>* history, WindowSpectra* spectra)
{
    const juce::ScopedLock sl (lock);
    const bool wasPrepared = prepared;
    unprepare();
    sharedHistory = history;
    windowSpectra = history != nullptr ? spectra : nullptr;
    inputRing = juce::AudioBuffer<float>();
    ringWritePosition = 0;
    if (wasPrepared)
        initialiseSchedule();
}

int ConvolutionEngine::getCurrentBlockSize() const noexcept
{
    const juce::ScopedLock sl (lock);
    return currentBlockSize;
}

int ConvolutionEngine::countSetsComputedJustInTime() const
{
    const juce::ScopedLock sl (lock);
    if (entries.isEmpty() || !prepared)
        return 0;
    auto* first = entries.getReference (0).ir;
    int n = 0;
    for (int i = 0; i < first->getNumBlockSets(); ++i)
        if (auto set = first->getBlockSet (i); set != nullptr && computesJustInTime (*set, i, ring().getNumSamples()))
            ++n;
    return n;
}

int ConvolutionEngine::getNumPooledJobs() const
{
    int n = 0;
    for (auto& pool : jobPools)
        n += pool->getNumJobs();
    return n;
}

int ConvolutionEngine::getNumPooledOutputBlocks() const
{
    int n = 0;
    for (auto& pool : outputBlockPools)
        n += pool->getNumBlocks();
    return n;
}

int ConvolutionEngine::getPeakOutputChunksInUse (int order) const
{
    return outputBlockPools[(size_t) juce::jlimit (0, maxOrder, order)]->getPeakChunksInUse();
}

//==============================================================================
void ConvolutionEngine::prepare (int blockSize, double newSampleRate)
{
    const juce::ScopedLock sl (lock);

    lastPrepareTime = juce::Time::currentTimeMillis();
    sampleRate = newSampleRate;
    maxBlockSize = juce::jmax (1, blockSize);
    currentBlockSize = juce::jmin (maxBlockSize, ImpulseResponse::maxBlockSize);

    unprepare();

    for (auto& e : entries)
        e.ir->prepare (currentBlockSize, sampleRate);

    for (auto& m : loadMeasurers)
        m.reset (sampleRate, currentBlockSize);

    initialiseSchedule();
}

ConvolutionEngine::Settings ConvolutionEngine::settingsFor (const ImpulseResponse* ir) const
{
    const juce::ScopedLock sl (lock);
    Settings settings;
    settings.prepared = prepared;
    settings.blockSize = juce::jmin (maxBlockSize, ImpulseResponse::maxBlockSize);
    settings.sampleRate = sampleRate;
    settings.shared = sharedHistory != nullptr;
    settings.sharedLength = sharedHistory != nullptr ? sharedHistory->getNumSamples() : 0;
    for (auto& e : entries)
        settings.plays = settings.plays || e.ir == ir;
    return settings;
}

void ConvolutionEngine::setImpulseResponse (ImpulseResponse* ir, float gain)
{
    // The audio thread takes the lock every block, so what the new response
    // needs (its preparation, room in the pools, a silent input ring) is made
    // before it; under it the engine only stops, swaps and restarts. Only the
    // message thread changes the response or the preparation.
    const auto settings = settingsFor (ir);

    juce::AudioBuffer<float> ring;
    if (settings.prepared && ir != nullptr && !settings.plays) // one being played is only touched under the lock
    {
        ir->prepare (settings.blockSize, settings.sampleRate);
        const int R = ringLengthFor (ir->getLength());
        reservePoolsFor (*ir, 1, settings.shared ? settings.sharedLength : R, !settings.shared || settings.sharedLength > 0);
        if (readyFor == ir && readyRing.getNumSamples() == R)
            std::swap (ring, readyRing);
        else if (!settings.shared)
            ring = makeInputRing (R);
    }
    discardPrepared();

    {
        const juce::ScopedLock sl (lock);
        unprepare();

        entries.clearQuick();
        if (ir != nullptr)
            entries.add ({ir, gain});

        if (settings.prepared)
        {
            if (ir != nullptr)
                ir->prepare (settings.blockSize, settings.sampleRate); // done above: only brings the head back
            initialiseSchedule (&ring);
        }
    }
    // The ring given up is freed here, off the lock.
}

void ConvolutionEngine::prepareFor (ImpulseResponse* ir)
{
    const auto settings = settingsFor (ir);
    if (settings.plays || !settings.prepared || ir == nullptr)
        return;

    ir->prepare (settings.blockSize, settings.sampleRate);
    const int R = ringLengthFor (ir->getLength());
    reservePoolsFor (*ir, 1, settings.shared ? settings.sharedLength : R, !settings.shared || settings.sharedLength > 0);
    if (!settings.shared && readyRing.getNumSamples() != R)
        readyRing = makeInputRing (R);
    readyFor = ir;

    // The lists that hold every pooled job and block, grown now for the
    // larger pools: a moment under the lock, rather than at the swap.
    const juce::ScopedLock sl (lock);
    reserveContainers();
}

void ConvolutionEngine::discardPrepared()
{
    readyRing = juce::AudioBuffer<float>();
    readyFor = nullptr;
}

juce::AudioBuffer<float> ConvolutionEngine::makeInputRing (int length)
{
    juce::AudioBuffer<float> ring (2, length);
    // Written here, so that the audio thread takes no first-touch page
    // faults while it fills the ring (a cleared new buffer is left untouched).
    for (int ch = 0; ch < 2; ++ch)
        std::memset (ring.getWritePointer (ch), 0, (size_t) length * sizeof (float));
    return ring;
}

void ConvolutionEngine::releaseResponse()
{
    discardPrepared();
    const juce::ScopedLock sl (lock);

    const bool wasPrepared = prepared;
    unprepare(); // every job is back in its pool, and no block is in use
    entries.clearQuick();

    for (auto* job : newJobs)
        job->returnToPool();
    newJobs.clear();
    for (auto& pool : jobPools)
        pool->clear();
    for (auto& pool : outputBlockPools)
        pool->clear();
    ownScratch = JobScratch();
    inputRing = juce::AudioBuffer<float>();
    ringWritePosition = 0;
    prepared = wasPrepared;
}

void ConvolutionEngine::reset (bool evenIfUnplayed)
{
    const juce::ScopedLock sl (lock);
    if (!prepared || (scheduleFresh && !evenIfUnplayed))
        return;

    unprepare();
    initialiseSchedule();
}

void ConvolutionEngine::setOffline (bool isOffline)
{
    // Hosts say it before every block: the queue hears only of a change.
    if (offline.exchange (isOffline) != isOffline)
        queue.setWorkersShutOut (isOffline);
}

bool ConvolutionEngine::resetIfIdle()
{
    const juce::ScopedLock sl (lock);
    if (!prepared || scheduleFresh)
        return true;

    // The workers leave the queue alone from now on; the items they are at
    // are finished in later calls' time, not waited for.
    queue.stopping = true;
    queue.discardPending();
    if (!queue.isIdle())
        return false;

    unprepare();
    initialiseSchedule();
    return true;
}

void ConvolutionEngine::finishResetIfIdle()
{
    // Played again after resetIfIdle without the reset it prepares: what it
    // dropped is gone, so the schedule starts afresh now.
    if (queue.stopping && prepared)
    {
        unprepare();
        initialiseSchedule();
    }
}

void ConvolutionEngine::unprepare()
{
    dropPacedJobs();
    scheduleFresh = false;
    if (!prepared)
        return;

    prepared = false;
    queue.stopping = true;
    queue.discardPending();
    queue.waitUntilIdle();
    queue.stopping = false;

    for (auto& b : activeBlocks)
        b->active = false;
    activeBlocks.clear();
}

void ConvolutionEngine::prepareDirectBuffers()
{
    auto head = entries.getReference (0).ir->getHead();
    headOrder = head != nullptr ? head->order : ImpulseResponse::orderForBlockSize (currentBlockSize);
    const auto twoN = (size_t) 2 << headOrder;

    for (auto& d : directInput)
    {
        d.setSizeExact (twoN);
        d.clear();
    }

    for (auto& s : directSpectra)
        s.setSizeExact (twoN);
    directAccumulator.setSizeExact (twoN);
    work.grow (twoN + 2);
}

void ConvolutionEngine::initialiseSchedule (juce::AudioBuffer<float>* silentRing)
{
    prepared = true;
    if (entries.isEmpty())
        return;

    prepareDirectBuffers();

    auto* first = entries.getReference (0).ir;
    if (sharedHistory == nullptr)
    {
        const int R = ringLengthFor (first->getLength());
        if (silentRing != nullptr && silentRing->getNumChannels() == 2 && silentRing->getNumSamples() == R)
            std::swap (inputRing, *silentRing); // the caller frees the old one
        else if (inputRing.getNumChannels() != 2 || inputRing.getNumSamples() != R)
            inputRing = makeInputRing (R);
        else
            inputRing.clear();
    }
    ringWritePosition = 0;

    for (auto& b : activeBlocks)
        b->active = false;
    activeBlocks.clear();
    position = 0;
    startPosition = 0;
    anchored = false;
    caughtUp = false;

    reservePools();

    // On a shared history the start waits for the first block and its place there.
    if (sharedHistory == nullptr)
        acquireStartBlocks (true);
    scheduleFresh = true;
}

void ConvolutionEngine::acquireStartBlocks (bool mayAllocate, std::int64_t firstPlayed)
{
    // Output blocks of the start: with x the partition the start falls in, the
    // one at x + S + jP can only get the contributions of the first j + 1
    // input partitions, earlier input being silence.
    auto* first = entries.getReference (0).ir;
    for (int i = 0; i < first->getNumBlockSets(); ++i)
    {
        auto set = first->getBlockSet (i);
        // A block computed in one go is made when its input is in, start or not.
        if (set == nullptr || computesJustInTime (*set, i, ring().getNumSamples()))
            continue;

        const int P = 1 << set->order;
        const auto x = position - position % P;
        for (int j = 0; j < set->blocks.size(); ++j)
        {
            // One over before the engine next plays would get nothing (priming lets it go unused).
            if (x + set->start + (std::int64_t) j * P + P < firstPlayed)
                continue;

            for (auto& e : entries)
            {
                auto block = acquireOutputBlock (set->order, 2 * P, e.ir, i, mayAllocate);
                if (block == nullptr)
                    continue;
                block->start = x + set->start + (std::int64_t) j * P;
                block->pending = j + 1;
                activeBlocks.push_back (block);
            }
        }
    }
    anchored = true;
}

bool ConvolutionEngine::followHistory (int historyPosition, std::int64_t firstPlayedIn) noexcept
{
    const int R = sharedHistory->getNumSamples();
    if (historyPosition < 0 || R <= 0 || R % ringGranularity != 0 || sharedHistory->getNumChannels() < 2)
        return false;
    if (anchored && ringWritePosition == historyPosition)
        return true;

    // The first block, or one the engine was not told about: start afresh here.
    jassert (!anchored);
    for (auto& b : activeBlocks)
        b->active = false; // items still queued for them are skipped
    activeBlocks.clear();
    ringWritePosition = historyPosition;
    position = startPosition = historyPosition; // the timeline keeps the history's partition boundaries
    for (auto& d : directInput)
        d.clear();
    acquireStartBlocks (false, position + firstPlayedIn);
    return true;
}

void ConvolutionEngine::reservePools()
{
    // Enough jobs and output blocks that the audio thread never allocates.
    // Take a block set of order q (P = 2^q), start S and m blocks; the engine
    // runs blocks of K <= P samples, and leaves no block before every output
    // block that starts in it is complete.
    // - The job of the input partition at x lives from x + P until its last
    //   output block, x + S + (m - 1) P, is due: when a job is acquired in the
    //   block at b, the live ones have x in [b - S - (m - 1) P, b + K - P],
    //   at most floor (S / P) + m of them.
    // - An output block at T lives from its first contribution, at
    //   T - S - (m - 2) P, until it has been played, T + P (a job lets go of
    //   a block once it has executed its item): T in (b - P, b + K + S + (m - 2) P],
    //   at most ceil (S / P) + m per entry.
    // One more of each for a worker that has just finished an item and not
    // yet let go. Only priming, which waits for nobody, can outrun this (or a
    // worker stopped in just that moment): the audio thread then does queued
    // work itself until a job or block comes free.
    auto* first = entries.getReference (0).ir;
    const int R = ring().getNumSamples();
    reservePoolsFor (*first, entries.size(), R, sharedHistory == nullptr || R > 0);
    reserveContainers();

    // What the audio thread needs to execute any job itself.
    for (int i = 0; i < first->getNumBlockSets(); ++i)
        if (auto set = first->getBlockSet (i))
            ownScratch.grow (set->order, !computesJustInTime (*set, i, R), true);
}

std::int64_t ConvolutionEngine::lookahead() const noexcept
{
    return juce::jmax ((std::int64_t) (0.02 * sampleRate), (std::int64_t) maxBlockSize);
}

bool ConvolutionEngine::computesJustInTime (const ImpulseResponse::BlockSet& set, int setIndex, int ringLength) const noexcept
{
    // Set 0 splits the head and changes with the host's block size.
    if (setIndex < 1 || set.order < justInTimeOrder || set.blocks.isEmpty())
        return false;

    // Made once the newest partition it reads, at x, is in (at most K into
    // the block at b): due at x + S, after the horizon, so the workers compute
    // it. Its input starts S + m P before the block, which is over by the
    // time the ring has taken in P + K past its start (a block waited for
    // late, or one still playing when priming ends): the ring keeps that.
    const std::int64_t P = 1 << set.order;
    const std::int64_t m = set.blocks.size();
    return set.start - P >= maxBlockSize + lookahead() && set.start + (m + 1) * P + maxBlockSize <= ringLength;
}

void ConvolutionEngine::reservePoolsFor (const ImpulseResponse& first, int numEntries, int ringLength, bool touch)
{
    // The pools take their own locks: this may run while the engine plays.
    std::array<int, maxOrder + 1> jobsNeeded{}, blocksNeeded{}, blocksLive{}, itemsNeeded{}, chunksNeeded{}, chunksLive{}, jobsCopying{};
    std::array<bool, maxOrder + 1> accumulates{}; // else its blocks keep only the played half
    const int K = juce::jmax (1, currentBlockSize);

    for (int i = 0; i < first.getNumBlockSets(); ++i)
    {
        auto set = first.getBlockSet (i);
        if (set == nullptr || set->blocks.isEmpty())
            continue;

        const auto q = (size_t) juce::jlimit (0, (int) jobsNeeded.size() - 1, set->order);
        const int P = 1 << set->order;
        const int m = set->blocks.size();
        const bool inOneGo = computesJustInTime (*set, i, ringLength);
        // A block computed in one go reads its m windows, each of which the
        // next blocks read again; otherwise every engine's job reads its one
        // window about the same time. One more for an engine running late.
        if (windowSpectra != nullptr)
            windowSpectra->reserve (set->order, inOneGo ? m + 2 : 2);
        if (inOneGo)
        {
            // The job of the block at T lives from T - S + P until executed,
            // by T; the block until it has been played, T + P: T in (b - P,
            // b + K + S - P], at most ceil ((S + K) / P) of each per entry
            // (the job holds one block per entry), one more in the block
            // after priming (T = b - P goes only once that block is mixed).
            // The jobs' own buffers are never used.
            // A block's played half is in two chunks, the first given back once
            // played, T + P / 2: a block holds it for T in (b - P / 2,
            // b + K + S - P], at most ceil ((S + K - P / 2) / P) per entry.
            const int live = (set->start + K + P - 1) / P;
            jobsNeeded[q] += live + 1;
            blocksNeeded[q] += (live + 1) * numEntries;
            blocksLive[q] += live * numEntries; // nothing to write unless the order also accumulates
            chunksNeeded[q] += 2 * (live + 1) * numEntries;
            chunksLive[q] += (live + (set->start + K - P / 2 + P - 1) / P) * numEntries;
            itemsNeeded[q] = juce::jmax (itemsNeeded[q], 2 * numEntries);
            continue;
        }
        accumulates[q] = true;
        jobsNeeded[q] += set->start / P + m;
        // Items due before the audio thread's horizon are split off into a
        // job of their own (see scheduleJobs), which lives at most until the
        // horizon of the block that made it: one per partition made meanwhile.
        const auto paced = lookahead() + K;
        if (set->start - P < paced)
            jobsNeeded[q] += (int) (paced / P) + 2;
        // Jobs that may copy their input when made (see scheduleJobs), on the
        // audio thread: the first few get resident buffers now.
        if (set->start + (std::int64_t) (m + 1) * P >= ringLength && set->order >= largeCopyOrder)
            jobsCopying[q] += copyingJobsTouched;
        blocksNeeded[q] += ((set->start + P - 1) / P + m) * numEntries;
        // While the workers keep up, the blocks live at once have T in
        // (b - P, b + K + S + (m - 2) P]: at most m - 1 + ceil ((S + K) / P) per entry.
        blocksLive[q] += (m - 1 + (set->start + K + P - 1) / P) * numEntries;
        itemsNeeded[q] = juce::jmax (itemsNeeded[q], m * numEntries);
    }

    for (int q = 0; q < (int) jobsNeeded.size(); ++q)
    {
        if (jobsNeeded[(size_t) q] == 0)
            continue;
        jobPoolFor (q).reserve (jobsNeeded[(size_t) q] + 1, itemsNeeded[(size_t) q], touch ? jobsCopying[(size_t) q] : 0);
        auto& blockPool = outputBlockPoolFor (q);
        blockPool.reserve (blocksNeeded[(size_t) q] + 1, (int) OutputBlock::storageFor (2 << q, !accumulates[(size_t) q]),
                           touch ? blocksLive[(size_t) q] : 0);
        if (chunksNeeded[(size_t) q] > 0)
            blockPool.reserveChunks (chunksNeeded[(size_t) q] + 2, 1 << q, touch ? chunksLive[(size_t) q] : 0);
    }
}

void ConvolutionEngine::reserveContainers()
{
    // Every job and block of the pools at once, so that the lists never grow while processing.
    const auto jobs = (size_t) getNumPooledJobs();
    const auto blocks = (size_t) getNumPooledOutputBlocks();

    queue.reserve ((int) jobs);
    newJobs.reserve (jobs);
    pacedJobs.reserve (jobs);
    activeBlocks.reserve (blocks);
    blocksToRemove.reserve (blocks);
    if (waitingRing.size() < blocks)
        waitingRing.resize (blocks);
}

//==============================================================================
template <typename TryAcquire>
auto ConvolutionEngine::drainQueueUntil (TryAcquire&& tryAcquire) -> decltype (tryAcquire())
{
    if (auto result = tryAcquire())
        return result;

    for (;;)
    {
        // Asked first: a worker that has left the queue has handed back what it held before.
        const bool anyQueued = queue.countQueued() > 0;
        if (auto result = tryAcquire())
            return result;

        if (!executeQueuedJob (noDeadline) && !finishPacedJob())
        {
            if (!anyQueued)
            {
                jassertfalse; // everything is live: the pool was sized too small
                return nullptr;
            }
            std::this_thread::yield();
        }
    }
}

ConvolutionEngine::Job* ConvolutionEngine::acquireJob (int order, bool mayAllocate)
{
    auto& pool = jobPoolFor (order);
    if (mayAllocate)
        return pool.acquire();

    // Should the pool run dry (the workers far behind), their queued work frees a job.
    return drainQueueUntil ([&pool]
                            { return pool.tryAcquire(); });
}

OutputBlock::Ptr ConvolutionEngine::acquireOutputBlock (int order, int size, ImpulseResponse* ir,
                                                        int setIndex, bool mayAllocate, bool keepsHalf)
{
    auto& pool = outputBlockPoolFor (order);
    if (mayAllocate)
        return pool.acquire (size, ir, setIndex, keepsHalf);

    // Queued items hold blocks; executing them lets go of those already played.
    return drainQueueUntil ([&]
                            { return pool.tryAcquire (size, ir, setIndex, keepsHalf); });
}

bool ConvolutionEngine::executeQueuedJob (std::int64_t before)
{
    // The most urgent queued job, if its next item is due before the given
    // position: execute its items up to there, then hand it back.
    auto* job = queue.takeMostUrgent ([before] (Job* j)
                                      { return j->getNextStart() < before; });
    if (job == nullptr)
        return false;

    bool more = true;
    while (more && job->getNextStart() < before)
        more = job->execute();

    queue.putBack (job, more, wakesWorker (*job));
    return true;
}

bool ConvolutionEngine::wakesWorker (const Job& job) const noexcept
{
    // Unheard, a job whose input is transformed has only multiply-adds left
    // (and perhaps one block's inverse): the audio thread does them when due
    // for less than a worker's wake-up costs. One computing blocks in one go is the workers'.
    if (resting && !job.computesBlock && job.spectraReady)
        return false;
    return job.order > headOrder;
}

int ConvolutionEngine::countWorkerJobs (const std::vector<Job*>& jobs) const noexcept
{
    return (int) std::count_if (jobs.begin(), jobs.end(), [this] (const Job* job)
                                { return wakesWorker (*job); });
}

void ConvolutionEngine::scheduleJobs (int setIndex, int ringPosition, int count, std::int64_t chunkPosition,
                                      std::int64_t bufferStart, std::vector<Job*>& jobs, bool mayAllocate, Feed feed)
{
    auto* first = entries.getReference (0).ir;
    auto set = first->getBlockSet (setIndex);
    if (set == nullptr)
        return;

    const int q = set->order;
    const int P = 1 << q;
    const auto& input = ring();
    const int R = input.getNumSamples();
    const int m = set->blocks.size();
    const bool inOneGo = computesJustInTime (*set, setIndex, R);

    // A job reads its two partitions from the ring when it first needs them,
    // unless they may be written over before: then it copies them when made.
    // While processing waits for every output block by its deadline, that is
    // before the ring has taken in S + m P + K samples more (K: what the ring
    // may take ahead of the engine); the ring keeps R. Priming waits for none,
    // but makes jobs only for output still to be played: before the ring is
    // written over at S + (m + 1) P past a partition, its blocks are over.
    // On a shared history, which priming does not write, the first wait comes
    // at the next block, when the ring has taken in K more; what precedes the
    // start is never read. A re-partitioning copies.
    const int K = sharedHistory != nullptr ? maxBlockSize : currentBlockSize;
    const bool processingCopies = set->start + (std::int64_t) m * P + K > R;
    const bool primingMayOverrun = set->start + (std::int64_t) (m + 1) * P >= R;
    auto copiesInput = [&] (std::int64_t x)
    {
        if (feed != Feed::priming)
            return feed == Feed::rescheduling || processingCopies;
        if (processingCopies || !primingMayOverrun)
            return processingCopies;
        return sharedHistory == nullptr || std::max (x - P, startPosition) + R < bufferStart + K;
    };

    int offsetInPartition = ringPosition % P;
    int partitionStart = ringPosition - offsetInPartition;
    int previousStart = partitionStart - P;
    if (previousStart < 0)
        previousStart += R;

    // Where the newest window ends in the kept spectra's timeline (a re-partitioning, off the audio thread, keeps none).
    auto windowEndAt = [&] (int start) -> std::int64_t
    {
        if (windowSpectra == nullptr || feed == Feed::rescheduling)
            return -1;
        return windowSpectra->absoluteOf ((start + P) % R, R);
    };

    std::int64_t x = chunkPosition - offsetInPartition; // timeline position of the current partition
    int remaining = count;
    // Where a job's items stop being the audio thread's (see runDueJobs).
    // Unheard, it keeps a job whole: once it has transformed the input, what
    // is left is a few products (see wakesWorker); and it does a job of the
    // head's order at once, whole.
    const auto pacedBefore = feed == Feed::processing && !resting && q > headOrder ? horizon : noDeadline;
    int needed = P - offsetInPartition;

    while (remaining >= needed)
    {
        Job* job = nullptr;

        // The newest input of the block at x + S is in: one job computes it.
        if (inOneGo && x + set->start + P >= bufferStart && (job = acquireJob (q, mayAllocate)) != nullptr)
        {
            job->order = q;
            job->fftSize = 2 * P;
            job->computesBlock = true;
            job->previousLeft = job->previousRight = job->currentLeft = job->currentRight = nullptr;
            job->ringLeft = input.getReadPointer (0);
            job->ringRight = input.getReadPointer (1);
            job->ringLength = R;
            job->stretchStart = (int) (((std::int64_t) partitionStart - (std::int64_t) m * P) % R + R) % R;
            job->silentLead = (int) juce::jlimit<std::int64_t> (0, (std::int64_t) (m + 1) * P, startPosition - (x - (std::int64_t) m * P));
            job->ownerScratch = &ownScratch;
            job->setIndex = setIndex;
            job->windowSpectra = windowSpectra;
            job->windowEnd = windowEndAt (partitionStart);
            job->unheard = nullptr;
            job->next = 0;
            job->spectraReady = false;

            for (auto& e : entries)
            {
                auto block = acquireOutputBlock (q, 2 * P, e.ir, setIndex, mayAllocate, true);
                if (block == nullptr)
                    continue;
                // An item per channel: a worker's visit is half as long.
                block->start = x + set->start;
                block->pending = 2;
                job->items.push_back ({block, 0});
                job->items.push_back ({block, 1});
                activeBlocks.push_back (std::move (block));
            }
        }

        for (int k = 0; k < m && !inOneGo; ++k)
        {
            const std::int64_t T = x + set->start + (std::int64_t) k * P;
            if (T + P < bufferStart)
                continue; // that stretch has already been played

            // Items due before the horizon are the audio thread's, which paces
            // them; the rest go to the workers now, in a job of their own.
            if (job != nullptr && T >= pacedBefore && !job->items.empty() && job->items.front().block->start < pacedBefore)
            {
                jobs.push_back (job);
                job = nullptr;
            }

            if (job == nullptr)
            {
                job = acquireJob (q, mayAllocate);
                if (job == nullptr)
                    break;
                job->order = q;
                job->fftSize = 2 * P;
                job->previousLeft = input.getReadPointer (0, previousStart);
                job->previousRight = input.getReadPointer (1, previousStart);
                job->currentLeft = input.getReadPointer (0, partitionStart);
                job->currentRight = input.getReadPointer (1, partitionStart);
                // What precedes the start is silence, whatever a shared history holds there.
                job->silentLead = (int) juce::jlimit<std::int64_t> (0, 2 * P, startPosition - (x - P));
                job->setIndex = setIndex;
                job->windowSpectra = windowSpectra;
                job->windowEnd = windowEndAt (partitionStart);
                // Unheard, a block of the head's order keeps its spectra: most
                // are over unheard, and the audio block that first plays one
                // inverts it for little. Larger ones would make the rise's block long.
                job->unheard = q <= headOrder ? &unheard : nullptr;
                job->next = 0;
                job->spectraReady = false;
                job->computesBlock = false;
                job->ownerScratch = &ownScratch;
                if (copiesInput (x))
                    job->captureInput();
            }

            for (auto& e : entries)
            {
                OutputBlock* target = nullptr;
                for (auto& b : activeBlocks)
                {
                    if (b->start == T && b->size == 2 * P && b->setIndex == setIndex && b->ir == e.ir)
                    {
                        target = b.get();
                        break;
                    }
                }

                if (target == nullptr)
                {
                    auto entrySet = e.ir->getBlockSet (setIndex);
                    auto block = acquireOutputBlock (q, 2 * P, e.ir, setIndex, mayAllocate);
                    if (block == nullptr)
                        continue;
                    block->start = T;
                    block->pending = entrySet != nullptr ? entrySet->blocks.size() : m;
                    target = block.get();
                    activeBlocks.push_back (std::move (block));
                }

                job->items.push_back ({OutputBlock::Ptr (target), k});
            }
        }

        if (job != nullptr)
            jobs.push_back (job);

        previousStart = partitionStart;
        partitionStart += P;
        if (partitionStart >= R)
            partitionStart -= R;
        x += P;
        remaining -= needed;
        needed = P;
    }
}

void ConvolutionEngine::pushInput (const juce::AudioBuffer<float>& buffer, std::int64_t bufferStart, std::vector<Job*>& jobs,
                                   Feed feed)
{
    const int K = buffer.getNumSamples();
    const juce::AudioProcessLoadMeasurer::ScopedTimer timer (loadMeasurers[0], K);

    const int R = ring().getNumSamples();
    const int numSets = entries.getReference (0).ir->getNumBlockSets();
    const bool inputClear = buffer.hasBeenCleared();

    for (int done = 0; done < K;)
    {
        const int piece = juce::jmin (K - done, R - ringWritePosition);

        for (int ch = 0; ch < 2 && sharedHistory == nullptr; ++ch) // a shared history holds the input already
        {
            if (inputClear)
                inputRing.clear (ch, ringWritePosition, piece); // does nothing while the ring is all silence
            else
                inputRing.copyFrom (ch, ringWritePosition, buffer, ch, done, piece);
        }

        for (int i = 0; i < numSets; ++i)
            scheduleJobs (i, ringWritePosition, piece, position + done, bufferStart, jobs, false, feed);

        ringWritePosition += piece;
        if (ringWritePosition >= R)
            ringWritePosition = 0;
        done += piece;
    }
}

void ConvolutionEngine::runDueJobs (std::int64_t blockStart, int numSamples, std::vector<Job*>& jobs, std::int64_t queuedBefore)
{
    const juce::AudioProcessLoadMeasurer::ScopedTimer timer (loadMeasurers[1], numSamples);

    // The new jobs' items due before the horizon are this thread's, and so
    // are queued items that have come due since: those of jobs no worker was
    // woken for, or of workers running late. They are paced rather than done
    // at once: a partition of order q completes only every 2^q samples, and
    // its transforms would all land on that one block.
    // Jobs of partitions no longer than the head come every block or so
    // with as much work each: they are done at once, as pacing gains nothing.
    size_t queued = 0;
    for (auto* job : jobs)
    {
        if (job->getNextStart() >= horizon)
        {
            jobs[queued++] = job;
        }
        else if (job->order > headOrder)
        {
            job->pacedBefore = horizon;
            pacedJobs.push_back (job);
        }
        else
        {
            while (job->getNextStart() < horizon && job->execute())
            {
            }
            // Unheard, what no worker is woken for is done now, rather than queued and taken back later.
            while (resting && !wakesWorker (*job) && job->execute())
            {
            }
            if (job->getNextStart() == noDeadline)
                job->returnToPool();
            else
                jobs[queued++] = job;
        }
    }
    jobs.resize (queued);
    while (auto* job = queue.takeMostUrgent ([queuedBefore] (Job* j)
                                             { return j->getNextStart() < queuedBefore; }))
    {
        if (job->order > headOrder)
        {
            job->pacedBefore = queuedBefore;
            pacedJobs.push_back (job);
            continue;
        }
        bool more = true;
        while (more && job->getNextStart() < queuedBefore)
            more = job->execute();
        queue.putBack (job, more, wakesWorker (*job));
    }

    runPacedSteps (blockStart, numSamples);

    // Jobs whose own items are done go on to the workers, or back to their pool.
    size_t kept = 0;
    for (auto* job : pacedJobs)
    {
        const auto nextStart = job->getNextStepStart();
        if (nextStart == noDeadline)
        {
            job->returnToPool();
            continue;
        }
        // Unheard, what no worker is woken for is done now, rather than queued
        // and taken back later (it is a few products, and kept paced it would
        // cost more to look after than it spreads).
        if (nextStart >= job->pacedBefore && resting && !wakesWorker (*job))
        {
            while (job->execute())
            {
            }
            job->returnToPool();
            continue;
        }
        if (nextStart < job->pacedBefore)
            pacedJobs[kept++] = job;
        else
            jobs.push_back (job);
    }
    pacedJobs.resize (kept);
}

void ConvolutionEngine::runPacedSteps (std::int64_t b, int K)
{
    // The least work per block that meets every step's deadline (the end of
    // the block its output block starts in) if as much is done in each block
    // to come: the most, over the deadlines, of the work due by one over the
    // blocks left until it. Steps are taken earliest deadline first, older
    // jobs first at equal ones (the order contributions used to arrive in).
    if (pacedJobs.empty())
        return;

    std::array<std::int64_t, pacedBlocks + 1> due; // by the blocks left, up to the furthest
    int furthest = 0;
    auto blocksUntil = [b, K] (std::int64_t start)
    {
        return start < b + K ? 1 : (int) std::min<std::int64_t> (pacedBlocks, (start - b) / K + 1);
    };
    for (auto* job : pacedJobs)
        job->forEachStepBefore (std::max (job->pacedBefore, b + K), [&] (std::int64_t start, std::int64_t cost)
                                {
                                    const int d = blocksUntil (start);
                                    for (; furthest < d; ++furthest)
                                        due[(size_t) furthest + 1] = 0;
                                    due[(size_t) d] += cost; });

    std::int64_t share = 0, sum = 0;
    for (int d = 1; d <= furthest; ++d)
    {
        sum += due[(size_t) d];
        share = std::max (share, (sum + d - 1) / d);
    }

    std::int64_t done = 0;
    for (;;)
    {
        Job* earliest = nullptr;
        auto earliestStart = noDeadline;
        for (auto* job : pacedJobs)
        {
            const auto start = job->getNextStepStart();
            if (start < earliestStart && start < std::max (job->pacedBefore, b + K))
            {
                earliest = job;
                earliestStart = start;
            }
        }
        // Whatever starts in this block is done whatever it costs; the rest
        // while a step brings the work done nearer the share.
        if (earliest == nullptr || (earliestStart >= b + K && done + earliest->getNextStepCost() / 2 > share))
            break;
        done += earliest->executeStep();
    }
}

bool ConvolutionEngine::executePacedStep (std::int64_t before)
{
    for (auto* job : pacedJobs)
    {
        if (job->getNextStepStart() < before)
        {
            job->executeStep();
            return true;
        }
    }
    return false;
}

bool ConvolutionEngine::finishPacedJob()
{
    if (pacedJobs.empty())
        return false;
    auto* job = pacedJobs.front();
    pacedJobs.erase (pacedJobs.begin());
    while (job->execute())
    {
    }
    job->returnToPool();
    return true;
}

void ConvolutionEngine::dropPacedJobs()
{
    for (auto* job : pacedJobs)
        job->returnToPool();
    pacedJobs.clear();
}

void ConvolutionEngine::removeActiveBlock (size_t index)
{
    activeBlocks.erase (activeBlocks.begin() + (std::ptrdiff_t) index);
}

//==============================================================================
void ConvolutionEngine::processBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    processBlock (buffer, -1);
}

void ConvolutionEngine::processBlock (juce::AudioBuffer<float>& buffer, int historyPosition) noexcept
{
    processBlock (buffer, historyPosition, true);
}

void ConvolutionEngine::feed (const juce::AudioBuffer<float>& buffer, int historyPosition) noexcept
{
    if (sharedHistory == nullptr)
        return;
    // Not heard: the buffer is read, never written.
    auto& input = const_cast<juce::AudioBuffer<float>&> (buffer);
    processBlock (input, historyPosition, false);
}

void ConvolutionEngine::processBlock (juce::AudioBuffer<float>& buffer, int historyPosition, bool heard) noexcept
{
    const juce::ScopedLock sl (lock);
    finishResetIfIdle();
    scheduleFresh = false;
    const int K = buffer.getNumSamples();

    if (entries.isEmpty() || !prepared || buffer.getNumChannels() < 2 || (sharedHistory != nullptr && !followHistory (historyPosition)))
    {
        if (heard && !buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    if (K <= 0)
        return;

    if (K != currentBlockSize && K <= maxBlockSize && followsHostBlockSize())
    {
        const auto now = juce::Time::currentTimeMillis();
        if (now - lastPrepareTime > 1000)
        {
            lastPrepareTime = now;
            blockSizeMessage->blockSize = K;
            blockSizeMessage->post();
        }
    }

    if (K > currentBlockSize)
    {
        const bool inputClear = buffer.hasBeenCleared();
        auto* const* channels = buffer.getArrayOfWritePointers(); // marks the buffer not clear
        for (int start = 0; start < K; start += currentBlockSize)
        {
            juce::AudioBuffer<float> piece (channels, buffer.getNumChannels(), start, juce::jmin (currentBlockSize, K - start));
            if (!heard && inputClear)
                piece.clear(); // a view of silence: only marks it so
            processBlock (piece, sharedHistory != nullptr ? (historyPosition + start) % ring().getNumSamples() : -1, heard);
        }
        if (!heard && inputClear)
            buffer.clear();
        return;
    }

    const std::int64_t b = position;
    horizon = b + K + juce::jmax ((std::int64_t) (0.02 * sampleRate), (std::int64_t) maxBlockSize);
    resting = !heard;
    unheard.store (!heard, std::memory_order_relaxed);
    const int blockRingStart = ringWritePosition;

    newJobs.clear();
    pushInput (buffer, b, newJobs, Feed::processing);
    if (heard)
    {
        transformDirectInput (buffer, K);
        shareDirectSpectra (blockRingStart, K);
    }
    // After a catch-up the queue holds the work of every level at once, and
    // the workers woken for it are at it side by side: this thread takes
    // only what this block plays, the rest keeps its normal deadlines.
    runDueJobs (b, K, newJobs, caughtUp ? b + K : horizon);
    caughtUp = false;
    queue.addJobs (newJobs, countWorkerJobs (newJobs));
    queuedJobsMayReadRing = queuedJobsMayReadRing || !newJobs.empty();
    newJobs.clear();

    if (heard)
        processDirect (buffer, K);
    else
        keepDirectHistory (buffer, K);
    mixOutputBlocks (buffer, b, K, heard);

    position += K;
}

void ConvolutionEngine::keepDirectHistory (const juce::AudioBuffer<float>& buffer, int K) noexcept
{
    // As processDirect leaves it: the last N input samples.
    const int N = 1 << headOrder;
    jassert (K <= N);
    const bool inputClear = buffer.hasBeenCleared();
    for (int ch = 0; ch < 2; ++ch)
    {
        float* d = directInput[(size_t) ch].data();
        std::memmove (d, d + K, (size_t) (N - K) * sizeof (float));
        if (inputClear)
            std::memset (d + N - K, 0, (size_t) K * sizeof (float));
        else
            std::memcpy (d + N - K, buffer.getReadPointer (ch), (size_t) K * sizeof (float));
    }
}

void ConvolutionEngine::transformDirectInput (const juce::AudioBuffer<float>& buffer, int K) noexcept
{
    const juce::AudioProcessLoadMeasurer::ScopedTimer timer (loadMeasurers[2], K);

    const int h = headOrder;
    const int N = 1 << h;
    jassert (K <= N);
    const bool inputClear = buffer.hasBeenCleared();

    for (int ch = 0; ch < 2; ++ch)
    {
        float* d = directInput[(size_t) ch].data();
        if (inputClear)
            std::memset (d + N, 0, (size_t) K * sizeof (float));
        else
            std::memcpy (d + N, buffer.getReadPointer (ch), (size_t) K * sizeof (float));
        if (K < N)
            std::memset (d + N + K, 0, (size_t) (N - K) * sizeof (float));

        directLoud[(size_t) ch] = forwardFFT (work, h + 1, directInput[(size_t) ch], directSpectra[(size_t) ch]);
    }
}

void ConvolutionEngine::shareDirectSpectra (int blockRingStart, int K) noexcept
{
    // A block exactly as long as the head, on a partition boundary, completes
    // a partition of that size (of set 1, or of set 0) whose two halves are
    // just what the direct path has transformed: that job takes its spectra.
    const int h = headOrder;
    if (K != (1 << h))
        return;

    const float* blockStart = ring().getReadPointer (0, blockRingStart);
    for (auto* job : newJobs)
        if (job->order == h && job->currentLeft == blockStart)
            job->useSpectra (directSpectra[0], directLoud[0], directSpectra[1], directLoud[1]);
}

void ConvolutionEngine::processDirect (juce::AudioBuffer<float>& buffer, int K) noexcept
{
    const juce::AudioProcessLoadMeasurer::ScopedTimer timer (loadMeasurers[2], K);

    const int h = headOrder;
    const int N = 1 << h;
    const auto twoN = (size_t) 2 * N;

    for (int ch = 0; ch < 2; ++ch)
    {
        float* d = directInput[(size_t) ch].data();
        const auto& directSpectrum = directSpectra[(size_t) ch];
        directAccumulator.clear (twoN);

        if (directLoud[(size_t) ch])
        {
            for (auto& e : entries)
            {
                if (e.gain == 0.0f)
                    continue;

                auto head = e.ir->getHead();
                if (head == nullptr || head->isSilent (ch))
                    continue;

                const auto& spectrum = head->getSpectrum (ch);
                const auto n = std::min ({spectrum.capacity(), directSpectrum.capacity(), twoN});
                multiplyAccumulate (directSpectrum.data(), spectrum.data(), directAccumulator.data(), n, e.gain);
            }
        }

        inverseFFT (work, h + 1, directAccumulator, directAccumulator);

        auto* out = buffer.getWritePointer (ch);
        const float scale = 0.5f / (float) N;
        juce::FloatVectorOperations::multiply (out, directAccumulator.data() + N, scale, K);

        std::memmove (d, d + K, (size_t) N * sizeof (float));
    }
}

void ConvolutionEngine::mixOutputBlocks (juce::AudioBuffer<float>& buffer, std::int64_t b, int K, bool heard) noexcept
{
    const juce::AudioProcessLoadMeasurer::ScopedTimer timer (loadMeasurers[3], K);

    blocksToRemove.clear();
    // Sized for every pooled block, and each active block is one of them.
    const size_t capacity = waitingRing.size();
    jassert (capacity >= activeBlocks.size());
    size_t head = 0, count = 0;

    for (size_t j = 0; j < activeBlocks.size(); ++j)
    {
        auto* block = activeBlocks[j].get();
        if (block->start >= b + K)
            continue;

        if (std::max<std::int64_t> (0, b - block->start) >= block->size / 2)
        {
            block->active = false; // its output is used up
            blocksToRemove.push_back (j);
        }
        else if (count < capacity)
        {
            waitingRing[(head + count++) % capacity] = {j, 0};
        }
    }

    while (count > 0)
    {
        const auto w = waitingRing[head];
        head = (head + 1) % capacity;
        --count;

        auto* block = activeBlocks[w.index].get();

        if (block->pending.load() <= 0)
        {
            if (block->spectral && heard)
            {
                block->finishSpectra (ownScratch.work);
                block->spectral = false;
            }

            const auto o = (int) std::max<std::int64_t> (0, block->start - b);
            const auto p = (int) (block->size / 2 + std::max<std::int64_t> (0, b - block->start));
            const int n = juce::jmin (block->size - p, K - o);

            for (auto& e : entries)
            {
                if (e.ir != block->ir)
                    continue;

                for (int done = 0; done < n && e.gain != 0.0f && heard;)
                {
                    const int from = p - block->size / 2 + done;
                    const int run = juce::jmin (n - done, block->playedRun (from));
                    for (int ch = 0; ch < 2; ++ch)
                        juce::FloatVectorOperations::addWithMultiply (buffer.getWritePointer (ch, o + done), block->played (ch, from), e.gain, run);
                    done += run;
                }
                break;
            }
            // What has been played of a block computed in one go goes back at
            // once: the next block of its set may take it.
            block->releasePlayed (p + n - block->size / 2);

            if (p + n == block->size)
                blocksToRemove.push_back (w.index);
        }
        else
        {
            bool again = true;
            const int tries = w.tries + 1;

            if (w.tries >= 16 && w.tries % 16 == 0)
            {
                ++waitCount;
                ++totalWaitCount;

                // Rather than wait for a worker, do the queued (or paced) work this buffer needs first.
                if (!executeQueuedJob (b + K) && !executePacedStep (b + K))
                {
                    if (queue.countQueued() > 0)
                        std::this_thread::yield();
                    // The worker that brought the last contribution may have left
                    // the queue since we looked: the queue's lock makes its result
                    // visible now. Only a block still unfinished is given up.
                    else if (block->pending.load() > 0)
                        again = false; // nobody will finish it: its output is left out of this buffer
                }
            }

            if (again)
            {
                waitingRing[(head + count++) % capacity] = {w.index, tries};
            }
        }
    }

    std::sort (blocksToRemove.begin(), blocksToRemove.end(), [] (size_t x, size_t y)
               { return x > y; });
    for (auto index : blocksToRemove)
        removeActiveBlock (index);
}

//==============================================================================
void ConvolutionEngine::prime (const juce::AudioBuffer<float>& input, std::int64_t samplesStillToCome) noexcept
{
    prime (input, samplesStillToCome, -1);
}

void ConvolutionEngine::captureQueuedInput() noexcept
{
    const juce::ScopedLock sl (lock);
    captureQueuedInputLocked();
}

void ConvolutionEngine::captureQueuedInputLocked() noexcept
{
    for (auto* job : pacedJobs)
        job->captureInputIfNeeded();
    if (!queuedJobsMayReadRing)
        return;
    queue.forEachQueued ([] (Job* job)
                         { job->captureInputIfNeeded(); });
    queuedJobsMayReadRing = false;
}

void ConvolutionEngine::prime (const juce::AudioBuffer<float>& input, std::int64_t samplesStillToCome, int historyPosition) noexcept
{
    const juce::ScopedLock sl (lock);
    finishResetIfIdle();
    scheduleFresh = false;
    const int K = input.getNumSamples();

    if (entries.isEmpty() || !prepared || input.getNumChannels() < 2 || K <= 0 || (sharedHistory != nullptr && !followHistory (historyPosition, K + juce::jmax ((std::int64_t) 0, samplesStillToCome))))
        return;

    const int chunk = primeChunkSize();
    if (K > chunk)
    {
        for (int start = 0; start < K; start += chunk)
        {
            const int length = juce::jmin (chunk, K - start);
            const juce::AudioBuffer<float> piece (const_cast<float* const*> (input.getArrayOfReadPointers()),
                                                  input.getNumChannels(), start, length);
            prime (piece, samplesStillToCome + (K - start - length),
                   sharedHistory != nullptr ? (historyPosition + start) % ring().getNumSamples() : -1);
        }
        return;
    }

    const std::int64_t t = position + K;
    horizon = t + maxBlockSize;
    resting = false; // a catch-up's work is the workers' as well
    unheard.store (false, std::memory_order_relaxed);

    newJobs.clear();
    // Nobody waits for the workers while priming, and the ring may take in
    // more than it keeps before they get to what is queued: queued jobs copy
    // their input first. Jobs made while priming copy theirs when made, so
    // one pass after processing covers a whole catch-up.
    captureQueuedInputLocked();
    // Output blocks over before the engine next plays get no contributions,
    // and those it holds already go first: what the chunk needs then fits the
    // pools, however long the chunk.
    const auto nextPlayed = t + juce::jmax ((std::int64_t) 0, samplesStillToCome);
    for (auto j = activeBlocks.size(); j-- > 0;)
    {
        if (activeBlocks[j]->start + activeBlocks[j]->size / 2 < nextPlayed)
        {
            activeBlocks[j]->active = false;
            removeActiveBlock (j);
        }
    }

    pushInput (input, nextPlayed, newJobs, Feed::priming);

    // Nothing is executed here: after a long gap much of what is left falls
    // due at once, at the next block, and the workers woken now take it on
    // meanwhile, side by side, rather than the audio thread alone.
    queue.addJobs (newJobs, countWorkerJobs (newJobs));
    caughtUp = caughtUp || !newJobs.empty();
    newJobs.clear();

    // The head convolution needs the last N input samples too, or the first
    // block after priming would use the history from before the gap.
    const int N = (int) directInput[0].capacity() / 2;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* d = directInput[(size_t) ch].data();
        const int keep = juce::jmax (0, N - K);
        const int fresh = N - keep;
        std::memmove (d, d + (N - keep), (size_t) keep * sizeof (float));
        if (input.hasBeenCleared())
            std::memset (d + keep, 0, (size_t) fresh * sizeof (float));
        else
            std::memcpy (d + keep, input.getReadPointer (ch, K - fresh), (size_t) fresh * sizeof (float));
    }

    position += K;
}

int ConvolutionEngine::primeChunkSize() const noexcept
{
    // Longer chunks than the block: far fewer passes over the sets and the
    // queue in a long catch-up. The ring takes a chunk and the partitions
    // its jobs copy, before and after it, at once.
    return juce::jmax (currentBlockSize, juce::jmin (largestPrimeChunk, ring().getNumSamples() / 4));
}

int ConvolutionEngine::getResponseLength() const noexcept
{
    const juce::ScopedLock sl (lock);
    int length = 0;
    for (auto& e : entries)
        length = juce::jmax (length, e.ir->getLength());
    return prepared ? length : 0;
}

//==============================================================================
void ConvolutionEngine::fillDirectHistoryFromRing()
{
    const int N = (int) directInput[0].capacity() / 2;
    const int R = ring().getNumSamples();

    for (int ch = 0; ch < 2; ++ch)
    {
        float* d = directInput[(size_t) ch].data();
        const float* samples = ring().getReadPointer (ch);
        for (int i = 0; i < N; ++i)
        {
            int r = ringWritePosition - N + i;
            while (r < 0)
                r += R;
            d[i] = position - N + i < startPosition ? 0.0f : samples[r];
        }
    }
}

void ConvolutionEngine::changeBlockSize (int blockSize)
{
    const juce::ScopedLock sl (lock);
    scheduleFresh = false;
    if (!prepared || entries.isEmpty())
        return;

    // Never a head longer than the prepared one: blocks up to it are processed whole.
    const int o = juce::jmin (ImpulseResponse::orderForBlockSize (juce::jlimit (1, ImpulseResponse::maxBlockSize, blockSize)),
                              entries.getReference (0).ir->getPreparedOrder());
    const int N = 1 << o;

    for (auto& e : entries)
    {
        auto head = e.ir->getHead();
        if (head == nullptr || head->order != o)
            e.ir->prepareHead (o);
    }

    currentBlockSize = N;
    prepareDirectBuffers();
    // Keep the head's history, so that the output stays continuous.
    fillDirectHistoryFromRing();

    for (auto j = activeBlocks.size(); j-- > 0;)
    {
        if (activeBlocks[j]->setIndex == 0)
        {
            activeBlocks[j]->active = false; // items still queued for it are skipped
            removeActiveBlock (j);
        }
    }

    reservePools();

    auto* first = entries.getReference (0).ir;
    if (auto set0 = first->getBlockSet (0))
    {
        // Schedule the recent input again for the new set 0, so that output
        // still to be played gets its contributions.
        const int R = ring().getNumSamples();
        const int e = (set0->blocks.size() + 1) * N + ringWritePosition % N;
        int d = ringWritePosition - e;
        if (d < 0)
            d += R;

        std::vector<Job*> jobs;
        scheduleJobs (0, d, e, position - e, position, jobs, true, Feed::rescheduling);
        queue.addJobs (jobs);
        reserveContainers(); // the pools may have grown for these
    }

    lastPrepareTime = juce::Time::currentTimeMillis();
}
} // namespace zuconv
