// Our convolution engine against zita-convolver on one 2-second stereo
// response at 48 kHz, in real time (each block is handed over at its period,
// as a host would): CPU time of all threads per second of audio, and the
// worst and 99th-percentile time of one audio-thread block.
//
// Run: build/benchmarks/bench_ConvolutionEngine  (KELO_BENCH_SECONDS sets the
// measured audio length, default 10 s; one second of warm-up comes first).

#include "convolution/ConvolutionEngine.h"
#include "convolution/ImpulseResponse.h"

#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Measures two convolution engines under the same paced load and compares them. main registers one
// single-iteration benchmark for each engine, block size and repetition. A run builds a fresh
// engine, finds its latency with an impulse, then lets runInRealTime hand it noise at the block
// period. report collects each Result in the shared map results. The summary needs that map
// filled, so main prints the medians and ratios after RunSpecifiedBenchmarks returns.
constexpr double sampleRate = 48000.0;
constexpr int responseLength = 96000; // 2 s

// Text that atof cannot read counts as 0 and so gives 1 second, not the default. The floor of 1
// also keeps the measured block count above zero: at 1024 samples one second still holds 46
// blocks, so runInRealTime has times to sort and index.
double benchSeconds()
{
    if (const char* s = std::getenv ("KELO_BENCH_SECONDS"))
        return std::max (1.0, std::atof (s));
    return 10.0;
}

// The process clock adds up the time of all threads, so work an engine moves to its own threads is
// counted as well. Time spent asleep between blocks is not.
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

const juce::AudioBuffer<float>& response()
{
    // Built once, on the first call, and then shared by reference. The fixed seed gives both
    // engines and all repetitions the same samples.
    static const juce::AudioBuffer<float> r = []
    {
        juce::AudioBuffer<float> b (2, responseLength);
        juce::Random random (42);
        // The decay reaches exp(-6.9), about 0.001 or -60 dB, at the end of the response. The
        // product with -6.9 is taken first, so the division by responseLength is done in floating
        // point.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < responseLength; ++i)
                b.setSample (ch, i, 0.05f * (random.nextFloat() * 2.0f - 1.0f) * (float) std::exp (-6.9 * i / responseLength));
        return b;
    }();
    return r;
}

struct Result
{
    // cpuPerAudioSecond is a share of one core: 0.25 is a quarter of it, and several busy threads
    // can take it above 1. The other three are microseconds.
    double cpuPerAudioSecond = 0, worstMicros = 0, p99Micros = 0, periodMicros = 0;
    int latency = -1;
    unsigned late = 0; // zita: blocks its threads finished late; ours: checks on late workers
};

/** Hosts run their audio thread in a real-time class; so does the benchmark when it may. */
bool makeAudioThreadRealtime()
{
    sched_param p{};
    // Where the highest priority is 99 this asks for 94, above the 89 that runZita requests for
    // zita's threads. A refusal only makes the function return false, and the run goes on with
    // normal scheduling.
    p.sched_priority = sched_get_priority_max (SCHED_FIFO) - 5;
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &p) == 0;
}

// Keyed by engine name, then block size. The map's order is also the order of the summary rows:
// the kelo rows by rising block size, then the zita rows.
std::map<std::pair<std::string, int>, std::vector<Result>> results;

/** Each figure's median over the repetitions, taken separately. */
Result median (const std::vector<Result>& runs)
{
    // Takes a pointer to a member, so one lambda serves the double figures and the unsigned count
    // alike.
    auto of = [&runs] (auto member)
    {
        std::vector<double> v;
        for (auto& r : runs)
            v.push_back ((double) (r.*member));
        std::sort (v.begin(), v.end());
        // With an even number of runs this is the upper of the two middle values: the third of
        // four.
        return v[v.size() / 2];
    };

    // Starting from the first run keeps its latency and periodMicros, which are not reduced to
    // medians. runs must not be empty; the lists in results hold at least one, as report creates
    // them by adding to them.
    Result m = runs.front();
    m.cpuPerAudioSecond = of (&Result::cpuPerAudioSecond);
    m.p99Micros = of (&Result::p99Micros);
    m.worstMicros = of (&Result::worstMicros);
    m.late = (unsigned) of (&Result::late);
    return m;
}

/** Calls process (block index) once per block period for warm-up plus the
    measured time; times the measured calls and the process's CPU time. */
