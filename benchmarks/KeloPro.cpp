// The whole Kelo Pro processor on stereo audio at 48 kHz in 64- and 512-sample
// blocks: once with every module on (the longest reverb, MASSIVE, with two decay
// variants mixed; the delay; MEGA MOD's three effect branches; the enhancer),
// once with only Dynamics (with the de-esser) and Tone.
//
// The convolution workers run on their own threads, so the figure that counts is
// the CPU time of the whole process (CLOCK_PROCESS_CPUTIME_ID) per second of
// audio, shown as "core%" (100 % is one core busy all the time); "audio%" is the
// audio thread's own share. The goal: every module on at 512 samples within 3 %.
//
// The rise of the reverb's level from 0 is timed at 32 to 512 samples, and a
// paced run on an audio thread of its own times the slowest block after a
// user's action, as a share of the block period.
//
// A last benchmark times how long a mode change of each module, as the
// dispatcher makes it, holds the processor's processing lock (or the reverb's):
// the time the audio thread would wait for them.
//
// Before the timings, the footprint of one and of four instances at defaults
// (created, prepared at 48 kHz / 512 and playing) is measured in child
// processes, each starting from a clean heap, and printed: resident memory,
// threads and the time to create and prepare. The goals: the first instance
// under 120 MB and 0.2 s, each further one under 30 MB and no threads.

#include "ChildFigures.h"
#include "convolution/Convolution2.h"
#include "dsp/Clock.h"
#include "dsp/VolumeMeter.h"
#include "products/pro/KeloProAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <thread>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr int secondOfAudio = 48000;

double cpuSeconds (clockid_t clock)
{
    timespec t{};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

void setHost (KeloProAudioProcessor& pro, const char* id, float plainValue)
{
    auto* p = pro.valueTreeState->getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

enum Configuration
{
    everyModule = 0,
    dynamicsAndTone = 1,
    spaceOnly = 2, // the breakdown: each of the two further modules alone
    sfxOnly = 3,
    defaults = 4, // as a new instance starts: nothing audible comes from Space
    defaultsSpaceOff = 5
};

std::unique_ptr<KeloProAudioProcessor> makeSuite (Configuration configuration, int blockSize)
{
    auto pro = std::make_unique<KeloProAudioProcessor>();
    pro->init();
    pro->setPlayConfigDetails (2, 2, fs, blockSize);
    pro->prepareToPlay (fs, blockSize);

    if (configuration == defaults || configuration == defaultsSpaceOff)
    {
        if (configuration == defaultsSpaceOff)
            setHost (*pro, "space_enable", 0.0f);
        return pro;
    }

    // Dynamics: TUBE + FET runs every stage; the de-esser belongs to it.
    setHost (*pro, "dyn_mode", 5.0f);
    setHost (*pro, "dyn_comp", 0.6f);
    setHost (*pro, "dyn_comp_color", 1.2f);
    setHost (*pro, "dyn_gate", 0.2f);
    setHost (*pro, "deesser_amount", 0.5f);

    // Tone: all three bands away from 0, both filters in, the air exciter on.
    setHost (*pro, "tone_mode", 4.0f); // VINTAGE TUBE
    setHost (*pro, "tone_low", 0.3f);
    setHost (*pro, "tone_mid", -0.2f);
    setHost (*pro, "tone_high", 0.4f);
    setHost (*pro, "tone_hpf", 0.2f);
    setHost (*pro, "tone_lpf", 0.8f);
    setHost (*pro, "tone_exciter_gain", 0.5f);

    const bool space = configuration == everyModule || configuration == spaceOnly;
    const bool sfx = configuration == everyModule || configuration == sfxOnly;
    const bool dynamicsTone = configuration == everyModule || configuration == dynamicsAndTone;
    setHost (*pro, "dyn_enable", dynamicsTone ? 1.0f : 0.0f);
    setHost (*pro, "tone_enable", dynamicsTone ? 1.0f : 0.0f);
    setHost (*pro, "space_enable", space ? 1.0f : 0.0f);
    setHost (*pro, "sfx_enable", sfx ? 1.0f : 0.0f);

    setHost (*pro, "space_mode", 13.0f);       // MASSIVE: the longest response
    setHost (*pro, "reverb_decay_time", 0.9f); // between two decay variants: two engines
    setHost (*pro, "space_reverb_level", 0.5f);
    setHost (*pro, "space_delay_level", 0.5f);
    setHost (*pro, "reverb_duck", 0.3f);
    setHost (*pro, "delay_duck", 0.3f);
    setHost (*pro, "space_tone", 0.2f);
    setHost (*pro, "sfx_mode", 3.0f); // MEGA MOD: widener, chorus and phaser at once
    setHost (*pro, "sfx_control", 0.6f);
    setHost (*pro, "enhance", 0.5f);
    return pro;
}

// A voice-like test signal: noise and a tone whose level swings by 30 dB at 3 Hz.
juce::AudioBuffer<float> source()
{
    juce::AudioBuffer<float> b (2, secondOfAudio);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < secondOfAudio; ++i)
        {
            const double t = i / fs;
            const double level = std::pow (10.0, (-18.0 + 15.0 * std::sin (juce::MathConstants<double>::twoPi * 3.0 * t)) / 20.0);
            const double tone = std::sin (juce::MathConstants<double>::twoPi * (220.0 + 30.0 * ch) * t);
            b.setSample (ch, i, (float) (level * (0.7 * tone + 0.3 * (random.nextDouble() * 2.0 - 1.0))));
        }
    return b;
}

void playSecond (KeloProAudioProcessor& pro, const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;
    for (int done = 0; done < secondOfAudio; done += blockSize)
    {
        const int n = std::min (blockSize, secondOfAudio - done);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, done, n);
        pro.processBlock (block, midi);
    }
}

