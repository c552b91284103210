// The slowest block of a plug-in as a live host sees it: each bundle is loaded
// through JUCE's VST3 hosting and played one block per period, in real time
// (the audio thread sleeps until the next period), while the actions a user
// takes during playback happen. Parameter changes are made on the audio thread
// between two blocks, as a host's automation makes them; a state load and the
// editor happen on the message thread while the audio thread plays on.
//
//   bench_HostedDeadlines [--quick] [--product NAME] [--block N ...] [--action TEXT] [--repeat N]
//                         [--rest S] [--busy] [--seconds S] [--without-editor] [--dump PREFIX]
//                         [--keep-warm MS] [bundle ...]
//   (default: the six bundles of this build, at 32, 64, 128, 512 and 1024 samples)
//
// For each action it prints the slowest block in the half second after the
// change (longer for a sweep or the editor), as a share of the block period:
// 1.0 is a missed deadline. "@N" says how many blocks after the change it came:
// a block the action made slow is usually at or near 0 (or, for work the
// message thread hands over, at the same place run after run), while one far
// off at random is more likely the machine; the quiet window, in which nothing
// is changed, shows what the machine alone gives. One run of an action is one
// sample of a wide spread (the first block after a change meets memory the
// machine let go cold, and how cold depends on what else ran): --repeat N runs
// the actions N times over, in turn, and prints for each the median and the
// slowest of its N slowest blocks, and in how many runs the slowest was the
// block of the change. --rest S sets the pause after each action's window and
// its undoing (half a second; a quarter with --quick): how long what the next
// action touches lies unused. Each run (a bundle at a block size) also gives the
// median and the 99th percentile of all its blocks. Times are wall-clock times
// of the process call, as the host waits for it; the thread's own processor
// time is shown beside the slowest block, since a busy machine preempts the
// audio thread now and then. In a virtual machine that is not enough: time the
// host takes the processor away for is often charged to the thread that was
// running, so a stalled block shows its full length as processor time too.
// So after each block the same thread also times a fixed piece of arithmetic
// (about 25 us, as long as a light block) and the slowest of those in the
// window is shown in square brackets: it is what the machine alone does to a
// block there. --busy plays Kelo Pro with every module working for a few
// seconds instead and prints the same figures for that.
//
// In a virtual machine, memory the process has not touched for a second or
// more can cost microseconds a page to touch again: the machine's host has let
// it go. Each run first prints that cost, measured on a buffer of its own.
// --keep-warm MS reads every page the process holds each MS milliseconds on a
// thread of its own, so that nothing lies unused that long: the slow first
// blocks left with it are the plug-in's own; those that go were the host's.
//
// To trace a stray slow block: --without-editor keeps the editor rows' timing
// but opens nothing, and --dump PREFIX writes every block (start, wall and
// processor time, page faults, preemptions, waits, the fixed work) with the
// action windows and the editor's steps to PREFIX.<product> (with --busy, to
// PREFIX.busy<block size>, the counted blocks marked).
//
// The editor opens on screen when there is a display (run under xvfb-run; see
// the README), and off screen otherwise: its spectrum and meters poll either way.

#include "HostedBundle.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <pthread.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
using Parameter = juce::AudioProcessorParameter;

struct Options
{
    bool quick = false, busy = false, withoutEditor = false;
    int repeat = 1;
    double rest = 0.0;
    juce::String dump;
    juce::StringArray products, actions;
    std::vector<int> blockSizes;
    double seconds = 0.0;
    double keepWarm = 0.0;
    std::vector<juce::String> bundles;
};

std::uint64_t threadCpuNanoseconds() noexcept
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (std::uint64_t) t.tv_sec * 1000000000ull + (std::uint64_t) t.tv_nsec;
}

/** A fixed piece of arithmetic, each step waiting for the one before. */
std::uint64_t fixedWork (int steps) noexcept
{
    std::uint64_t x = 88172645463325252ull;
    for (int i = 0; i < steps; ++i)
    {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
    }
    return x;
}

/** Reads one byte of every page of the process that is in memory now. The
    reads go through the kernel, a batch at a time: a page that another thread
    unmaps meanwhile ends its batch with an error instead of a fault here. */
