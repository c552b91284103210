#include "ConvolutionTestSupport.h"
#include "ScopedAllocationCounter.h"

#include "convolution/ConvolutionEngine.h"
#include "support/PendingWork.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

using namespace zuconv;

namespace convolutionengine
{
namespace
{
constexpr double rate = 44100.0;

std::unique_ptr<ImpulseResponse> makeIR (int length, int seed = 1)
{
    auto ir = std::make_unique<ImpulseResponse>();
    ir->name = "test";
    ir->source = convtest::makeResponse (length, seed);
    ir->sourceSampleRate = rate;
    ir->normalise = true;
    return ir;
}

/** Runs the engine in place over the whole buffer, in blocks of the sizes nextBlock gives. */
void run (ConvolutionEngine& engine, juce::AudioBuffer<float>& audio, const std::function<int (int)>& nextBlock, int from = 0, int to = -1)
{
    if (to < 0)
        to = audio.getNumSamples();
    for (int pos = from; pos < to;)
    {
        const int K = juce::jmin (nextBlock (pos), to - pos);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, pos, K);
        engine.processBlock (block);
        pos += K;
    }
}

std::function<int (int)> fixedBlocks (int size)
{
    return [size] (int)
    { return size; };
}

std::function<int (int)> randomBlocks (int largest, int seed)
{
    auto random = std::make_shared<juce::Random> (seed);
    return [random, largest] (int)
    { return 1 + random->nextInt (largest); };
}

double compare (const juce::AudioBuffer<float>& out, const std::vector<std::vector<double>>& ref, int from, int length)
{
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        worst = std::max (worst, convtest::relativeError (out.getReadPointer (ch), ref[(size_t) ch], from, length));
    return worst;
}

/** Threads of this process whose system name is the workers' (15 characters kept). */
int countWorkerThreads()
{
    int n = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        n += entry.getFile().getChildFile ("comm").loadFileAsString().trim() == "JobQueue::Threa" ? 1 : 0;
    return n;
}

/** The worker count once workers of earlier tests have left the list. */
int settledWorkerThreadCount()
{
    int last = countWorkerThreads(), stableFor = 0;
    for (int i = 0; i < 300 && stableFor < 5; ++i)
    {
        juce::Thread::sleep (10);
        const int now = countWorkerThreads();
        stableFor = now == last ? stableFor + 1 : 0;
        last = now;
    }
    return last;
}

/** Catches a resting engine on the history up to pos, as the reverb does:
    from no further back than the response reaches, or from where it stopped
    playing. Returns the allocations it made. */
size_t catchUpFromHistory (ConvolutionEngine& engine, juce::AudioBuffer<float>& history, int stoppedAt, int pos)
{
    const int historyLength = history.getNumSamples();
    const int from = std::max (stoppedAt, pos - engine.getResponseLength());
    if (from > stoppedAt)
        engine.reset();
    size_t allocations = 0;
    for (int at = from; at < pos;)
    {
        const int piece = std::min (pos - at, historyLength - at % historyLength);
        const juce::AudioBuffer<float> view (history.getArrayOfWritePointers(), 2, at % historyLength, piece);
        at += piece;
        const kelotest::ScopedAllocationCounter counter;
        engine.prime (view, pos - at, (at - piece) % historyLength);
        allocations += counter.getCount();
    }
    return allocations;
}

/** The first frame at which the two differ in any bit (-1: none). */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (std::memcmp (a.getReadPointer (ch, i), b.getReadPointer (ch, i), sizeof (float)) != 0)
                return i;
    return -1;
}

constexpr double tolerance = 1.0e-5; // relative to the reference's peak
} // namespace

//==============================================================================
// Output against direct convolution with the prepared, normalised response,
// from the first sample on (no added latency), over the whole response: an
// impulse, a few more and a noise burst reach every partition and set.
struct EngineCase
{
    const char* name;
    int preparedBlockSize;
    std::function<int (int)> blocks;
};

class EngineMatchesDirectConvolution : public ::testing::TestWithParam<int>
{
};