void BM_KeloPro (benchmark::State& state)
{
    const auto configuration = (Configuration) state.range (0);
    const auto blockSize = (int) state.range (1);
    auto pro = makeSuite (configuration, blockSize);
    const auto input = source();
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int i = 0; i < 3; ++i) // the reverb's tail and the engines' pools reach their steady state
        playSecond (*pro, input, buffer, blockSize);

    double process = 0.0, audioThread = 0.0;
    for (auto _ : state)
    {
        const auto processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
        const auto threadStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        playSecond (*pro, input, buffer, blockSize);
        const auto threadTime = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadStart;
        const auto processTime = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart;
        state.SetIterationTime (processTime);
        process += processTime;
        audioThread += threadTime;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto seconds = (double) state.iterations();
    state.counters["core%"] = 100.0 * process / seconds;
    state.counters["audio%"] = 100.0 * audioThread / seconds;
    state.counters["reverbOut"] = pro->getSpace().nodes().reverbOutMeter->getLevel (0); // not 0 while the reverb plays
    static const char* const labels[] = {"every module, MASSIVE", "Dynamics and Tone", "Space alone, MASSIVE", "SFX alone, MEGA MOD", "defaults", "defaults, Space off"};
    state.SetLabel (labels[configuration]);
}

// The reverb rests while its level is 0; the level's rise must not make the
// block in which it comes long. The time is that block's on the audio thread
// (MASSIVE, two decay variants, after 6 s at 0); "after_ms" is the slowest of
// the half second of blocks that follow it.
void BM_ReverbLevelRise (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    auto pro = makeSuite (spaceOnly, blockSize);
    const auto input = source();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    double longest = 0.0, after = 0.0;
    for (auto _ : state)
    {
        setHost (*pro, "space_reverb_level", 0.0f);
        for (int i = 0; i < 6; ++i)
            playSecond (*pro, input, buffer, blockSize);

        setHost (*pro, "space_reverb_level", 0.5f);
        for (int block = 0; block * blockSize < secondOfAudio / 2; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input, ch, block * blockSize, blockSize);
            const auto start = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
            pro->processBlock (buffer, midi);
            const auto blockTime = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - start;
            if (block == 0)
            {
                state.SetIterationTime (blockTime);
                longest = std::max (longest, blockTime * 1000.0);
            }
            else
            {
                after = std::max (after, blockTime * 1000.0);
            }
        }
    }
    state.counters["longest_ms"] = longest;
    state.counters["after_ms"] = after;
    state.counters["period_ms"] = blockSize / fs * 1000.0;
}