void touchResidentPages()
{
    static const auto pageSize = (std::uintptr_t) sysconf (_SC_PAGESIZE);
    constexpr std::size_t batch = 512;
    std::ifstream maps ("/proc/self/maps");
    std::vector<unsigned char> resident, bytes (batch);
    std::vector<iovec> local (batch), remote;
    for (std::size_t i = 0; i < batch; ++i)
        local[i] = {bytes.data() + i, 1};
    remote.reserve (batch);
    const auto readBatch = [&]
    {
        for (std::size_t done = 0; done < remote.size();)
        {
            const auto count = remote.size() - done;
            const auto got = process_vm_readv (getpid(), local.data(), (unsigned long) count, remote.data() + done, (unsigned long) count, 0);
            done += got > 0 ? (std::size_t) got + 1 : 1; // past a page that went
        }
        remote.clear();
    };
    for (std::string line; std::getline (maps, line);)
    {
        std::istringstream fields (line);
        std::string range, permissions;
        fields >> range >> permissions;
        const auto dash = range.find ('-');
        if (permissions.empty() || permissions[0] != 'r' || dash == std::string::npos || line.find ("[v") != std::string::npos)
            continue;
        const auto begin = (std::uintptr_t) std::stoull (range.substr (0, dash), nullptr, 16);
        const auto end = (std::uintptr_t) std::stoull (range.substr (dash + 1), nullptr, 16);
        resident.resize ((end - begin) / pageSize);
        // Only pages already in memory: reading the others would bring them in.
        if (resident.empty() || mincore ((void*) begin, end - begin, resident.data()) != 0)
            continue;
        for (std::size_t i = 0; i < resident.size(); ++i)
        {
            if ((resident[i] & 1) == 0)
                continue;
            remote.push_back ({(void*) (begin + i * pageSize), 1});
            if (remote.size() == batch)
                readBatch();
        }
    }
    readBatch();
}

/** Keeps every page of the process in use while it lives (--keep-warm). */
class PageWarmer
{
public:
    explicit PageWarmer (double intervalMs)
    {
        if (intervalMs > 0.0)
            thread = std::thread ([this, intervalMs]
                                  {
                                      // Below the audio thread, which it shares the cores with.
                                      setpriority (PRIO_PROCESS, (id_t) gettid(), 19);
                                      while (!stop.load())
                                      {
                                          touchResidentPages();
                                          std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (intervalMs));
                                      } });
    }

    ~PageWarmer()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

/** Microseconds to read a page of a buffer that lay unused for the given time. */
double pageCostAfterRest (double seconds)
{
    const std::size_t pages = 2048;
    const auto pageSize = (std::size_t) sysconf (_SC_PAGESIZE);
    std::vector<unsigned char> buffer (pages * pageSize, 1);
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < buffer.size(); i += pageSize)
        sum += *reinterpret_cast<const volatile unsigned char*> (buffer.data() + i);
    const auto elapsed = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
    return sum == pages ? elapsed / (double) pages : 0.0;
}

void pump (double milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
}

/** What the audio thread does between two blocks: writes, then optionally a
    sweep of one parameter, a step per block. */
struct AudioAction
{
    std::vector<std::pair<Parameter*, float>> writes;
    Parameter* sweep = nullptr;
    float from = 0.0f, to = 0.0f;
    int sweepBlocks = 0;
};

/** Plays an instance one block per period on a thread of its own, timing each block. */
class PacedPlayer
{
public:
    PacedPlayer (juce::AudioPluginInstance& p, int size, int capacity)
        : plugin (p)
        , blockSize (size)
    {
        wall.reserve ((size_t) capacity);
        cpu.reserve ((size_t) capacity);
        detail.reserve ((size_t) capacity);
        fixed.reserve ((size_t) capacity);
        thread = std::thread ([this]
                              { run(); });
    }

    ~PacedPlayer()
    {
        stop = true;
        thread.join();
    }

    double period() const { return blockSize / rate; }
    int blocksSoFar() const { return numBlocks.load (std::memory_order_acquire); }

    /** Runs the action on the audio thread; returns the index of the first block after it. */
    int perform (AudioAction& action)
    {
        done = false;
        pending.store (&action, std::memory_order_release);
        while (!done.load (std::memory_order_acquire))
            pump (1);
        return appliedAt.load();
    }