TEST_P (EngineMatchesDirectConvolution, ForEveryBlockSize)
{
    const int responseLength = GetParam();
    const std::vector<EngineCase> cases = {
        {"32", 32, fixedBlocks (32)},
        {"64", 64, fixedBlocks (64)},
        {"512", 512, fixedBlocks (512)},
        {"1000", 1000, fixedBlocks (1000)},
        {"1000, varying host blocks", 1000, randomBlocks (1000, 3)},
        {"512, host blocks of 1536 split", 512, fixedBlocks (1536)},
        {"40000, clamped to 32768", 40000, fixedBlocks (40000)},
    };

    const auto input = convtest::makeSparseInput ({0, 777, 2500, 6001}, 1000, 128);
    std::vector<std::vector<double>> ref;
    int refLength = -1;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("block ") + c.name + ", response " + std::to_string (responseLength));
        // "One block": as long as the block the engine runs with.
        const int length = responseLength > 0 ? responseLength : std::min (c.preparedBlockSize, 32768);
        auto ir = makeIR (length);
        const int total = 6001 + length + 300;
        if (length != refLength) // the reference depends on the response alone
        {
            ref = convtest::convolveSparse (input, convtest::normalisedResponse (ir->source), total);
            refLength = length;
        }

        ConvolutionEngine engine;
        engine.setImpulseResponse (ir.get(), 1.0f);
        engine.prepare (c.preparedBlockSize, rate);

        auto audio = input.render (total);
        run (engine, audio, c.blocks);
        EXPECT_LT (compare (audio, ref, 0, total), tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P (Responses, EngineMatchesDirectConvolution, ::testing::Values (0, 20000, 88200),
                          [] (const auto& info)
                          { return info.param == 0 ? std::string ("OneBlock") : std::to_string (info.param) + "Samples"; });

TEST (ConvolutionEngine, DenseInputMatchesDirectConvolution)
{
    // Noise everywhere, so that every output block sums many input partitions.
    const int length = 20000, inputLength = 24000, total = inputLength + length;
    auto ir = makeIR (length, 5);
    const auto h = convtest::normalisedResponse (ir->source);

    juce::AudioBuffer<float> input (2, total);
    input.clear();
    juce::Random r (9);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < inputLength; ++i)
            input.setSample (ch, i, r.nextFloat() - 0.5f);

    // Direct convolution at every 61st sample.
    std::vector<int> positions;
    std::vector<double> expected[2];
    double peak = 0.0;
    for (int t = 0; t < total; t += 61)
    {
        positions.push_back (t);
        for (int ch = 0; ch < 2; ++ch)
        {
            double y = 0.0;
            const float* x = input.getReadPointer (ch);
            const double* hc = h[(size_t) ch].data();
            for (int j = std::max (0, t - length + 1); j <= std::min (t, inputLength - 1); ++j)
                y += (double) x[j] * hc[t - j];
            expected[ch].push_back (y);
            peak = std::max (peak, std::abs (y));
        }
    }

    for (auto [prepared, blocks] : {std::pair{64, fixedBlocks (64)}, std::pair{1000, randomBlocks (1000, 4)}})
    {
        ConvolutionEngine engine;
        engine.setImpulseResponse (ir.get(), 1.0f);
        engine.prepare (prepared, rate);
        auto audio = input;
        run (engine, audio, blocks);

        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < positions.size(); ++i)
                worst = std::max (worst, std::abs (audio.getSample (ch, positions[i]) - expected[ch][i]));
        EXPECT_LT (worst / peak, tolerance) << "prepared block " << prepared;
    }
}

TEST (ConvolutionEngine, GainScalesAndZeroGainSilences)
{
    auto ir = makeIR (20000);
    const auto h = convtest::normalisedResponse (ir->source);
    const auto input = convtest::makeSparseInput ({0, 3000}, 500, 64);
    const int total = 24000;
    auto ref = convtest::convolveSparse (input, h, total);

    for (float gain : {0.5f, 0.0f})
    {
        ConvolutionEngine engine;
        engine.setImpulseResponse (ir.get(), gain);
        engine.prepare (256, rate);
        auto audio = input.render (total);
        run (engine, audio, fixedBlocks (256));

        if (gain == 0.0f)
        {
            EXPECT_EQ (kelotest::peak (audio), 0.0f);
            continue;
        }
        auto scaled = ref;
        for (auto& ch : scaled)
            for (auto& v : ch)
                v *= gain;
        EXPECT_LT (compare (audio, scaled, 0, total), tolerance);
    }
}

TEST (ConvolutionEngine, ResetSilencesTheTailAndRestartsAtZero)
{
    auto ir = makeIR (20000);
    const auto h = convtest::normalisedResponse (ir->source);
    ConvolutionEngine engine;
    engine.setImpulseResponse (ir.get(), 1.0f);
    engine.prepare (512, rate);

    auto first = convtest::makeSparseInput ({0}, 100, 50).render (4096);
    run (engine, first, fixedBlocks (512));
    ASSERT_GT (kelotest::peak (first), 0.0f);

    engine.reset();
    juce::AudioBuffer<float> silence (2, 8192);
    silence.clear();
    run (engine, silence, fixedBlocks (512));
    EXPECT_EQ (kelotest::peak (silence), 0.0f);

    // After a reset the schedule starts from position 0 again.
    engine.reset();
    const auto input = convtest::makeSparseInput ({0, 1234}, 300, 40);
    auto again = input.render (24000);
    run (engine, again, fixedBlocks (512));
    EXPECT_LT (compare (again, convtest::convolveSparse (input, h, 24000), 0, 24000), tolerance);
}

TEST (ConvolutionEngine, ReleasingTheResponseFreesItsMemoryUntilOneIsSetAgain)
{
    auto ir = makeIR (20000);
    const auto h = convtest::normalisedResponse (ir->source);
    ConvolutionEngine engine;
    engine.setImpulseResponse (ir.get(), 1.0f);
    engine.prepare (512, rate);
    auto first = convtest::makeSparseInput ({0}, 100, 50).render (8192);
    run (engine, first, fixedBlocks (512));
    ASSERT_GT (engine.getNumPooledJobs(), 0);
    ASSERT_GT (engine.getNumPooledOutputBlocks(), 0);

    // Released in the middle of a tail: nothing kept, and silence.
    engine.releaseResponse();
    EXPECT_EQ (engine.getNumPooledJobs(), 0);
    EXPECT_EQ (engine.getNumPooledOutputBlocks(), 0);
    EXPECT_EQ (engine.getInputRingLength(), 0);
    auto silent = convtest::makeSparseInput ({0}, 100, 50).render (2048);
    run (engine, silent, fixedBlocks (512));
    EXPECT_EQ (kelotest::peak (silent), 0.0f);

    // Set again, it convolves from silence as a new engine would.
    engine.setImpulseResponse (ir.get(), 1.0f);
    const auto input = convtest::makeSparseInput ({0, 1234}, 300, 40);
    auto again = input.render (24000);
    run (engine, again, fixedBlocks (512));
    EXPECT_LT (compare (again, convtest::convolveSparse (input, h, 24000), 0, 24000), tolerance);
}