// As a host plays: one block per period on an audio thread of its own, this
// thread running the message loop. A user action is made on the audio thread
// between two blocks, as an automation lane makes it; the figure is the slowest
// block (wall time) of the half second after it, as a share of the period
// ("before" is the slowest of the half second before; "cpu_" the same in the
// audio thread's CPU time, which leaves out the time other processes took the
// core from it on a busy machine). Actions: 0 the reverb
// level from 0 to 0.5, 1 a sweep of the decay time over its range in 0.3 s,
// 2 the Dynamics mode, 3 the Space mode, 4 a state load from the host (on
// this thread, as the audio thread asks for it: other modes and reverb);
// Kelo Pro as every module plays.
void BM_ActionWorstBlock (benchmark::State& state)
{
    const auto action = (int) state.range (0);
    const auto blockSize = (int) state.range (1);
    static const char* const labels[] = {"reverb level rise", "decay sweep", "Dynamics mode", "Space mode", "state load"};

    auto pro = makeSuite (everyModule, blockSize);
    if (action == 0)
        setHost (*pro, "space_reverb_level", 0.0f);
    const auto input = source();
    const double period = blockSize / fs;
    const int blocksPerHalfSecond = (int) (0.5 / period);

    auto changeOnAudioThread = [&pro] (const char* id, float plainValue)
    {
        auto* p = pro->valueTreeState->getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    };

    juce::MemoryBlock otherState;
    if (action == 4)
    {
        setHost (*pro, "dyn_mode", 1.0f);
        setHost (*pro, "space_mode", 3.0f);
        setHost (*pro, "reverb_decay_time", 0.4f);
        pro->getStateInformation (otherState);
        setHost (*pro, "dyn_mode", 5.0f);
        setHost (*pro, "space_mode", 13.0f);
        setHost (*pro, "reverb_decay_time", 0.9f);
    }
    std::atomic<bool> loadAsked{false};

    double worstBefore = 0.0, worstAfter = 0.0, worstCpuBefore = 0.0, worstCpuAfter = 0.0;
    for (auto _ : state)
    {
        std::atomic<bool> done{false};
        double slowestBefore = 0.0, slowestAfter = 0.0, cpuBefore = 0.0, cpuAfter = 0.0;
        std::thread audio ([&]
                           {
                               pthread_setname_np (pthread_self(), "kelo-audio"); // for a profiler
                               juce::AudioBuffer<float> buffer (2, blockSize);
                               juce::MidiBuffer midi;
                               const int warmUp = (int) (1.5 / period); // past the hold after which an unheard reverb computes no output
                               const int changeAt = warmUp + blocksPerHalfSecond;
                               const int total = changeAt + blocksPerHalfSecond;
                               auto next = std::chrono::steady_clock::now();
                               int position = 0;
                               for (int block = 0; block < total; ++block)
                               {
                                   next += std::chrono::nanoseconds ((long long) (period * 1.0e9));
                                   std::this_thread::sleep_until (next);
                                   // A host applies the changes inside its process call: they count.
                                   const auto start = std::chrono::steady_clock::now();
                                   const auto cpuStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
                                   if (block == changeAt)
                                   {
                                       if (action == 0)
                                           changeOnAudioThread ("space_reverb_level", 0.5f);
                                       else if (action == 2)
                                           changeOnAudioThread ("dyn_mode", (float) ((5 + 1) % 6));
                                       else if (action == 3)
                                           changeOnAudioThread ("space_mode", 3.0f);
                                       else if (action == 4)
                                           loadAsked = true;
                                   }
                                   if (action == 1 && block >= changeAt && block < changeAt + (int) (0.3 / period))
                                   {
                                       const auto x = (double) (block - changeAt) / (0.3 / period);
                                       changeOnAudioThread ("reverb_decay_time", (float) (1.0 - x));
                                   }
                                   if (position + blockSize > secondOfAudio)
                                       position = 0;
                                   for (int ch = 0; ch < 2; ++ch)
                                       buffer.copyFrom (ch, 0, input, ch, position, blockSize);
                                   position += blockSize;

                                   pro->processBlock (buffer, midi);
                                   const auto cpu = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - cpuStart;
                                   const auto took = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
                                   if (block >= warmUp && block < changeAt)
                                   {
                                       slowestBefore = std::max (slowestBefore, took / period);
                                       cpuBefore = std::max (cpuBefore, cpu / period);
                                   }
                                   else if (block >= changeAt)
                                   {
                                       slowestAfter = std::max (slowestAfter, took / period);
                                       cpuAfter = std::max (cpuAfter, cpu / period);
                                   }
                               }
                               done = true; });
        while (!done)
        {
            if (loadAsked.exchange (false))
                pro->setStateInformation (otherState.getData(), (int) otherState.getSize());
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        audio.join();
        state.SetIterationTime (slowestAfter * period);
        worstBefore = std::max (worstBefore, slowestBefore);
        worstAfter = std::max (worstAfter, slowestAfter);
        worstCpuBefore = std::max (worstCpuBefore, cpuBefore);
        worstCpuAfter = std::max (worstCpuAfter, cpuAfter);

        // Back to where the action started, for the next round.
        changeOnAudioThread ("space_reverb_level", action == 0 ? 0.0f : 0.5f);
        changeOnAudioThread ("reverb_decay_time", 0.9f);
        changeOnAudioThread ("dyn_mode", 5.0f);
        changeOnAudioThread ("space_mode", 13.0f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
    state.counters["before"] = worstBefore;
    state.counters["after"] = worstAfter;
    state.counters["cpu_before"] = worstCpuBefore;
    state.counters["cpu_after"] = worstCpuAfter;
    state.SetLabel (labels[action]);
}

/** Stands in for the audio thread: takes and drops the processing lock and,
    inside it, the reverb's own lock (the graph takes it around the reverb's
    block) in a loop, and notes the longest it had to wait for them, which is
    the longest stretch for which someone else held either. */
class LockProbe
{
public:
    LockProbe (juce::CriticalSection& processingLock, const juce::CriticalSection& nodeLock)
        : outer (processingLock)
        , inner (nodeLock)
        , thread ([this]
                  { run(); })
    {
    }

    ~LockProbe()
    {
        stop = true;
        thread.join();
    }

    /** The longest wait since the last call, once the probe has had the locks
        again after whatever the caller did. */
    double takeLongestWaitMs()
    {
        const auto seen = rounds.load();
        while (rounds.load() < seen + 2)
            std::this_thread::yield();
        return longestWaitMs.exchange (0.0);
    }

private:
    void run()
    {
        while (!stop)
        {
            const auto start = zufx::Clock::milliseconds();
            {
                const juce::ScopedLock a (outer);
                const juce::ScopedLock b (inner);
            }
            const auto waited = zufx::Clock::milliseconds() - start;
            if (waited > longestWaitMs.load())
                longestWaitMs = waited;
            ++rounds;
            std::this_thread::yield();
        }
    }

    juce::CriticalSection& outer;
    const juce::CriticalSection& inner;
    std::atomic<bool> stop{false};
    std::atomic<double> longestWaitMs{0.0};
    std::atomic<std::uint64_t> rounds{0};
    std::thread thread;
};

/** Per instance: megabytes, threads and milliseconds it added (the first
    entry is the process before any instance), measured in a child process. */
std::vector<double> footprintInChild (int numInstances)
{
    return measureInChild ((size_t) (3 * numInstances), [numInstances]
                           {
                               const auto input = source();
                               juce::AudioBuffer<float> buffer (2, 512);

                               std::vector<double> figures;
                               auto megabytes = residentMegabytes();
                               auto threads = threadCount();
                               std::vector<std::unique_ptr<KeloProAudioProcessor>> instances;
                               for (int i = 0; i < numInstances; ++i)
                               {
                                   const auto start = zufx::Clock::milliseconds();
                                   instances.push_back (makeSuite (defaults, 512));
                                   const auto elapsed = zufx::Clock::milliseconds() - start;
                                   playSecond (*instances.back(), input, buffer, 512);
                                   juce::Thread::sleep (200); // threads that were told to end have gone
                                   const auto megabytesAfter = residentMegabytes();
                                   const auto threadsAfter = threadCount();
                                   figures.push_back (megabytesAfter - megabytes);
                                   figures.push_back ((double) (threadsAfter - threads));
                                   figures.push_back (elapsed);
                                   megabytes = megabytesAfter;
                                   threads = threadsAfter;
                               }
                               return figures; });
}

void reportFootprint()
{
    const auto figures = footprintInChild (4);
    if (figures.size() < 12)
        return;

    std::printf ("Kelo Pro footprint (defaults, 48 kHz, block 512, playing):\n");
    for (size_t i = 0; i < 4; ++i)
        std::printf ("  instance %d adds %.1f MB resident and %d threads; created and prepared in %.0f ms\n",
                     (int) i + 1, figures[3 * i], (int) figures[3 * i + 1], figures[3 * i + 2]);
    std::fflush (stdout);
}

// The time is the longest the audio thread waits for the processing lock (and
// the reverb's) during a mode change of one module, made as the dispatcher
// makes it, every module playing; "change_ms" is the whole change on the
// message thread (which prepares what it can before it takes the lock).
void BM_ModeChange (benchmark::State& state)
{
    static const char* const modeIds[] = {"dyn_mode", "tone_mode", "space_mode", "sfx_mode"};
    static const char* const labels[] = {"Dynamics", "Tone", "Space", "SFX"};
    const auto module = (int) state.range (0);

    auto pro = makeSuite (everyModule, 512);
    const auto input = source();
    juce::AudioBuffer<float> buffer (2, 512);
    playSecond (*pro, input, buffer, 512);

    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (pro->valueTreeState->getParameter (modeIds[module]));
    const auto numModes = choice->choices.size();

    LockProbe probe (pro->processingLock, pro->getSpace().nodes().convolutionReverb->getCallbackLock());
    probe.takeLongestWaitMs();

    int mode = choice->getIndex();
    double longest = 0.0, changes = 0.0;
    for (auto _ : state)
    {
        mode = (mode + 1) % numModes;
        const auto start = zufx::Clock::milliseconds();
        setHost (*pro, modeIds[module], (float) mode);
        changes += zufx::Clock::milliseconds() - start;
        const auto held = probe.takeLongestWaitMs();
        longest = std::max (longest, held);
        state.SetIterationTime (held / 1000.0);
    }
    state.counters["longest_ms"] = longest;
    state.counters["change_ms"] = changes / (double) state.iterations();
    state.SetLabel (labels[module]);
}

// A setting applied by the host through its parameters in one block, as a preset
// recalled through automation is: every mode one step on and the levels and
// amounts at 0.5, or (module 0-3) only that module's mode. Made on an audio
// thread of its own between two paced blocks while this thread runs the
// message loop; the time is the audio thread's processor time for the writes
// and the block after them, "writes_us" the writes alone (medians).
void BM_PresetBlock (benchmark::State& state)
{
    static const char* const modeIds[] = {"dyn_mode", "tone_mode", "space_mode", "sfx_mode"};
    static const char* const labels[] = {"every parameter", "Dynamics mode", "Tone mode", "Space mode", "SFX mode"};
    const auto module = (int) state.range (0);
    constexpr int blockSize = 64;
    auto pro = makeSuite (everyModule, blockSize);
    const auto input = source();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    std::vector<juce::AudioProcessorParameter*> parameters;
    std::vector<float> other;
    for (auto* parameter : pro->getParameters())
    {
        const auto name = parameter->getName (64);
        const auto isMode = name.endsWithIgnoreCase ("mode") && parameter->getNumSteps() > 1;
        if (module > 0 && parameter != pro->valueTreeState->getParameter (modeIds[module - 1]))
            continue;
        if (isMode)
            other.push_back (std::fmod (parameter->getValue() + 1.0f / (float) (parameter->getNumSteps() - 1), 1.0f + 1.0e-6f));
        else if (name.containsIgnoreCase ("level") || name.containsIgnoreCase ("amount") || name == "Gate" || name == "Comp")
            other.push_back (0.5f);
        else
            other.push_back (parameter->getValue());
        parameters.push_back (parameter);
    }
    std::vector<float> first;
    for (auto* parameter : parameters)
        first.push_back (parameter->getValue());

    std::vector<double> writes, totals;
    bool toOther = true;
    for (auto _ : state)
    {
        const auto& values = toOther ? other : first;
        toOther = !toOther;
        std::atomic<bool> done{false};
        double writeSeconds = 0.0, totalSeconds = 0.0;
        std::thread audio ([&]
                           {
                               auto next = std::chrono::steady_clock::now();
                               for (int block = 0; block < 300; ++block)
                               {
                                   next += std::chrono::microseconds ((int) (1.0e6 * blockSize / fs));
                                   std::this_thread::sleep_until (next);
                                   for (int ch = 0; ch < 2; ++ch)
                                       buffer.copyFrom (ch, 0, input, ch, block * blockSize, blockSize);
                                   const auto start = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
                                   if (block == 150)
                                       for (size_t i = 0; i < parameters.size(); ++i)
                                           parameters[i]->setValueNotifyingHost (values[i]);
                                   const auto written = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
                                   pro->processBlock (buffer, midi);
                                   if (block == 150)
                                   {
                                       writeSeconds = written - start;
                                       totalSeconds = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - start;
                                   }
                               }
                               done = true; });
        while (!done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        audio.join();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        state.SetIterationTime (totalSeconds);
        writes.push_back (writeSeconds * 1.0e6);
        totals.push_back (totalSeconds * 1.0e6);
    }
    auto median = [] (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["writes_us"] = median (writes);
    state.counters["total_us"] = median (totals);
    state.counters["period_us"] = 1.0e6 * blockSize / fs;
    state.SetLabel (labels[module]);
}

// The block in which Kelo Pro, every module playing, leaves a global bypass: every
// node resets in it, the reverb's engines among them. Timed on this thread, after
// a quarter second bypassed; "before_ms" is the slowest block of that quarter second.
// Paced, the bypassed blocks come one a period, as from a host's audio thread: the
// enable block then meets nodes the idle machine has let go cold, as hosted.
void BM_GlobalEnableBlock (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const bool paced = state.range (1) != 0;
    const auto period = std::chrono::duration<double> (blockSize / fs);
    auto pro = makeSuite (everyModule, blockSize);
    const auto input = source();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    auto* enable = pro->valueTreeState->getParameter (KeloAudioProcessor::globalEnableId);
    int position = 0;
    auto play = [&]
    {
        const auto start = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, position, blockSize);
        position = (position + blockSize) % (secondOfAudio - blockSize);
        pro->processBlock (buffer, midi);
        return cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - start;
    };
    for (int i = 0; i < secondOfAudio / blockSize; ++i)
        play();

    double enableBlocks = 0.0, worstBefore = 0.0;
    for (auto _ : state)
    {
        enable->setValueNotifyingHost (0.0f);
        for (int i = 0; i < (int) (0.25 * fs) / blockSize; ++i)
        {
            worstBefore = std::max (worstBefore, play());
            if (paced)
                std::this_thread::sleep_for (period);
        }
        enable->setValueNotifyingHost (1.0f);
        const auto seconds = play();
        state.SetIterationTime (seconds);
        enableBlocks += seconds;
        for (int i = 0; i < (int) (0.25 * fs) / blockSize; ++i)
            play();
    }
    state.counters["enable_ms"] = 1000.0 * enableBlocks / (double) state.iterations();
    state.counters["before_ms"] = 1000.0 * worstBefore;
    state.counters["period_ms"] = 1000.0 * blockSize / fs;
}
} // namespace

BENCHMARK (BM_GlobalEnableBlock)->ArgNames ({"block", "paced"})->ArgsProduct ({{32, 64, 128}, {0, 1}})->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (20);

BENCHMARK (BM_KeloPro)
    ->ArgNames ({"modules", "block"})
    ->Args ({everyModule, 512})
    ->Args ({everyModule, 64})
    ->Args ({dynamicsAndTone, 512})
    ->Args ({dynamicsAndTone, 64})
    ->Args ({spaceOnly, 512})
    ->Args ({sfxOnly, 512})
    ->Args ({defaults, 512})
    ->Args ({defaults, 64})
    ->Args ({defaultsSpaceOff, 512})
    ->Args ({defaultsSpaceOff, 64})
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (10);

BENCHMARK (BM_ReverbLevelRise)->ArgName ("block")->Arg (32)->Arg (64)->Arg (128)->Arg (256)->Arg (512)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);

BENCHMARK (BM_ActionWorstBlock)
    ->ArgNames ({"action", "block"})
    ->ArgsProduct ({{0, 1, 2, 3, 4}, {32, 64, 128}})
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (3);

BENCHMARK (BM_ModeChange)->ArgName ("module")->DenseRange (0, 3)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (28);

BENCHMARK (BM_PresetBlock)->ArgName ("module")->DenseRange (0, 4)->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (20);

int main (int argc, char** argv)
{
    // Keep the suite's preset folders and settings out of the real home.
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kelo-bench-home");
    scratch.createDirectory();
    setenv ("XDG_CONFIG_HOME", scratch.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_DIRS", scratch.getFullPathName().toRawUTF8(), 1);

    if (std::getenv ("KELO_BENCH_NO_FOOTPRINT") == nullptr)
        reportFootprint(); // before this process starts anything of its own

    // This thread is the message thread, so parameter changes act at once.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