    struct Slowest
    {
        double wall = 0.0, cpu = 0.0; // shares of the period
        int after = 0;                // blocks after the first of the window
        double fixed = 0.0;           // the slowest fixed work in the window, as a share
    };

    /** The slowest block of [from, to) by wall time. */
    Slowest slowest (int from, int to) const
    {
        Slowest result;
        from = std::max (0, from);
        to = std::min (to, blocksSoFar());
        for (int i = from; i < to; ++i)
        {
            if (wall[(size_t) i] > result.wall)
                result = {wall[(size_t) i], cpu[(size_t) i], i - from, result.fixed};
            result.fixed = std::max (result.fixed, fixed[(size_t) i]);
        }
        return result;
    }

    std::vector<double> allShares() const { return {wall.begin(), wall.begin() + blocksSoFar()}; }
    std::vector<double> allFixed() const { return {fixed.begin(), fixed.begin() + blocksSoFar()}; }

    struct Detail
    {
        double start; // seconds since the player began
        long faults, preemptions, waits;
    };

    void write (FILE* f, int blockSizeTag) const
    {
        std::fprintf (f, "origin,%d,%.6f\n", blockSizeTag, std::chrono::duration<double> (origin.time_since_epoch()).count());
        for (int i = 0; i < blocksSoFar(); ++i)
            std::fprintf (f, "block,%d,%d,%.6f,%.4f,%.4f,%ld,%ld,%.4f,%ld\n", blockSizeTag, i, detail[(size_t) i].start, wall[(size_t) i], cpu[(size_t) i],
                          detail[(size_t) i].faults, detail[(size_t) i].preemptions, fixed[(size_t) i], detail[(size_t) i].waits);
    }
    double secondsSinceStart() const { return std::chrono::duration<double> (std::chrono::steady_clock::now() - origin).count(); }

private:
    void run()
    {
        pthread_setname_np (pthread_self(), "paced audio");
        sched_param param{};
        param.sched_priority = 70; // as a host's audio thread, where the system allows it
        pthread_setschedparam (pthread_self(), SCHED_FIFO, &param);

        juce::AudioBuffer<float> buffer (std::max (2, std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels())), blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        AudioAction* current = nullptr;
        int step = 0;
        // As many steps of fixed work as take a light block's time at best.
        int fixedSteps = 1000;
        {
            double best = 1.0;
            for (int i = 0; i < 50; ++i)
            {
                const auto start = std::chrono::steady_clock::now();
                sink = fixedWork (fixedSteps);
                best = std::min (best, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
            }
            fixedSteps = std::max (1, (int) (fixedSteps * fixedWorkSeconds / best));
        }

        const auto periodNs = std::chrono::nanoseconds ((long long) (1.0e9 * period()));
        auto next = std::chrono::steady_clock::now();
        std::int64_t clock = 0;

        while (!stop)
        {
            next += periodNs;
            std::this_thread::sleep_until (next);
            if (std::chrono::steady_clock::now() > next + 4 * periodNs)
                next = std::chrono::steady_clock::now(); // fell far behind: start the pace again

            if (auto* a = pending.exchange (nullptr, std::memory_order_acq_rel))
            {
                current = a;
                step = 0;
                for (auto& [parameter, value] : a->writes)
                    parameter->setValue (value);
                appliedAt = (int) wall.size();
            }
            if (current != nullptr)
            {
                if (current->sweep != nullptr && step < current->sweepBlocks)
                    current->sweep->setValue (current->from + (current->to - current->from) * (float) (step + 1) / (float) current->sweepBlocks);
                if (++step >= current->sweepBlocks)
                {
                    current = nullptr;
                    done.store (true, std::memory_order_release);
                }
            }

            // A voice-like signal: a tone with harmonics, a hiss, and a gap now and then.
            for (int i = 0; i < blockSize; ++i, ++clock)
            {
                const auto t = (double) clock / rate;
                const auto on = std::fmod (t, 1.3) < 1.0 ? 1.0 : 0.0;
                const auto x = on * (0.2 * std::sin (juce::MathConstants<double>::twoPi * 180.0 * t) + 0.08 * std::sin (juce::MathConstants<double>::twoPi * 540.0 * t) + 0.05 * (random.nextDouble() - 0.5));
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    buffer.setSample (ch, i, (float) x);
            }

            rusage before{}, after{};
            getrusage (RUSAGE_THREAD, &before);
            const auto cpuStart = threadCpuNanoseconds();
            const auto start = std::chrono::steady_clock::now();
            plugin.processBlock (buffer, midi);
            const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            const auto cpuElapsed = (double) (threadCpuNanoseconds() - cpuStart) * 1.0e-9;
            getrusage (RUSAGE_THREAD, &after);

            // The machine alone: the same thread times work that is the same every
            // time, for as long as a light block takes. A machine that takes the
            // processor away now and then slows it as often as a block of that length.
            const auto fixedStart = std::chrono::steady_clock::now();
            sink = fixedWork (fixedSteps);
            const auto fixedElapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - fixedStart).count();

            if (wall.size() < wall.capacity())
            {
                wall.push_back (elapsed / period());
                cpu.push_back (cpuElapsed / period());
                fixed.push_back (fixedElapsed / period());
                detail.push_back ({std::chrono::duration<double> (start - origin).count(), after.ru_minflt + after.ru_majflt - before.ru_minflt - before.ru_majflt,
                                   after.ru_nivcsw - before.ru_nivcsw, after.ru_nvcsw - before.ru_nvcsw});
                numBlocks.store ((int) wall.size(), std::memory_order_release);
            }
        }
    }