TEST (ConvolutionEngine, AResponseMadeReadyAheadIsSwappedInWithoutAllocatingAndPlaysTheSame)
{
    // While one response plays, the next (longer, so larger ring and pools) is
    // made ready; setting it then only swaps, and it convolves from silence as
    // one set without preparation does.
    auto first = makeIR (20000, 1), next = makeIR (150000, 2);
    const auto h = convtest::normalisedResponse (next->source);
    ConvolutionEngine engine;
    engine.setImpulseResponse (first.get(), 1.0f);
    engine.prepare (512, rate);
    auto warm = convtest::makeSparseInput ({0}, 100, 50).render (8192);
    run (engine, warm, fixedBlocks (512));

    engine.prepareFor (next.get());
    EXPECT_EQ (engine.getInputRingLength(), ConvolutionEngine::ringGranularity) << "the playing ring is left alone";
    {
        const kelotest::ScopedAllocationCounter counter;
        engine.setImpulseResponse (next.get(), 1.0f);
        EXPECT_EQ (counter.getCount(), 0u);
    }
    EXPECT_EQ (engine.getInputRingLength(), 2 * ConvolutionEngine::ringGranularity);

    const auto input = convtest::makeSparseInput ({0, 1234}, 300, 40);
    auto out = input.render (24000);
    run (engine, out, fixedBlocks (512));
    EXPECT_LT (compare (out, convtest::convolveSparse (input, h, 24000), 0, 24000), tolerance);

    // Made ready for a response that is not set after all: nothing is kept.
    engine.prepareFor (first.get());
    engine.discardPrepared();
    engine.setImpulseResponse (first.get(), 1.0f);
    EXPECT_EQ (engine.getInputRingLength(), ConvolutionEngine::ringGranularity);
}

TEST (ConvolutionEngine, PrimeBuildsTheTailOfMissedInput)
{
    // An engine that skipped [gapStart, gapEnd) and is then primed with that
    // input continues exactly as one that never stopped.
    auto ir = makeIR (20000);
    const auto h = convtest::normalisedResponse (ir->source);
    const auto input = convtest::makeSparseInput ({0, 2100, 5300, 6200}, 4900, 300);
    const int total = 30000, gapStart = 4608, gapEnd = 4608 + 1536 + 100;
    const auto ref = convtest::convolveSparse (input, h, total);

    ConvolutionEngine engine;
    engine.setImpulseResponse (ir.get(), 1.0f);
    engine.prepare (512, rate);

    auto audio = input.render (total);
    run (engine, audio, fixedBlocks (512), 0, gapStart);
    for (int pos = gapStart; pos < gapEnd; pos += 512)
    {
        const int K = std::min (512, gapEnd - pos);
        const juce::AudioBuffer<float> chunk (audio.getArrayOfWritePointers(), 2, pos, K);
        engine.prime (chunk);
    }
    run (engine, audio, fixedBlocks (512), gapEnd, total);

    EXPECT_LT (compare (audio, ref, 0, gapStart), tolerance);
    EXPECT_LT (compare (audio, ref, gapEnd, total - gapEnd), tolerance);
}

TEST (ConvolutionEngine, SilenceWithoutResponseOrPreparation)
{
    juce::AudioBuffer<float> audio (2, 256);
    kelotest::fillSine (audio, rate, 440.0);

    ConvolutionEngine engine;
    engine.prepare (256, rate);
    engine.processBlock (audio); // no response
    EXPECT_TRUE (audio.hasBeenCleared());

    auto ir = makeIR (1000);
    ConvolutionEngine unprepared;
    unprepared.setImpulseResponse (ir.get(), 1.0f);
    kelotest::fillSine (audio, rate, 440.0);
    unprepared.processBlock (audio);
    EXPECT_EQ (kelotest::peak (audio), 0.0f);

    // A one-channel buffer gets silence, not a crash.
    engine.setImpulseResponse (ir.get(), 1.0f);
    juce::AudioBuffer<float> mono (1, 256);
    kelotest::fillSine (mono, rate, 440.0);
    engine.processBlock (mono);
    EXPECT_EQ (kelotest::peak (mono), 0.0f);

    // Setting no response silences an engine that had one.
    juce::AudioBuffer<float> impulse (2, 256);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    engine.processBlock (impulse);
    EXPECT_GT (kelotest::peak (impulse), 0.0f);
    engine.setImpulseResponse (nullptr, 1.0f);
    kelotest::fillSine (audio, rate, 440.0);
    engine.processBlock (audio);
    EXPECT_EQ (kelotest::peak (audio), 0.0f);
}