template <typename Process>
Result runInRealTime (int blockSize, Process&& process)
{
    const double period = blockSize / sampleRate;
    // Both counts are cut to whole blocks. 1024 samples last 21.33 ms, which gives 46 warm-up
    // blocks and, for 10 seconds, 468 measured ones.
    const int warmUpBlocks = (int) (1.0 / period);
    const int measuredBlocks = (int) (benchSeconds() / period);

    std::vector<double> times;
    // Reserved in advance so that storing a time never reallocates in the middle of the paced run.
    times.reserve ((size_t) measuredBlocks);
    const auto periodDuration = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (period));
    auto next = std::chrono::steady_clock::now();
    double cpuStart = 0;

    for (int i = 0; i < warmUpBlocks + measuredBlocks; ++i)
    {
        if (i == warmUpBlocks)
            cpuStart = processCpuSeconds();

        // The deadlines are absolute, so one late block does not shift those after it. If the
        // deadline has already passed, the sleep returns at once and the loop catches up.
        std::this_thread::sleep_until (next);
        next += periodDuration;

        const auto t0 = std::chrono::steady_clock::now();
        // The timed span is everything process does, which for both engines includes filling the
        // input.
        process (i);
        const auto t1 = std::chrono::steady_clock::now();
        if (i >= warmUpBlocks)
            times.push_back (std::chrono::duration<double, std::micro> (t1 - t0).count());
    }

    Result r;
    // Divides by the audio really played, not the length asked for: 468 blocks of 1024 samples are
    // 9.984 seconds.
    r.cpuPerAudioSecond = (processCpuSeconds() - cpuStart) / (measuredBlocks * period);
    std::sort (times.begin(), times.end());
    r.worstMicros = times.back();
    // The nearest-rank percentile: for 468 times, 0.99 * 468 = 463.32 rounds up to rank 464, which
    // is index 463 and leaves four times above it.
    r.p99Micros = times[(size_t) std::min<double> ((double) times.size() - 1, std::ceil (0.99 * (double) times.size()) - 1)];
    r.periodMicros = period * 1e6;
    return r;
}

/** The same noise for both engines, block by block. */
void fillInput (float* left, float* right, int n, int blockIndex)
{
    // Seeding by block index makes the noise depend on nothing but the index, so block 10 is the
    // same for both engines whatever ran before.
    juce::Random random (blockIndex + 1);
    for (int i = 0; i < n; ++i)
    {
        left[i] = random.nextFloat() - 0.5f;
        right[i] = random.nextFloat() - 0.5f;
    }
}

int firstNonZero (const std::vector<float>& out)
{
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != 0.0f)
            return (int) i;
    return -1;
}

//==============================================================================
Result runKelo (int blockSize)
{
    zuconv::ImpulseResponse ir;
    // ir is declared before engine and therefore destroyed after it, so the pointer given to the
    // engine stays valid for the engine's whole life.
    ir.source = response();
    ir.sourceSampleRate = sampleRate;
    ir.normalise = false;

    zuconv::ConvolutionEngine engine;
    engine.setImpulseResponse (&ir, 1.0f);
    engine.prepare (blockSize, sampleRate);

    // Latency: where an impulse's response starts.
    juce::AudioBuffer<float> buffer (2, blockSize);
    std::vector<float> impulseOut;
    for (int b = 0; b < 4; ++b)
    {
        buffer.clear();
        if (b == 0)
            buffer.setSample (0, 0, 1.0f);
        engine.processBlock (buffer);
        impulseOut.insert (impulseOut.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    // Subtracts the response's own leading zeros, searched in its first 16 samples, so that they
    // do not count as delay. Output starting at sample 64 with a response starting at 0 gives 64.
    const int latency = firstNonZero (impulseOut) - firstNonZero (std::vector<float> (response().getReadPointer (0), response().getReadPointer (0) + 16));
    // The response outlasts the four impulse blocks (96000 samples against at most 4096), so the
    // engine is reset before the timed run uses it again.
    engine.reset();

    auto r = runInRealTime (blockSize, [&] (int i)
                            {
                                fillInput (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize, i);
                                engine.processBlock (buffer);
                                benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]); });
    r.latency = latency;
    r.late = (unsigned) engine.getWaitCount();
    return r;
}