    juce::AudioPluginInstance& plugin;
    const int blockSize;
    std::vector<double> wall, cpu;
    std::vector<Detail> detail;
    std::vector<double> fixed;
    static constexpr double fixedWorkSeconds = 25.0e-6;
    volatile std::uint64_t sink = 0;
    const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    std::atomic<int> numBlocks{0};
    std::atomic<AudioAction*> pending{nullptr};
    std::atomic<bool> done{false}, stop{false};
    std::atomic<int> appliedAt{0};
    std::thread thread;
};

Parameter* byName (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    return nullptr;
}

float nextStep (Parameter& p)
{
    const auto steps = std::max (2, p.getNumSteps());
    const auto index = juce::roundToInt (p.getValue() * (float) (steps - 1));
    return (float) ((index + 1) % steps) / (float) (steps - 1);
}

double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[(size_t) std::min ((double) values.size() - 1.0, std::floor (p * (double) values.size()))];
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::VST3PluginFormat& format, const juce::String& bundle, int blockSize)
{
    auto instance = kelobench::createHosted (format, bundle, rate, blockSize);
    if (instance == nullptr)
        return {};
    instance->setRateAndBufferSizeDetails (rate, blockSize);
    instance->prepareToPlay (rate, blockSize);
    pump (300); // the plug-in builds its graph on its message thread after a prepare
    return instance;
}

/** One action of the run: its name and what it does, given the player. Returns the
    first and the end block of its window. */
struct Action
{
    juce::String name;
    std::function<std::pair<int, int> (PacedPlayer&)> run;
};

using Results = std::map<juce::String, std::map<int, juce::String>>; // action -> block size -> figure

struct Timing
{
    double rest, window;
};

std::pair<int, int> parameterAction (PacedPlayer& player, const Timing& timing, std::vector<std::pair<Parameter*, float>> writes,
                                     std::vector<std::pair<Parameter*, float>> undo, Parameter* sweep = nullptr, float to = 0.0f,
                                     double sweepSeconds = 0.0)
{
    AudioAction action;
    action.writes = std::move (writes);
    if (sweep != nullptr)
    {
        action.sweep = sweep;
        action.from = sweep->getValue();
        action.to = to;
        action.sweepBlocks = std::max (1, (int) (sweepSeconds / player.period()));
    }
    const auto first = player.perform (action);
    pump (timing.window * 1000.0);
    const auto end = player.blocksSoFar();

    AudioAction back;
    back.writes = std::move (undo);
    if (!back.writes.empty())
        player.perform (back);
    pump (timing.rest * 1000.0);
    return {first, end};
}