TEST (ConvolutionEngine, EnginesShareNamedWorkersJoinedWithTheLastEngine)
{
    const int before = settledWorkerThreadCount();
    const int poolSize = WorkerPool::sizeForMachine();
    {
        ConvolutionEngine a, b;
        ASSERT_EQ (a.getNumWorkers(), poolSize);
        ASSERT_EQ (b.getNumWorkers(), poolSize);
        for (int i = 0; i < poolSize; ++i)
        {
            EXPECT_EQ (a.getWorker (i), b.getWorker (i));
            EXPECT_EQ (a.getWorker (i)->getThreadName(), "JobQueue::Thread");
            EXPECT_TRUE (a.getWorker (i)->isThreadRunning());
        }
        EXPECT_TRUE (kelotest::pumpUntil ([&]
                                          { return countWorkerThreads() == before + poolSize; }));
    }
    // Joined: a finished worker leaves the thread list within moments.
    EXPECT_TRUE (kelotest::pumpUntil ([&]
                                      { return countWorkerThreads() == before; }));
}

TEST (ConvolutionEngine, DestroyedWhileWorkersAreBusy)
{
    // Destruction stops and joins the workers in the middle of a long tail,
    // with jobs still queued; the sanitizer builds watch it for races and
    // leaks. Up to then the output is the direct convolution, and afterwards
    // no worker is left behind.
    const int before = settledWorkerThreadCount();
    const int total = 64 * 40;
    const auto input = convtest::makeSparseInput ({0, 700, 1500}, 200, 128);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        auto ir = makeIR (88200, i + 1);
        auto engine = std::make_unique<ConvolutionEngine>();
        engine->setImpulseResponse (ir.get(), 1.0f);
        engine->prepare (64, rate);
        auto audio = input.render (total);
        run (*engine, audio, fixedBlocks (64));
        engine.reset();

        EXPECT_LT (compare (audio, convtest::convolveSparse (input, convtest::normalisedResponse (ir->source), total), 0, total), tolerance);
    }

    EXPECT_TRUE (kelotest::pumpUntil ([&]
                                      { return countWorkerThreads() == before; }));
}

TEST (ConvolutionEngine, AudioThreadAllocatesNothing)
{
    // From the first block on, blocks of any size up to the prepared one,
    // priming and resets take everything from what preparation reserved.
    auto ir = makeIR (88200);
    ConvolutionEngine engine;
    engine.setImpulseResponse (ir.get(), 1.0f);
    engine.prepare (64, rate);

    juce::AudioBuffer<float> block (2, 64);
    juce::Random r (1);
    auto processNoise = [&] (int K)
    {
        juce::AudioBuffer<float> piece (block.getArrayOfWritePointers(), 2, 0, K);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < K; ++i)
                piece.setSample (ch, i, r.nextFloat() - 0.5f);
        engine.processBlock (piece);
    };

    const kelotest::ScopedAllocationCounter counter;
    for (int i = 0; i < 1400; ++i)
        processNoise (64);
    for (int i = 0; i < 700; ++i)
        processNoise (1 + r.nextInt (64));
    engine.prime (block);
    engine.reset();
    for (int i = 0; i < 700; ++i)
        processNoise (64);
    EXPECT_EQ (counter.getCount(), 0u);
}

TEST (ConvolutionEngine, StarvedWorkersCostTheAudioThreadNoAllocationAndNoSamples)
{
    // Workers that get no time at all: the audio thread does their work as it
    // comes within its horizon, with the jobs and output blocks reserved at
    // preparation.
    // Priming, which waits for nobody, runs far ahead of them and drains the
    // queue itself when the pools run dry; the output stays exact throughout.
    auto ir = makeIR (20000);
    const auto h = convtest::normalisedResponse (ir->source);
    const auto input = convtest::makeSparseInput ({0, 1111, 5000, 9000, 23000}, 2000, 300);
    const int total = 42000, gapStart = 10240, gapEnd = gapStart + 12000;
    const auto ref = convtest::convolveSparse (input, h, total);

    ConvolutionEngine engine;
    engine.setImpulseResponse (ir.get(), 1.0f);
    engine.prepare (64, rate);
    const int jobs = engine.getNumPooledJobs(), blocks = engine.getNumPooledOutputBlocks();

    auto audio = input.render (total);
    const auto hostBlocks = randomBlocks (64, 5);
    const auto fullBlocks = fixedBlocks (64);
    engine.setWorkersHeld (true);
    {
        const kelotest::ScopedAllocationCounter counter;
        run (engine, audio, hostBlocks, 0, gapStart);
        for (int pos = gapStart; pos < gapEnd; pos += 64)
        {
            const juce::AudioBuffer<float> chunk (audio.getArrayOfWritePointers(), 2, pos, std::min (64, gapEnd - pos));
            engine.prime (chunk);
        }
        run (engine, audio, fullBlocks, gapEnd, total);
        EXPECT_EQ (counter.getCount(), 0u);
    }
    engine.setWorkersHeld (false);

    EXPECT_EQ (engine.getNumPooledJobs(), jobs);
    EXPECT_EQ (engine.getNumPooledOutputBlocks(), blocks);
    EXPECT_EQ (engine.getWaitCount(), 0u); // it did their work as it fell due, never waiting on them
    EXPECT_LT (compare (audio, ref, 0, gapStart), tolerance);
    EXPECT_LT (compare (audio, ref, gapEnd, total - gapEnd), tolerance);
}