Result runZita (int blockSize)
{
    Convproc conv;
    conv.set_options (0);
    // The block size is both the quantum and the smallest partition. If configure fails, the
    // default Result goes back, with its latency of -1.
    if (conv.configure (2, 2, (uint32_t) responseLength, (uint32_t) blockSize, (uint32_t) blockSize, Convproc::MAXPART, 0.5f) != 0)
        return {};

    auto& rsp = response();
    // Only the straight paths are set, left to left and right to right, so an impulse on input 0
    // shows on output 0.
    conv.impdata_create (0, 0, 1, const_cast<float*> (rsp.getReadPointer (0)), 0, responseLength);
    conv.impdata_create (1, 1, 1, const_cast<float*> (rsp.getReadPointer (1)), 0, responseLength);

    // zita's own real-time threads (below the audio thread) when the system allows them, else normal ones.
    static bool reported = false;
    const bool fifo = conv.start_process (sched_get_priority_max (SCHED_FIFO) - 10, SCHED_FIFO) == 0;
    if (!fifo)
        conv.start_process (0, SCHED_OTHER);
    if (!std::exchange (reported, true))
        std::printf ("zita threads in SCHED_FIFO: %s\n", fifo ? "yes" : "no");

    std::vector<float> impulseOut;
    for (int b = 0; b < 4; ++b)
    {
        std::fill (conv.inpdata (0), conv.inpdata (0) + blockSize, 0.0f);
        std::fill (conv.inpdata (1), conv.inpdata (1) + blockSize, 0.0f);
        if (b == 0)
            conv.inpdata (0)[0] = 1.0f;
        // Passing true waits for zita's threads, so the impulse output is complete. The timed run
        // passes false, as a live host would, and counts the blocks flagged late.
        conv.process (true);
        impulseOut.insert (impulseOut.end(), conv.outdata (0), conv.outdata (0) + blockSize);
    }
    const int latency = firstNonZero (impulseOut) - firstNonZero (std::vector<float> (rsp.getReadPointer (0), rsp.getReadPointer (0) + 16));

    unsigned late = 0;
    auto r = runInRealTime (blockSize, [&] (int i)
                            {
                                fillInput (conv.inpdata (0), conv.inpdata (1), blockSize, i);
                                if (conv.process (false) & Convproc::FL_LATE)
                                    ++late;
                                benchmark::DoNotOptimize (conv.outdata (0)[0]); });
    // zita's threads stop in step with process(), which must go on until they have.
    conv.stop_process();
    while (!conv.check_stop())
    {
        conv.process (false);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    conv.cleanup();

    // Set after the timed run because runInRealTime returns a new Result that knows neither
    // figure.
    r.latency = latency;
    r.late = late;
    return r;
}

void report (benchmark::State& state, const std::string& name, const Result& r)
{
    results[{name, (int) state.range (0)}].push_back (r);
    state.counters["cpu_%_of_core"] = r.cpuPerAudioSecond * 100.0;
    state.counters["p99_us"] = r.p99Micros;
    state.counters["worst_us"] = r.worstMicros;
    state.counters["p99_%_of_period"] = r.p99Micros / r.periodMicros * 100.0;
    state.counters["latency_samples"] = r.latency;
    state.counters["late"] = r.late;
}

void BM_KeloConvolutionEngine (benchmark::State& state)
{
    for (auto _ : state)
        report (state, "kelo", runKelo ((int) state.range (0)));
}

void BM_ZitaConvolver (benchmark::State& state)
{
    for (auto _ : state)
        report (state, "zita", runZita ((int) state.range (0)));
}
} // namespace

// Real-time figures pick up the machine's other work: the two engines take
// turns, block size by block size, several times over, and the summary
// gives each figure's median (KELO_BENCH_REPETITIONS, default 5).
int repetitions()
{
    if (const char* s = std::getenv ("KELO_BENCH_REPETITIONS"))
        return std::max (1, std::atoi (s));
    return 5;
}

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    std::printf ("audio thread in SCHED_FIFO: %s\n", makeAudioThreadRealtime() ? "yes" : "no");

    // Benchmarks run in the order they are registered, so these nested loops are what makes the
    // engines alternate. Five repetitions give 5 * 3 * 2 = 30 runs.
    for (int rep = 0; rep < repetitions(); ++rep)
    {
        for (int block : {64, 256, 1024})
        {
            for (auto [name, fn] : {std::pair{"BM_KeloConvolutionEngine", &BM_KeloConvolutionEngine},
                                    std::pair{"BM_ZitaConvolver", &BM_ZitaConvolver}})
                benchmark::RegisterBenchmark (name, fn)->Arg (block)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
        }
    }

    benchmark::RunSpecifiedBenchmarks();

    std::printf ("\nmedians over the repetitions\nblock  engine  CPU%%/core  p99 us (%% of period)  worst us (%% of period)  latency  late\n");
    for (auto& [key, runs] : results)
        if (const auto r = median (runs); true)
            std::printf ("%5d  %-6s  %8.2f  %8.1f (%5.2f%%)  %8.1f (%6.2f%%)  %7d  %4u\n", key.second, key.first.c_str(),
                         r.cpuPerAudioSecond * 100.0, r.p99Micros, r.p99Micros / r.periodMicros * 100.0, r.worstMicros,
                         r.worstMicros / r.periodMicros * 100.0, r.latency, r.late);

    std::printf ("\nratios kelo / zita\nblock  CPU    p99    worst\n");
    for (int block : {64, 256, 1024})
    {
        auto k = results.find ({"kelo", block}), z = results.find ({"zita", block});
        // A benchmark filter on the command line can leave out an engine or a block size; such a
        // pair has no ratio.
        if (k == results.end() || z == results.end())
            continue;
        const auto kr = median (k->second), zr = median (z->second);
        if (zr.cpuPerAudioSecond > 0)
            std::printf ("%5d  %5.2f  %5.2f  %5.2f\n", block, kr.cpuPerAudioSecond / zr.cpuPerAudioSecond,
                         kr.p99Micros / zr.p99Micros, kr.worstMicros / zr.worstMicros);
    }
    benchmark::Shutdown();
    return 0;
}