std::vector<Action> actionsFor (juce::AudioPluginInstance& p, const Timing& timing, const juce::MemoryBlock& otherState)
{
    std::vector<Action> actions;
    auto add = [&] (juce::String name, std::function<std::pair<int, int> (PacedPlayer&)> run)
    { actions.push_back ({std::move (name), std::move (run)}); };

    add ("quiet window (no change)", [=] (PacedPlayer& player)
         { return parameterAction (player, timing, {}, {}); });

    for (const char* levelName : {"Space Reverb Level", "Space Delay Level"})
        if (auto* level = byName (p, levelName))
            add (juce::String (levelName).fromFirstOccurrenceOf ("Space ", false, false).toLowerCase() + " 0 -> 0.5",
                 [=] (PacedPlayer& player)
                 { return parameterAction (player, timing, {{level, 0.5f}}, {{level, 0.0f}}); });

    if (auto* decay = byName (p, "Reverb decay time"); decay != nullptr && byName (p, "Space Reverb Level") != nullptr)
    {
        auto* level = byName (p, "Space Reverb Level");
        add ("decay sweep 80 -> 20", [=] (PacedPlayer& player)
             {
                 AudioAction on;
                 on.writes = {{level, 0.5f}};
                 player.perform (on);
                 pump (timing.rest * 1000.0);
                 const auto window = parameterAction (player, timing, {}, {{decay, 0.8f}}, decay, 0.2f, 0.3);
                 AudioAction off;
                 off.writes = {{level, 0.0f}};
                 player.perform (off);
                 pump (timing.rest * 1000.0);
                 return window; });
    }

    for (auto* parameter : p.getParameters())
    {
        const auto name = parameter->getName (64);
        if (name.endsWithIgnoreCase ("mode") && parameter->getNumSteps() > 1 && parameter->getNumSteps() < 100)
            add (name + " next", [=] (PacedPlayer& player)
                 {
                     const auto before = parameter->getValue();
                     return parameterAction (player, timing, {{parameter, nextStep (*parameter)}}, {{parameter, before}}); });
    }

    if (auto* solo = byName (p, "Solo Module"))
    {
        const auto steps = std::max (2, solo->getNumSteps());
        for (int i = 1; i < steps; ++i)
            add ("solo " + solo->getText ((float) i / (float) (steps - 1), 32), [=] (PacedPlayer& player)
                 { return parameterAction (player, timing, {{solo, (float) i / (float) (steps - 1)}}, {{solo, 0.0f}}); });
    }

    if (auto* enable = byName (p, "Global Enable"))
    {
        add ("global bypass", [=] (PacedPlayer& player)
             { return parameterAction (player, timing, {{enable, 0.0f}}, {}); });
        add ("global enable", [=] (PacedPlayer& player)
             { return parameterAction (player, timing, {{enable, 1.0f}}, {}); });
    }

    // A preset applied by the host through the parameters: every value of another
    // setting in one block.
    add ("preset (all parameters)", [&p, timing, otherState] (PacedPlayer& player)
         {
             std::vector<std::pair<Parameter*, float>> before;
             for (auto* parameter : p.getParameters())
                 before.push_back ({parameter, parameter->getValue()});
             std::vector<std::pair<Parameter*, float>> preset;
             const auto* values = static_cast<const float*> (otherState.getData());
             const auto numValues = (int) (otherState.getSize() / sizeof (float));
             for (int i = 0; i < numValues && i < p.getParameters().size(); ++i)
                 preset.push_back ({p.getParameters()[i], values[i]});
             return parameterAction (player, timing, preset, before); });

    return actions;
}

juce::String figure (const PacedPlayer::Slowest& slowest, bool withPlace = true)
{
    return juce::String (slowest.wall, 2) + " (" + juce::String (slowest.cpu, 2) + ")" + (withPlace ? " @" + juce::String (slowest.after) : juce::String()) + " [" + juce::String (slowest.fixed, 2) + "]";
}

/** Several runs of one action: the median and the slowest of their slowest
    blocks, and in how many runs the slowest was the block of the change. */
juce::String figure (std::vector<PacedPlayer::Slowest> runs)
{
    std::sort (runs.begin(), runs.end(), [] (const auto& a, const auto& b)
               { return a.wall < b.wall; });
    const auto atChange = std::count_if (runs.begin(), runs.end(), [] (const auto& r)
                                         { return r.after == 0; });
    return juce::String (runs[runs.size() / 2].wall, 2) + " / " + juce::String (runs.back().wall, 2) + " of " + juce::String ((int) runs.size()) + ", @0 in " + juce::String ((int) atChange);
}