// Contributions reach an output block in the order its jobs are executed,
// which sets the block's rounding. Offline the output must be the same
// whenever the workers get time and whichever job they end first: here the
// real workers are held and a worker's visits are made between the blocks
// (all the work queued, the most or the least urgent job first, or none),
// the same samples every time. In real time the visits take work.
TEST (ConvolutionEngine, OfflineOutputIsTheSameWhicheverWayTheWorkersTakeTheJobs)
{
    auto ir = makeIR (30000, 11);
    const int total = 48000;
    juce::AudioBuffer<float> input (2, total);
    juce::Random r (13);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            input.setSample (ch, i, r.nextFloat() - 0.5f);

    enum class Visits
    {
        none,
        mostUrgentFirst,
        leastUrgentFirst
    };
    struct Render
    {
        juce::AudioBuffer<float> audio;
        int visits = 0;
    };
    const auto render = [&] (Visits visits, bool offline)
    {
        Render result{input};
        JobScratch scratch;
        ConvolutionEngine engine;
        engine.setImpulseResponse (ir.get(), 1.0f);
        engine.prepare (256, rate);
        engine.setWorkersHeld (true);
        engine.setOffline (offline);
        const auto blocks = randomBlocks (256, 3);
        for (int pos = 0; pos < total;)
        {
            const int K = juce::jmin (blocks (pos), total - pos);
            juce::AudioBuffer<float> block (result.audio.getArrayOfWritePointers(), 2, pos, K);
            engine.processBlock (block);
            pos += K;
            if (visits != Visits::none)
                while (engine.runWorkerVisit (scratch, visits == Visits::leastUrgentFirst))
                    ++result.visits;
        }
        engine.setWorkersHeld (false);
        return result;
    };

    const auto reference = render (Visits::none, true);
    for (const auto visits : {Visits::mostUrgentFirst, Visits::leastUrgentFirst})
    {
        SCOPED_TRACE (visits == Visits::leastUrgentFirst ? "least urgent first" : "most urgent first");
        const auto offline = render (visits, true);
        EXPECT_EQ (offline.visits, 0);
        EXPECT_EQ (firstDifference (offline.audio, reference.audio), -1);
        EXPECT_GT (render (visits, false).visits, 0);
    }
}

TEST (ConvolutionEngine, PrimingPastTheRingLengthWithStarvedWorkersStaysExact)
{
    // Primed over more than the input ring holds, in the largest blocks,
    // while the workers get no time: what is queued from the start of the gap
    // still feeds the output after it, and the ring has been written over
    // since.
    auto ir = makeIR (125000, 3);
    const auto h = convtest::normalisedResponse (ir->source);
    const auto input = convtest::makeSparseInput ({100, 20000, 99000, 105000, 140000}, 110000, 100);
    const int block = 16384, total = 180000, gapStart = block, gapEnd = 147456;
    const auto ref = convtest::convolveSparse (input, h, total);

    ConvolutionEngine engine;
    engine.setImpulseResponse (ir.get(), 1.0f);
    engine.prepare (block, rate);
    ASSERT_EQ (engine.getInputRingLength(), 131072);

    auto audio = input.render (total);
    engine.setWorkersHeld (true);
    run (engine, audio, fixedBlocks (block), 0, gapStart);
    for (int pos = gapStart; pos < gapEnd; pos += block)
    {
        const juce::AudioBuffer<float> chunk (audio.getArrayOfWritePointers(), 2, pos, std::min (block, gapEnd - pos));
        engine.prime (chunk);
    }
    run (engine, audio, fixedBlocks (block), gapEnd, total);
    engine.setWorkersHeld (false);

    EXPECT_LT (compare (audio, ref, gapEnd, total - gapEnd), tolerance);
}

TEST (ConvolutionEngine, OnASharedHistoryItStartsSilentAnywhereAndCatchesUpExactly)
{
    // The owner's history holds noise from before the engine's start, which
    // must read as silence; the engine starts at an odd place in it, the
    // history wraps, and the engine is not called for a while and then primed
    // from the history, for less and for more than its partitions reach back. Every stretch it plays matches
    // direct convolution from the start, and no call allocates.
    enum Mode
    {
        play,
        skipThenPrime
    };
    struct Phase
    {
        int length;
        Mode mode;
    };
    const std::vector<Phase> phases{{20480, play}, {3072, skipThenPrime}, {10240, play}, {60416, skipThenPrime}, {10240, play}, {4096, skipThenPrime}, {10240, play}, {70144, skipThenPrime}, {20480, play}};
    int total = 0;
    for (auto& phase : phases)
        total += phase.length;

    auto ir = makeIR (90000, 5);
    const auto h = convtest::normalisedResponse (ir->source);
    const auto input = convtest::makeSparseInput ({0, 2100, 21000, 24000, 40000, 90000, 110000, 128000, 150000, 185000}, 95000, 2000);
    const auto ref = convtest::convolveSparse (input, h, total);
    auto audio = input.render (total);

    constexpr int block = 512, historyLength = ConvolutionEngine::ringGranularity, firstPosition = 777;
    juce::AudioBuffer<float> history (2, historyLength);
    juce::Random random (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < historyLength; ++i)
            history.setSample (ch, i, random.nextFloat() - 0.5f);

    ConvolutionEngine engine;
    engine.shareInputHistory (&history);
    engine.setImpulseResponse (ir.get(), 1.0f);
    engine.prepare (block, rate);
    ASSERT_EQ (engine.getInputRingLength(), historyLength);

    int pos = 0;
    size_t allocations = 0;
    for (auto& phase : phases)
    {
        const int phaseStart = pos;
        for (const int end = pos + phase.length; pos < end; pos += block)
        {
            const int at = (firstPosition + pos) % historyLength;
            const int beforeWrap = std::min (block, historyLength - at);
            for (int ch = 0; ch < 2; ++ch)
            {
                history.copyFrom (ch, at, audio, ch, pos, beforeWrap);
                history.copyFrom (ch, 0, audio, ch, pos + beforeWrap, block - beforeWrap);
            }

            juce::AudioBuffer<float> chunk (audio.getArrayOfWritePointers(), 2, pos, block);
            kelotest::ScopedAllocationCounter counter;
            if (phase.mode == play)
                engine.processBlock (chunk, at);
            allocations += counter.getCount();
        }

        if (phase.mode == skipThenPrime)
        {
            // As the reverb does: the history, in pieces up to its wrap, telling what follows.
            for (int from = phaseStart; from < pos;)
            {
                const int at = (firstPosition + from) % historyLength;
                const int piece = std::min (pos - from, historyLength - at);
                const juce::AudioBuffer<float> view (history.getArrayOfWritePointers(), 2, at, piece);
                from += piece;
                kelotest::ScopedAllocationCounter counter;
                engine.prime (view, pos - from, at);
                allocations += counter.getCount();
            }
        }
        else if (phase.mode == play)
        {
            EXPECT_LT (compare (audio, ref, phaseStart, phase.length), tolerance) << "played from " << phaseStart;
        }
    }
    EXPECT_EQ (allocations, 0u);
}