/** The values of a setting that differs from the defaults in every module. */
juce::MemoryBlock otherSetting (juce::AudioPluginInstance& p)
{
    juce::MemoryBlock values;
    for (auto* parameter : p.getParameters())
    {
        const auto name = parameter->getName (64);
        float v = parameter->getValue();
        if (name.endsWithIgnoreCase ("mode") && parameter->getNumSteps() > 1)
            v = nextStep (*parameter);
        else if (name.containsIgnoreCase ("Level") || name == "Gate" || name == "Comp" || name.containsIgnoreCase ("Amount") || name == "SFX Knob" || name == "Enhance")
            v = 0.5f;
        values.append (&v, sizeof (float));
    }
    return values;
}

void setAll (juce::AudioPluginInstance& p, const juce::MemoryBlock& values)
{
    const auto* v = static_cast<const float*> (values.getData());
    for (int i = 0; i < (int) (values.getSize() / sizeof (float)) && i < p.getParameters().size(); ++i)
        p.getParameters()[i]->setValueNotifyingHost (v[i]);
}

void runProduct (const Options& options, const juce::String& bundle)
{
    const auto product = juce::File (bundle).getFileNameWithoutExtension();
    const Timing timing{options.rest > 0.0 ? options.rest : (options.quick ? 0.25 : 0.5), 0.5};
    const bool onScreen = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();

    Results results;
    juce::StringArray order;
    FILE* dump = options.dump.isEmpty() ? nullptr : std::fopen ((options.dump + "." + product.removeCharacters (" ")).toRawUTF8(), "w");
    std::map<int, std::pair<double, double>> spread;
    std::map<int, std::vector<double>> fixedSpread;

    for (const auto blockSize : options.blockSizes)
    {
        juce::VST3PluginFormat format;
        auto p = load (format, bundle, blockSize);
        if (p == nullptr)
        {
            std::printf ("%s: could not load it\n", bundle.toRawUTF8());
            return;
        }

        // The states the host saves and loads: the defaults, and another setting.
        juce::MemoryBlock defaults, other;
        p->getStateInformation (defaults);
        const auto otherValues = otherSetting (*p);
        setAll (*p, otherValues);
        pump (100);
        p->getStateInformation (other);
        p->setStateInformation (defaults.getData(), (int) defaults.getSize());
        pump (200);

        std::vector<std::pair<double, const char*>> events; // the editor's steps, on the player's clock
        auto actions = actionsFor (*p, timing, otherValues);
        actions.push_back ({"state load (host)", [&] (PacedPlayer& player)
                            {
                                const auto first = player.blocksSoFar();
                                p->setStateInformation (other.getData(), (int) other.getSize());
                                pump (timing.window * 1000.0);
                                const auto end = player.blocksSoFar();
                                p->setStateInformation (defaults.getData(), (int) defaults.getSize());
                                pump (timing.rest * 1000.0);
                                return std::make_pair (first, end); }});
        // The first opening is the one that once made the plug-in's desktop (which
        // without a settings daemon forks gsettings for the theme); the second is the usual one.
        for (const auto* which : {"editor open/close, first", "editor open/close, again"})
            actions.push_back ({juce::String (which) + (onScreen ? "" : " (off screen)"), [&] (PacedPlayer& player)
                                {
                                    const auto first = player.blocksSoFar();
                                    events.push_back ({player.secondsSinceStart(), "create"});
                                    std::unique_ptr<juce::AudioProcessorEditor> editor (options.withoutEditor ? nullptr : p->createEditorIfNeeded());
                                    events.push_back ({player.secondsSinceStart(), "created"});
                                    if (editor != nullptr && onScreen)
                                    {
                                        editor->setTopLeftPosition (0, 0);
                                        editor->setVisible (true);
                                        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
                                    }
                                    events.push_back ({player.secondsSinceStart(), "shown"});
                                    pump (600); // the spectrum and the meters poll meanwhile
                                    events.push_back ({player.secondsSinceStart(), "delete"});
                                    if (editor != nullptr)
                                    {
                                        p->editorBeingDeleted (editor.get());
                                        editor.reset();
                                    }
                                    events.push_back ({player.secondsSinceStart(), "deleted"});
                                    pump (timing.window * 1000.0);
                                    const auto end = player.blocksSoFar();
                                    pump (timing.rest * 1000.0);
                                    return std::make_pair (first, end); }});

        if (!options.actions.isEmpty())
            actions.erase (std::remove_if (actions.begin(), actions.end(), [&] (const Action& action)
                                           {
                                               for (const auto& a : options.actions)
                                                   if (action.name.containsIgnoreCase (a))
                                                       return false;
                                               return true; }),
                           actions.end());

        const auto capacity = (int) ((600.0 + 120.0 * (options.repeat - 1)) * rate / blockSize); // a pass of every action takes under a minute
        {
            PacedPlayer player (*p, blockSize, capacity);
            pump (timing.rest * 1000.0);
            std::map<juce::String, std::vector<PacedPlayer::Slowest>> runs;
            for (int pass = 0; pass < options.repeat; ++pass)
                for (auto& action : actions)
                {
                    const auto [first, end] = action.run (player);
                    if (dump != nullptr)
                        std::fprintf (dump, "window,%d,%s,%d,%d\n", blockSize, action.name.toRawUTF8(), first, end);
                    order.addIfNotAlreadyThere (action.name);
                    runs[action.name].push_back (player.slowest (first, end));
                }
            for (const auto& [name, slowest] : runs)
                results[name][blockSize] = slowest.size() == 1 ? figure (slowest.front()) : figure (slowest);
            if (dump != nullptr)
            {
                player.write (dump, blockSize);
                for (auto& [t, what] : events)
                    std::fprintf (dump, "event,%d,%s,%.6f\n", blockSize, what, t);
            }
            const auto shares = player.allShares();
            spread[blockSize] = {percentile (shares, 0.5), percentile (shares, 0.99)};
            const auto fixed = player.allFixed();
            fixedSpread[blockSize] = {percentile (fixed, 0.5), percentile (fixed, 0.99), percentile (fixed, 1.0)};
        }
        p->releaseResources();
        p.reset();
        pump (50);
    }

    if (dump != nullptr)
        std::fclose (dump);
    std::printf ("\n%s, 48 kHz: slowest block after each action as a share of the period (its processor time) @ blocks after the change [slowest fixed work in the same window]\n",
                 product.toRawUTF8());
    std::printf ("| action |");
    for (auto b : options.blockSizes)
        std::printf (" %d |", b);
    std::printf ("\n|---|");
    for (size_t i = 0; i < options.blockSizes.size(); ++i)
        std::printf ("---|");
    std::printf ("\n");
    for (const auto& name : order)
    {
        std::printf ("| %s |", name.toRawUTF8());
        for (auto b : options.blockSizes)
            std::printf (" %s |", results[name][b].toRawUTF8());
        std::printf ("\n");
    }
    std::printf ("| run median / p99 |");
    for (auto b : options.blockSizes)
        std::printf (" %.3f / %.3f |", spread[b].first, spread[b].second);
    std::printf ("\n| fixed work median / p99 / slowest |");
    for (auto b : options.blockSizes)
        std::printf (" %.3f / %.3f / %.2f |", fixedSpread[b][0], fixedSpread[b][1], fixedSpread[b][2]);
    std::printf ("\n");
    std::fflush (stdout);
}