TEST (ConvolutionEngine, BlocksComputedInOneGoStayExactThroughRestsWhetherWorkersOrTheAudioThreadComputeThem)
{
    // The two long sets of this response have their output blocks computed in
    // one go from the shared history. The owner rests the engine (handing it
    // no blocks, writing the history on, as the reverb does) for less and for
    // more than the response, then primes it from the history. With the
    // workers held, the audio thread computes every such block itself, with
    // scratch reserved ahead. Every stretch played matches direct
    // convolution, and no call allocates.
    auto ir = makeIR (60000, 7);
    const auto h = convtest::normalisedResponse (ir->source);
    const auto input = convtest::makeSparseInput ({0, 3000, 30000, 52000, 75000, 160000}, 60000, 1500);
    const std::vector<std::pair<int, bool>> phases{{25600, true}, {3072, false}, {15360, true}, {71680, false}, {25600, true}};
    int total = 0;
    for (auto& phase : phases)
        total += phase.first;
    const auto ref = convtest::convolveSparse (input, h, total);

    for (const bool held : {true, false})
    {
        SCOPED_TRACE (held ? "workers held" : "workers free");
        constexpr int block = 512, historyLength = ConvolutionEngine::ringGranularity;
        juce::AudioBuffer<float> history (2, historyLength);
        history.clear();
        auto audio = input.render (total);

        ConvolutionEngine engine;
        engine.shareInputHistory (&history);
        engine.setImpulseResponse (ir.get(), 1.0f);
        engine.prepare (block, rate);
        ASSERT_EQ (engine.countSetsComputedJustInTime(), 2);
        engine.setWorkersHeld (held);

        int pos = 0;
        size_t allocations = 0;
        for (const auto& [length, plays] : phases)
        {
            const int phaseStart = pos;
            for (const int end = pos + length; pos < end; pos += block)
            {
                const int at = pos % historyLength;
                for (int ch = 0; ch < 2; ++ch)
                    history.copyFrom (ch, at, audio, ch, pos, block);

                juce::AudioBuffer<float> chunk (audio.getArrayOfWritePointers(), 2, pos, block);
                const kelotest::ScopedAllocationCounter counter;
                if (plays)
                    engine.processBlock (chunk, at);
                else if (pos == phaseStart)
                    engine.captureQueuedInput();
                allocations += counter.getCount();
            }

            if (plays)
            {
                EXPECT_LT (compare (audio, ref, phaseStart, length), tolerance) << "played from " << phaseStart;
                continue;
            }
            allocations += catchUpFromHistory (engine, history, phaseStart, pos);
        }
        engine.setWorkersHeld (false);
        EXPECT_EQ (allocations, 0u);
    }
}

TEST (ConvolutionEngine, EnginesSharingWindowSpectraStayExactWhetherPlayedFedOrResting)
{
    // Two responses of one length (so one partitioning) on one history, with
    // the window spectra kept for both, as the reverb runs its decay variants:
    // each engine in turn plays, is fed unheard, or rests and is primed, the
    // two at different moments. Whatever the other did, each stretch an engine
    // plays matches direct convolution with its own response, with the
    // workers held (the audio thread transforms every window) or free; no call allocates.
    enum Role
    {
        plays,
        fed,
        rests
    };
    struct Phase
    {
        int length;
        std::array<Role, 2> roles;
    };
    const std::vector<Phase> phases{{20480, {plays, plays}}, {15360, {plays, fed}}, {10240, {fed, plays}}, {3072, {rests, rests}}, {20480, {plays, plays}}, {71680, {rests, fed}}, {20480, {plays, plays}}};
    int total = 0;
    for (auto& phase : phases)
        total += phase.length;

    const std::array<std::shared_ptr<ImpulseResponse>, 2> irs{makeIR (60000, 7), makeIR (60000, 8)};
    const auto input = convtest::makeSparseInput ({0, 3000, 22000, 36000, 52000, 75000, 160000}, 60000, 1500);
    const auto dry = input.render (total);
    std::array<std::vector<std::vector<double>>, 2> refs;
    for (size_t e = 0; e < 2; ++e)
        refs[e] = convtest::convolveSparse (input, convtest::normalisedResponse (irs[e]->source), total);

    for (const bool held : {true, false})
    {
        SCOPED_TRACE (held ? "workers held" : "workers free");
        constexpr int block = 512, historyLength = ConvolutionEngine::ringGranularity;
        juce::AudioBuffer<float> history (2, historyLength);
        history.clear();
        WindowSpectra spectra;
        std::array<juce::AudioBuffer<float>, 2> outs{juce::AudioBuffer<float> (2, total), juce::AudioBuffer<float> (2, total)};
        std::array<std::unique_ptr<ConvolutionEngine>, 2> engines;
        for (size_t e = 0; e < 2; ++e)
        {
            engines[e] = std::make_unique<ConvolutionEngine>();
            engines[e]->shareInputHistory (&history, &spectra);
            engines[e]->setImpulseResponse (irs[e].get(), 1.0f);
            engines[e]->prepare (block, rate);
            engines[e]->setWorkersHeld (held);
            outs[e].clear();
        }

        int pos = 0;
        size_t allocations = 0;
        for (const auto& phase : phases)
        {
            const int phaseStart = pos;
            for (const int end = pos + phase.length; pos < end; pos += block)
            {
                const int at = pos % historyLength;
                for (int ch = 0; ch < 2; ++ch)
                    history.copyFrom (ch, at, dry, ch, pos, block);
                spectra.setNewest ((at + block) % historyLength, pos + block);

                for (size_t e = 0; e < 2; ++e)
                {
                    const kelotest::ScopedAllocationCounter counter;
                    if (phase.roles[e] == plays)
                    {
                        for (int ch = 0; ch < 2; ++ch)
                            outs[e].copyFrom (ch, pos, dry, ch, pos, block);
                        juce::AudioBuffer<float> chunk (outs[e].getArrayOfWritePointers(), 2, pos, block);
                        engines[e]->processBlock (chunk, at);
                    }
                    else if (phase.roles[e] == fed)
                    {
                        const juce::AudioBuffer<float> chunk (const_cast<float* const*> (dry.getArrayOfReadPointers()), 2, pos, block);
                        engines[e]->feed (chunk, at);
                    }
                    else if (pos == phaseStart)
                    {
                        engines[e]->captureQueuedInput();
                    }
                    allocations += counter.getCount();
                }
            }

            for (size_t e = 0; e < 2; ++e)
            {
                SCOPED_TRACE ("engine " + std::to_string (e));
                if (phase.roles[e] == plays)
                {
                    EXPECT_LT (compare (outs[e], refs[e], phaseStart, phase.length), tolerance) << "played from " << phaseStart;
                }
                if (phase.roles[e] != rests)
                    continue;
                allocations += catchUpFromHistory (*engines[e], history, phaseStart, pos);
            }
        }
        for (auto& engine : engines)
            engine->setWorkersHeld (false);
        EXPECT_EQ (allocations, 0u);
    }
}

TEST (ConvolutionEngine, BlocksComputedInOneGoHandOnTheirPlayedFirstHalfToTheNextBlockOfTheirSet)
{
    // Sets of order 13 (start 10752) and 15 (start 43520): the next block of
    // a set is made P - (S - P) after the current one starts, once its first
    // half has been played, and takes that chunk: three per set in steady
    // play rather than four. Blocks of 480 samples read across the chunks'
    // boundary. The output stays that of direct convolution.
    auto ir = makeIR (60000, 3);
    const auto h = convtest::normalisedResponse (ir->source);
    const int total = 4 * 44100;
    const auto input = convtest::makeSparseInput ({0, 4100, 20000, 61000, 90000, 150000}, 100000, 30000);
    const auto ref = convtest::convolveSparse (input, h, total);

    for (const bool held : {false, true})
    {
        SCOPED_TRACE (held ? "workers held" : "workers free");
        ConvolutionEngine engine;
        engine.setImpulseResponse (ir.get(), 1.0f);
        engine.prepare (512, rate);
        ASSERT_EQ (engine.countSetsComputedJustInTime(), 2);
        engine.setWorkersHeld (held);

        auto audio = input.render (total);
        run (engine, audio, fixedBlocks (480));
        engine.setWorkersHeld (false);

        EXPECT_LT (compare (audio, ref, 0, total), tolerance);
        for (const int order : {13, 15})
            EXPECT_EQ (engine.getPeakOutputChunksInUse (order), 3) << "order " << order;
    }
}