/** Kelo Pro with every module working: the spread of its blocks over a few seconds. */
void runBusy (const Options& options, const juce::String& bundle)
{
    for (const auto blockSize : options.blockSizes)
    {
        juce::VST3PluginFormat format;
        auto p = load (format, bundle, blockSize);
        if (p == nullptr)
            return;
        const std::pair<const char*, float> busy[] = {
            {"Gate", 0.4f}, {"Comp", 0.7f}, {"Tone Low", 0.7f}, {"Tone High", 0.7f}, {"Air Amount", 0.5f}, {"De-Esser Amount", 0.6f}, {"Space Reverb Level", 0.5f}, {"Space Delay Level", 0.5f}, {"Reverb Duck Amount", 0.3f}, {"Delay Duck Amount", 0.3f}, {"SFX Knob", 0.6f}, {"Enhance", 0.5f}};
        for (const auto& [name, value] : busy)
            if (auto* parameter = byName (*p, name))
                parameter->setValueNotifyingHost (value);
        pump (300);

        const auto seconds = options.seconds > 0.0 ? options.seconds : (options.quick ? 5.0 : 20.0);
        std::vector<double> shares;
        PacedPlayer::Slowest slowest;
        {
            PacedPlayer player (*p, blockSize, (int) ((seconds + 2.0) * rate / blockSize));
            pump (1000.0); // every engine running before the count starts
            const auto first = player.blocksSoFar();
            pump (seconds * 1000.0);
            const auto all = player.allShares();
            shares.assign (all.begin() + first, all.end());
            slowest = player.slowest (first, player.blocksSoFar());
            if (options.dump.isNotEmpty())
            {
                if (auto* f = std::fopen ((options.dump + ".busy" + juce::String (blockSize)).toRawUTF8(), "w"))
                {
                    std::fprintf (f, "window,%d,counted,%d,%d\n", blockSize, first, player.blocksSoFar());
                    player.write (f, blockSize);
                    std::fclose (f);
                }
            }
        }
        std::printf ("%s busy (every module working), block %d, %.0f s: median %.3f, p99 %.3f, slowest %s of the period\n",
                     juce::File (bundle).getFileNameWithoutExtension().toRawUTF8(), blockSize, seconds,
                     percentile (shares, 0.5), percentile (shares, 0.99), figure (slowest, false).toRawUTF8());
        std::fflush (stdout);
        p->releaseResources();
        p.reset();
        pump (50);
    }
}

Options parse (int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        const auto next = [&]
        { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };
        if (a == "--quick")
            options.quick = true;
        else if (a == "--busy")
            options.busy = true;
        else if (a == "--product")
            options.products.add (next());
        else if (a == "--action")
            options.actions.add (next());
        else if (a == "--block")
            options.blockSizes.push_back (next().getIntValue());
        else if (a == "--without-editor")
            options.withoutEditor = true;
        else if (a == "--dump")
            options.dump = next();
        else if (a == "--rest")
            options.rest = std::max (0.0, next().getDoubleValue());
        else if (a == "--repeat")
            options.repeat = std::max (1, next().getIntValue());
        else if (a == "--seconds")
            options.seconds = next().getDoubleValue();
        else if (a == "--keep-warm")
            options.keepWarm = std::max (0.0, next().getDoubleValue());
        else
            options.bundles.emplace_back (a);
    }
    if (options.bundles.empty())
    {
#ifdef KELO_BUNDLES
        options.bundles = {KELO_BUNDLES};
#endif
    }
    if (options.blockSizes.empty())
        options.blockSizes = options.busy ? std::vector<int>{64} : std::vector<int>{32, 64, 128, 512, 1024};
    return options;
}
} // namespace

int main (int argc, char** argv)
{
    const auto options = parse (argc, argv);
    if (options.bundles.empty())
    {
        std::printf ("usage: bench_HostedDeadlines [--quick] [--busy] [--product NAME] [--block N] [--action TEXT] [--repeat N] [--rest S] [--keep-warm MS] [bundle.vst3 ...]\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    // A live host has its own desktop up long before it plays. Made at the first
    // editor instead, it forks the process for the theme (see makeDesktopAhead in
    // the processor) and the stall would count against the plug-in.
    juce::Desktop::getInstance();
    std::printf ("This machine: reading a page unused for 0.1 / 0.5 / 1.5 s costs %.2f / %.2f / %.2f us\n",
                 pageCostAfterRest (0.1), pageCostAfterRest (0.5), pageCostAfterRest (1.5));
    const PageWarmer warmer (options.keepWarm);
    for (const auto& bundle : options.bundles)
    {
        const auto product = juce::File (bundle).getFileNameWithoutExtension();
        if (!options.products.isEmpty() && !options.products.contains (product, true))
            continue;
        if (options.busy)
        {
            if (product == "Kelo Pro")
                runBusy (options, bundle);
            continue;
        }
        runProduct (options, bundle);
    }
    return 0;
}