//==============================================================================
TEST (ConvolutionEngine, HeadFollowsTheHostBlockSizeOnlyInLogic)
{
    // Logic's engine gets a head of the new size at most once a second and
    // stays continuous; another host's keeps its partitioning. An engine
    // destroyed while its change is posted is left alone.
    auto ir = makeIR (20000);
    auto irDoomed = makeIR (20000);
    auto irOther = makeIR (20000);
    const auto h = convtest::normalisedResponse (ir->source);
    const auto input = convtest::makeSparseInput ({0, 1500, 9000}, 4000, 400);
    const int total = 32000, switchAt = 4096;
    const auto ref = convtest::convolveSparse (input, h, total);

    ConvolutionEngine logic (juce::PluginHostType::AppleLogic), other (juce::PluginHostType::SteinbergCubase10);
    auto doomed = std::make_unique<ConvolutionEngine> (juce::PluginHostType::AppleGarageBand);
    logic.setImpulseResponse (ir.get(), 1.0f);
    other.setImpulseResponse (irOther.get(), 1.0f);
    doomed->setImpulseResponse (irDoomed.get(), 1.0f);
    for (auto* e : {&logic, &other, doomed.get()})
        e->prepare (512, rate);

    auto audio = input.render (total);
    auto otherAudio = input.render (total);
    auto doomedAudio = input.render (total);
    run (logic, audio, fixedBlocks (512), 0, switchAt);
    run (other, otherAudio, fixedBlocks (512), 0, switchAt);
    run (*doomed, doomedAudio, fixedBlocks (512), 0, switchAt);

    juce::Thread::sleep (1050);

    // The first 128-sample block posts the change and is still processed with the old head.
    run (logic, audio, fixedBlocks (128), switchAt, switchAt + 128);
    run (other, otherAudio, fixedBlocks (128), switchAt, switchAt + 128);
    run (*doomed, doomedAudio, fixedBlocks (128), switchAt, switchAt + 128);
    doomed.reset();

    kelotest::deliverPendingWork();
    EXPECT_EQ (logic.getCurrentBlockSize(), 128);
    EXPECT_EQ (ir->getHead()->order, 7);
    ASSERT_NE (ir->getBlockSet (0), nullptr);
    EXPECT_EQ (ir->getBlockSet (0)->blocks.size(), 3);
    EXPECT_EQ (other.getCurrentBlockSize(), 512);
    EXPECT_EQ (irOther->getHead()->order, 9);

    // A host block of 512 right after the change is split into four of 128
    // and posts no second change within a second of the first.
    run (logic, audio, fixedBlocks (512), switchAt + 128, switchAt + 640);
    kelotest::deliverPendingWork();
    EXPECT_EQ (logic.getCurrentBlockSize(), 128);

    run (logic, audio, fixedBlocks (128), switchAt + 640, total);
    EXPECT_LT (compare (audio, ref, 0, total), tolerance);
}

TEST (ConvolutionEngine, BlockSizeChangesWhileAudioRuns)
{
    // The message thread re-partitions the head while the audio thread
    // processes and the workers read block set 0; the output must not notice.
    auto ir = makeIR (20000);
    const auto h = convtest::normalisedResponse (ir->source);
    const auto input = convtest::makeSparseInput ({0, 700, 2222, 7000, 12345}, 3000, 300, 11);
    const int total = 36000;
    const auto ref = convtest::convolveSparse (input, h, total);

    ConvolutionEngine engine;
    engine.setImpulseResponse (ir.get(), 1.0f);
    engine.prepare (512, rate);

    std::atomic<bool> done{false};
    std::thread changer ([&]
                         {
        const int sizes[] = { 64, 512, 128, 4096, 32 }; // 4096: above the prepared head
        for (int i = 0; ! done; ++i)
        {
            engine.changeBlockSize (sizes[i % 5]);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        } });

    auto audio = input.render (total);
    run (engine, audio, fixedBlocks (32));
    done = true;
    changer.join();

    EXPECT_LT (compare (audio, ref, 0, total), tolerance);
}
TEST (ConvolutionEngine, PacedWorkSurvivesAResetOrAGapInTheMiddleOfItsBlocks)
{
    // At small blocks the audio thread does a long partition's due items over
    // the blocks before each is played (order 11 at 32, due 672 samples after
    // it completes; order 10 at 64, due 320 after). Stopped two blocks after
    // one completes at 10240, by a reset or by a gap it is primed over, with
    // the workers free or held (their items then come due on the audio thread
    // too), what it still holds must neither leak into the restarted output
    // nor go missing from the continued one.
    auto ir = makeIR (20000);
    const auto h = convtest::normalisedResponse (ir->source);
    const auto input = convtest::makeSparseInput ({0, 900, 9000, 10100}, 9500, 700);
    const int total = 34000, gap = 3000;
    const auto ref = convtest::convolveSparse (input, h, total);

    for (const int block : {32, 64})
        for (const bool held : {false, true})
            for (const bool resets : {false, true})
            {
                SCOPED_TRACE ("block " + std::to_string (block) + (held ? ", workers held" : "") + (resets ? ", reset" : ", gap"));
                const int stop = 10240 + 2 * block;
                ConvolutionEngine engine;
                engine.setImpulseResponse (ir.get(), 1.0f);
                engine.prepare (block, rate);
                engine.setWorkersHeld (held);

                auto audio = input.render (total);
                run (engine, audio, fixedBlocks (block), 0, stop);
                EXPECT_LT (compare (audio, ref, 0, stop), tolerance);

                if (resets)
                {
                    engine.reset();
                    auto again = input.render (total);
                    run (engine, again, fixedBlocks (block));
                    EXPECT_LT (compare (again, ref, 0, total), tolerance);
                }
                else
                {
                    for (int pos = stop; pos < stop + gap; pos += block)
                        engine.prime (juce::AudioBuffer<float> (audio.getArrayOfWritePointers(), 2, pos, std::min (block, stop + gap - pos)));
                    run (engine, audio, fixedBlocks (block), stop + gap, total);
                    EXPECT_LT (compare (audio, ref, stop + gap, total - stop - gap), tolerance);
                }
                engine.setWorkersHeld (false);
            }
}
} // namespace convolutionengine
