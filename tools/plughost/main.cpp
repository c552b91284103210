// plughost: a headless VST3 host for the hosted tests. It loads a built .vst3
// bundle through JUCE's VST3 hosting, the way a host sees the plug-in, runs one
// check and exits with 0 when the check passed.
//
//   plughost <bundle.vst3> info
//   plughost <bundle.vst3> process [--gain-db G]      rates x block sizes x stereo/mono
//   plughost <bundle.vst3> larger-blocks         prepared for N and played, prepared again for more, played
//   plughost <bundle.vst3> sanitise
//   plughost <bundle.vst3> enable
//   plughost <bundle.vst3> allocations [--block B] [--max-per-block M] [--max-extra E] [--skip name]
//                                      [--automate name ...]   a pass that steps each named parameter every block
//   plughost <bundle.vst3> first-block [--block B] [--set "Name=V" ...] [--automate name ...] [--offline]
//                                      no allocation in the first block on a fresh thread, nor after it
//   plughost <bundle.vst3> set <parameter name> <normalised value> [<name> <value> ...] [--expect name=normalised ...]
//   plughost <bundle.vst3> chunk [--name N] [--expect id=value ...]
//   plughost <bundle.vst3> roundtrip [--seed S]   random settings saved and loaded into a second
//                                      instance, which saves and loads into a third: the states the
//                                      same bytes, the last two instances' values the same, every
//                                      continuous value the one the host set; reloaded, the first
//                                      reads each stepped parameter on a step
//   plughost <bundle.vst3> export --input IN.wav --output OUT.wav [--rate R] [--block B] [--seconds S] [--set "Name=V" ...]
//   plughost <bundle.vst3> start [--set "Name=V" ...] [--text "Name=T" ...] [--pause MS ...] [--block B] [--rate R]
//                                      [--after-prepare] [--tolerance T] [--compare-ms M] [--lead S] [--seconds S] [--write PREFIX]
//                                      the first block after each pause equals a settled render's (offline)
//   plughost compare <a.wav> <b.wav> [--tolerance T]
//   plughost <bundle.vst3> tempo-limits [--set "Name=V" ...]   a delay synced at a quarter: its echo of a
//                                      click at 1e9 and 0.001 BPM (and further out) at the delay's limits
//   plughost <bundle.vst3> blocksizes [--blocks "512,64,1024,1,vary"] [--rate R] [--seconds S] [--from-ms F] [--tolerance T]
//                                      [--settle-ms W] [--write DIR] [--seed S] [--show] [--set "Name=V" ...]
//                                      renders at each block length agree (offline)
//   (an LV2 plug-in's URI in place of the bundle: found in ~/.lv2 and the system folders)
//   plughost <bundle.vst3> render [--runs N] [--tolerance T] [--state-seed S] [--rate R] [--block B] [--seconds S]
//                                      plays at once after prepare: no hole, and every offline render the same
//   plughost <bundle.vst3> padded [--elements N]        the time a state padded with N unknown elements takes to load
//   plughost <bundle.vst3> texts                      text-to-value of texts that name no number
//   plughost <bundle.vst3> fuzz [--count N] [--seed S] [--finite-only]
//   plughost <bundle.vst3> message-thread             (on a display) the bundle's own message thread sleeps
//                                      while nothing happens, hands over to an editor's run loop, and comes back
//   plughost <bundle.vst3> state-stream [--seed S]    a state handed to setState through host streams that
//                                      read a few bytes at a time, have no size, fail part-way or report
//                                      more bytes than asked, and
//                                      states whose private trailer claims more than the data: each loads
//                                      whole (and plays as the host's own load does) or is refused with
//                                      kResultFalse, the state as it was
//   plughost <bundle.vst3> host-contract [--moved NAME]   through a bare VST3 host: every parameter set to NaN,
//                                      +inf and -inf by setParamNormalized and in process(): each call
//                                      returns and is refused, the output finite, the state as it was and
//                                      loaded whole by a second instance; set-ups past the limits refused;
//                                      4,096 samples after announcing 64 play as 64 blocks of 64 do,
//                                      with points on a piece's end, past the block's end, not
//                                      finite, or in more queues than there are parameters (moving NAME,
//                                      or the first continuous parameter), and a long block reads a
//                                      dense queue's points a few times each;
//                                      buses past their counts or arrangement, or of another sample
//                                      size, refused untouched; what a host leaves out played as silence
//   plughost <bundle.vst3> restore --xml X [--expect name=text ...] [--latency N]   a state written as X
//                                      (JUCE's binary XML around it, as the plug-in stores it), then the
//                                      shown texts and, playing, the latency the host is told

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <mutex>
#include <new>
#include <random>
#if JUCE_LINUX
#include <pthread.h>
#endif
#include <thread>

#include "BareHost.h"
#include "HostStream.h"

#if KELO_ALLOCATION_PROBE
#include "tools/allocprobe/AllocationProbe.h"
#endif

//==============================================================================
// Counts operator new calls while asked to, on the thread that processes and
// on the convolution engines' workers: the threads that must not allocate.
// (Others, such as the preset folder watcher's periodic scan, may.) The
// executable's operator new is the one the loaded bundle's code calls as well.
namespace
{
std::atomic<bool> countingAllocations{false};
std::atomic<long> allocationCount{0};
std::thread::id processingThread;

bool isCountedThread() noexcept
{
    if (std::this_thread::get_id() == processingThread)
        return true;
#if JUCE_LINUX
    char name[16] = {}; // the system keeps 15 characters of "JobQueue::Thread"
    return pthread_getname_np (pthread_self(), name, sizeof (name)) == 0 && std::strcmp (name, "JobQueue::Threa") == 0;
#else
    return false;
#endif
}

void* allocate (std::size_t size)
{
    if (countingAllocations.load (std::memory_order_acquire) && isCountedThread())
        allocationCount.fetch_add (1, std::memory_order_relaxed);
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

namespace
{
using Instance = std::unique_ptr<juce::AudioPluginInstance>;

int failures = 0;

void fail (const juce::String& message)
{
    ++failures;
    std::cout << "FAIL: " << message << std::endl;
}

void check (bool condition, const juce::String& message)
{
    if (!condition)
        fail (message);
}

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Pumps until the condition holds or the limit passes, and says which: on a loaded
    machine the X server and the editor answer a click when they get to it. */
bool pumpUntil (const std::function<bool()>& condition, int limitMilliseconds = 10000)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() - start >= (juce::uint32) limitMilliseconds)
            return false;
        pump (20);
    }
    return true;
}

//==============================================================================
struct Arguments
{
    juce::String bundle, command;
    juce::StringArray rest;

    juce::String option (const juce::String& name, const juce::String& fallback = {}) const
    {
        const auto index = rest.indexOf ("--" + name);
        return index >= 0 && index + 1 < rest.size() ? rest[index + 1] : fallback;
    }

    juce::StringArray options (const juce::String& name) const
    {
        juce::StringArray values;
        for (int i = 0; i + 1 < rest.size(); ++i)
            if (rest[i] == "--" + name)
                values.add (rest[i + 1]);
        return values;
    }
};

/** A VST3 bundle's path, or an LV2 plug-in's URI (found through JUCE's LV2
    hosting in ~/.lv2 and the system folders). */
class Host
{
public:
    explicit Host (const juce::String& bundleOrUri)
    {
#if JUCE_PLUGINHOST_LV2
        if (isLv2Uri (bundleOrUri))
            format = std::make_unique<juce::LV2PluginFormat>();
        else
#endif
            format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile (types, bundleOrUri);
    }

    static bool isLv2Uri (const juce::String& text)
    {
        return text.startsWith ("urn:") || text.contains ("://");
    }

    bool found() const
    {
        return !types.isEmpty();
    }
    const juce::PluginDescription& description() const
    {
        return *types[0];
    }

    Instance create (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        if (instance == nullptr)
            fail ("could not create an instance: " + error);
        else
            instance->enableAllBuses();
        return instance;
    }

private:
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::OwnedArray<juce::PluginDescription> types;
};

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (256) == name)
            return parameter;
    return nullptr;
}

/** "x,y" as a point. */
juce::Point<int> parsePoint (const juce::String& text)
{
    return {text.upToFirstOccurrenceOf (",", false, false).getIntValue(), text.fromFirstOccurrenceOf (",", false, false).getIntValue()};
}

juce::Array<float> values (juce::AudioProcessor& p)
{
    juce::Array<float> result;
    for (auto* parameter : p.getParameters())
        result.add (parameter->getValue());
    return result;
}

bool layoutFor (juce::AudioPluginInstance& p, int numInputs)
{
    auto layout = p.getBusesLayout();
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (numInputs);
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    return p.setBusesLayout (layout);
}

void prepare (juce::AudioPluginInstance& p, double sampleRate, int blockSize)
{
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);

    // A JUCE plug-in on Linux runs its own message thread, where its processing
    // graph is rebuilt after a prepare; give it the time a host's start-up would,
    // well past the processor's 100 ms ready delay (exactly 100 ms lost that
    // race on a busy machine and measured a silent start).
    pump (250);
}

/** Runs numSamples of a sine through the plug-in in blocks; returns input and output RMS
    of channel 0 (and of channel 1 in rms1) over the last half. */
struct RunResult
{
    double inRms = 0, outRms0 = 0, outRms1 = 0;
    float largest = 0;
    bool finite = true;
    double maxChannelDifference = 0;
};

RunResult runSine (juce::AudioPluginInstance& p, double sampleRate, int blockSize, int numSamples, float amplitude = 0.25f)
{
    RunResult result;
    const auto channels = std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    double inSum = 0, outSum0 = 0, outSum1 = 0;
    int counted = 0;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        buffer.clear();
        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * (start + i) / sampleRate);
            for (int ch = 0; ch < p.getTotalNumInputChannels(); ++ch)
                buffer.setSample (ch, i, x);
            if (start + i >= numSamples / 2)
                inSum += (double) x * x;
        }
        p.processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            const auto a = buffer.getSample (0, i);
            const auto b = buffer.getSample (1, i);
            result.finite = result.finite && std::isfinite (a) && std::isfinite (b);
            result.largest = std::max ({result.largest, std::abs (a), std::abs (b)});
            if (start + i >= numSamples / 2)
            {
                outSum0 += (double) a * a;
                outSum1 += (double) b * b;
                ++counted;
                result.maxChannelDifference = std::max (result.maxChannelDifference, (double) std::abs (a - b));
            }
        }
    }

    result.inRms = std::sqrt (inSum / std::max (1, counted));
    result.outRms0 = std::sqrt (outSum0 / std::max (1, counted));
    result.outRms1 = std::sqrt (outSum1 / std::max (1, counted));
    return result;
}

//==============================================================================
// The state a plug-in hands its host, and JUCE's host wrapper around it.
juce::MemoryBlock componentState (juce::AudioPluginInstance& p)
{
    juce::MemoryBlock hostState;
    p.getStateInformation (hostState);
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());
    return component;
}

void setComponentState (juce::AudioPluginInstance& p, const juce::MemoryBlock& component)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    p.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

//==============================================================================
int commandInfo (Host& host)
{
    auto p = host.create();
    if (p == nullptr)
        return 1;

    const auto& d = host.description();
    std::cout << "name: " << d.name << "\nmanufacturer: " << d.manufacturerName << "\nuid: " << d.uniqueId
              << "\ncategory: " << d.category << "\nins: " << d.numInputChannels << " outs: " << d.numOutputChannels
              << "\nlatency: " << p->getLatencySamples() << "\n";
    for (auto* parameter : p->getParameters())
        std::cout << "param[" << parameter->getParameterIndex() << "] " << parameter->getName (256) << " = "
                  << parameter->getCurrentValueAsText() << " (norm " << parameter->getValue() << ", default "
                  << parameter->getDefaultValue() << ")" << (parameter == p->getBypassParameter() ? " [bypass]" : "") << "\n";
    return 0;
}

int commandProcess (Host& host, const Arguments& args)
{
    const auto expectGain = args.option ("gain-db");
    for (auto sampleRate : {44100.0, 48000.0, 96000.0, 22050.0})
    {
        for (auto blockSize : {1, 32, 441, 512, 4096})
        {
            for (auto numInputs : {2, 1})
            {
                auto p = host.create (sampleRate, blockSize);
                if (p == nullptr)
                    return 1;

                const juce::String what = juce::String (sampleRate) + " Hz, " + juce::String (blockSize) + " samples, " + (numInputs == 1 ? "mono" : "stereo") + " in";
                if (!layoutFor (*p, numInputs))
                {
                    fail ("layout refused: " + what);
                    continue;
                }
                prepare (*p, sampleRate, blockSize);
                const auto r = runSine (*p, sampleRate, blockSize, (int) (sampleRate * 0.3));

                const auto gainDb = 20.0 * std::log10 (std::max (1.0e-9, r.outRms0) / r.inRms);
                std::cout << what << ": out/in " << juce::String (gainDb, 2) << " dB\n";
                check (r.finite, "non-finite output at " + what);
                check (r.largest <= 1.0e6f, "output above 1e6 at " + what);
                check (r.maxChannelDifference < 1.0e-6, "left and right differ at " + what);
                if (expectGain.isNotEmpty())
                    check (std::abs (gainDb - expectGain.getDoubleValue()) < 0.05,
                           "gain " + juce::String (gainDb, 3) + " dB, expected " + expectGain + " at " + what);
                p->releaseResources();
            }
        }
    }
    return failures == 0 ? 0 : 1;
}

// A host that wants blocks larger than it prepared for must prepare again first:
// VST3 caps every block at the prepared maximum, and JUCE's VST3 wrapper writes past
// its own buffers beyond it. So the plug-in is prepared for N samples and played, then
// prepared again for more without being released, as a host does when its buffer size
// grows mid-session, and given the larger blocks, then ones of a single sample. The
// output must stay finite, without a crash.
int commandLargerBlocks (Host& host)
{
    for (auto sampleRate : {44100.0, 48000.0, 96000.0})
    {
        for (auto prepared : {32, 512})
        {
            for (auto blockSize : {prepared + 1, 2 * prepared + 3, 8 * prepared})
            {
                auto p = host.create (sampleRate, prepared);
                if (p == nullptr)
                    return 1;
                const juce::String what = juce::String (sampleRate) + " Hz, prepared for " + juce::String (prepared) + ", then for blocks of " + juce::String (blockSize);
                if (!layoutFor (*p, 2))
                {
                    fail ("layout refused: " + what);
                    continue;
                }
                prepare (*p, sampleRate, prepared);
                const auto before = runSine (*p, sampleRate, prepared, (int) (sampleRate * 0.1));
                // Not through prepare(): with the new size already set, JUCE's host skips the
                // second set-up of an active plug-in.
                p->prepareToPlay (sampleRate, blockSize);
                pump (250);
                const auto larger = runSine (*p, sampleRate, blockSize, (int) (sampleRate * 0.3));
                const auto single = runSine (*p, sampleRate, 1, 256);
                const auto largest = std::max ({before.largest, larger.largest, single.largest});
                std::cout << what << ": peak " << largest << "\n";
                check (before.finite && larger.finite && single.finite, "non-finite output at " + what);
                check (largest <= 1.0e6f, "output above 1e6 at " + what);
                p->releaseResources();
            }
        }
    }
    return failures == 0 ? 0 : 1;
}

int commandSanitise (Host& host)
{
    auto p = host.create (48000.0, 64);
    if (p == nullptr)
        return 1;
    prepare (*p, 48000.0, 64);
    runSine (*p, 48000.0, 64, 4800, 0.0f);

    const float inf = std::numeric_limits<float>::infinity();
    const float in[]{inf, -inf, std::numeric_limits<float>::quiet_NaN(), 2.0e6f, -1.5e6f, 999999.0f, -999999.0f, 0.25f};
    const float out[]{0, 0, 0, 0, 0, 999999.0f, -999999.0f, 0.25f};

    juce::AudioBuffer<float> buffer (2, 8);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8; ++i)
            buffer.setSample (ch, i, in[i]);
    p->processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8; ++i)
            check (buffer.getSample (ch, i) == out[i],
                   "channel " + juce::String (ch) + " sample " + juce::String (i) + ": " + juce::String (buffer.getSample (ch, i)));

    // Afterwards the plug-in still processes ordinary audio.
    const auto r = runSine (*p, 48000.0, 64, 4800);
    check (r.finite && r.outRms0 > 0.0, "no ordinary output after bad samples");
    return failures == 0 ? 0 : 1;
}

int commandEnable (Host& host, const Arguments& args)
{
    auto p = host.create (48000.0, 480);
    if (p == nullptr)
        return 1;
    // Renders compared: offline, where a stall's reset cannot come between them.
    p->setNonRealtime (true);
    prepare (*p, 48000.0, 480);

    auto* enable = findParameter (*p, "Global Enable");
    if (enable == nullptr)
    {
        fail ("no \"Global Enable\" parameter");
        return 1;
    }

    // A gain to tell the graph's output from its input, when asked for.
    if (auto* gain = findParameter (*p, args.option ("wet-parameter")))
        gain->setValueNotifyingHost (args.option ("wet-value", "1").getFloatValue());

    const auto on = runSine (*p, 48000.0, 480, 9600);
    enable->setValueNotifyingHost (0.0f);
    const auto off = runSine (*p, 48000.0, 480, 9600);
    enable->setValueNotifyingHost (1.0f);
    const auto back = runSine (*p, 48000.0, 480, 9600);

    std::cout << "enabled " << on.outRms0 / on.inRms << ", disabled " << off.outRms0 / off.inRms
              << ", enabled again " << back.outRms0 / back.inRms << "\n";
    check (std::abs (off.outRms0 / off.inRms - 1.0) < 1.0e-4, "disabled output is not the input");
    check (std::abs (back.outRms0 - on.outRms0) < 1.0e-4 * on.outRms0 + 1.0e-9, "enabling again does not restore the output");
    return failures == 0 ? 0 : 1;
}

/** A transport that plays (at 120 bpm unless told), so that plug-ins see a position every block. */
struct PlayingTransport : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeInSamples (samples);
        info.setIsPlaying (true);
        info.setTimeSignature (TimeSignature{});
        return info;
    }
    juce::int64 samples = 0;
    double bpm = 120.0;
};

int commandAllocations (Host& host, const Arguments& args)
{
    PlayingTransport transport;
    const auto blockSize = args.option ("block", "512").getIntValue();
    auto p = host.create (48000.0, blockSize);
    if (p == nullptr)
        return 1;
    p->setPlayHead (&transport);
    prepare (*p, 48000.0, blockSize);
    runSine (*p, 48000.0, blockSize, blockSize * 50);

    // Stepped one step further before every block of the automation pass: the
    // change reaches the plug-in inside the next processBlock, as a host's automation does.
    juce::Array<juce::AudioProcessorParameter*> automated;
    for (const auto& name : args.options ("automate"))
    {
        if (auto* parameter = findParameter (*p, name))
            automated.add (parameter);
        else
            fail ("no parameter \"" + name + "\" to automate");
    }

    // The blocks counted: plain processing, then with every parameter moved once,
    // then (when asked) under automation.
    const auto numBlocks = 200;
    const auto numPasses = automated.isEmpty() ? 2 : 3;
    const char* passNames[] = {"steady", "after parameter changes", "under automation"};
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    long counted = 0;
    processingThread = std::this_thread::get_id();
    for (int pass = 0; pass < numPasses; ++pass)
    {
        if (pass == 1)
            for (auto* parameter : p->getParameters())
                if (parameter != p->getBypassParameter() && !args.options ("skip").contains (parameter->getName (64)))
                    parameter->setValueNotifyingHost (1.0f - parameter->getValue());

        allocationCount = 0;
        countingAllocations = true;
        for (int b = 0; b < numBlocks; ++b)
        {
            if (pass == 2)
            {
                // The host's side of the change is not the plug-in's to answer for.
                countingAllocations = false;
                for (auto* parameter : automated)
                {
                    const auto steps = std::max (2, parameter->getNumSteps());
                    const auto step = (b + 1) % steps;
                    parameter->setValueNotifyingHost ((float) step / (float) (steps - 1));
                }
                countingAllocations = true;
            }

            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.1f, blockSize);
            p->processBlock (buffer, midi);
            transport.samples += blockSize;
        }
        countingAllocations = false;
        counted = allocationCount.load();
        std::cout << passNames[pass] << ": " << counted << " allocations in " << numBlocks << " blocks\n";
        // The wrapper's own allocation per block; after parameter changes a few
        // one-off posts to the message thread (a preset's modified flag) may add to it.
        const auto allowed = args.option ("max-per-block", "1").getDoubleValue() * numBlocks + (pass >= 1 ? args.option ("max-extra", "2").getIntValue() : 0);
        check ((double) counted <= allowed, juce::String (counted) + " allocations in " + juce::String (numBlocks) + " blocks");
    }
    p->releaseResources();
    p->setPlayHead (nullptr);
    return failures == 0 ? 0 : 1;
}

int commandSet (Host& host, const Arguments& args)
{
    auto p = host.create();
    if (p == nullptr || args.rest.size() < 2)
        return 1;

    // Pairs of name and normalised value up to the first option, set in order.
    for (int i = 0; i + 1 < args.rest.size() && !args.rest[i].startsWith ("--"); i += 2)
    {
        auto* parameter = findParameter (*p, args.rest[i]);
        if (parameter == nullptr)
        {
            fail ("no parameter named \"" + args.rest[i] + "\"");
            return 1;
        }
        parameter->setValueNotifyingHost (args.rest[i + 1].getFloatValue());
        pump (20);
        std::cout << parameter->getName (256) << " = " << parameter->getCurrentValueAsText() << " (norm " << parameter->getValue() << ")\n";
    }

    // What the host now holds of any parameter, the ones the plug-in moved itself among them.
    for (const auto& expected : args.options ("expect"))
    {
        const auto name = expected.upToLastOccurrenceOf ("=", false, false);
        const auto value = expected.fromLastOccurrenceOf ("=", false, false).getFloatValue();
        auto* parameter = findParameter (*p, name);
        // A value the plug-in moves itself comes from its message thread: on a loaded
        // machine after a while, so it is waited for, up to 10 s.
        pumpUntil ([&]
                   { return parameter == nullptr || std::abs (parameter->getValue() - value) < 1.0e-4f; });
        check (parameter != nullptr && std::abs (parameter->getValue() - value) < 1.0e-4f,
               "the host holds " + name + " at " + (parameter != nullptr ? juce::String (parameter->getValue(), 6) : juce::String ("nothing")) + ", expected " + juce::String (value, 6));
    }
    return failures == 0 ? 0 : 1;
}

int commandChunk (Host& host, const Arguments& args)
{
    auto p = host.create();
    if (p == nullptr)
        return 1;

    const auto component = componentState (*p);
    const auto* bytes = static_cast<const char*> (component.getData());
    if (component.getSize() < 10 || std::memcmp (bytes, "VC2!", 4) != 0)
    {
        fail ("the plug-in's state does not start with \"VC2!\"");
        return 1;
    }

    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    check ((size_t) length + 9 <= component.getSize(), "length field beyond the state");
    check (bytes[8 + length] == 0, "no zero after the text");
    const juce::String text (juce::CharPointer_UTF8 (bytes + 8), (size_t) length);
    check ((juce::uint32) text.getNumBytesAsUTF8() == length, "length field is not the text's length");
    check (!text.containsAnyOf ("\r\n"), "the text is not on one line");
    std::cout << text << "\n";

    auto xml = juce::parseXML (text);
    if (xml == nullptr)
    {
        fail ("the text does not parse");
        return 1;
    }

    check (xml->getTagName() == "Kelo", "root is " + xml->getTagName());
    check (xml->getStringAttribute ("pluginName") == args.option ("name", host.description().name), "pluginName is " + xml->getStringAttribute ("pluginName"));
    check (xml->getStringAttribute ("pluginVersion") == "66816", "pluginVersion is " + xml->getStringAttribute ("pluginVersion"));

    juce::StringArray ids;
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        check (param->hasAttribute ("id") && param->hasAttribute ("value"), "PARAM without id or value");
        ids.add (param->getStringAttribute ("id"));
    }
    const auto numHostParameters = p->getParameters().size() - (p->getBypassParameter() != nullptr ? 1 : 0);
    check (ids.size() == numHostParameters, juce::String (ids.size()) + " PARAM elements for " + juce::String (numHostParameters) + " parameters");
    auto unique = ids;
    unique.removeDuplicates (false);
    check (unique.size() == ids.size(), "a parameter appears twice");
    check (ids.contains ("globalEnable"), "no globalEnable");

    for (const auto& expected : args.options ("expect"))
    {
        const auto id = expected.upToFirstOccurrenceOf ("=", false, false);
        const auto value = expected.fromFirstOccurrenceOf ("=", false, false);
        auto* param = xml->getChildByAttribute ("id", id);
        check (param != nullptr && param->getStringAttribute ("value") == value, "PARAM " + id + " is not " + value);
    }

    auto* last = xml->getChildElement (xml->getNumChildElements() - 1);
    check (last != nullptr && last->getTagName() == "PRESET", "the last element is not PRESET");
    if (last != nullptr)
        check (last->hasAttribute ("group") && last->hasAttribute ("name") && last->hasAttribute ("modified"), "PRESET lacks group, name or modified");
    return failures == 0 ? 0 : 1;
}

// A hand-written state (an old session, say) through the host's own state call.
int commandRestore (Host& host, const Arguments& args)
{
    auto p = host.create();
    if (p == nullptr)
        return 1;
    auto xml = juce::parseXML (args.option ("xml"));
    if (xml == nullptr)
    {
        fail ("--xml does not parse");
        return 1;
    }
    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (*xml, component);
    setComponentState (*p, component);
    pump (50);

    for (const auto& expected : args.options ("expect"))
    {
        const auto name = expected.upToFirstOccurrenceOf ("=", false, false);
        const auto text = expected.fromFirstOccurrenceOf ("=", false, false);
        auto* parameter = findParameter (*p, name);
        check (parameter != nullptr, "no parameter named \"" + name + "\"");
        if (parameter != nullptr)
        {
            std::cout << name << " = " << parameter->getCurrentValueAsText() << "\n";
            check (parameter->getCurrentValueAsText() == text, name + " shows " + parameter->getCurrentValueAsText() + ", not " + text);
        }
    }

    // The latency the host is told once the restored plug-in plays.
    if (const auto expectedLatency = args.option ("latency"); expectedLatency.isNotEmpty())
    {
        prepare (*p, 48000.0, 512);
        runSine (*p, 48000.0, 512, 4800);
        pump (200);
        std::cout << "latency: " << p->getLatencySamples() << "\n";
        check (p->getLatencySamples() == expectedLatency.getIntValue(), "latency " + juce::String (p->getLatencySamples()) + ", not " + expectedLatency);
        p->releaseResources();
    }
    return failures == 0 ? 0 : 1;
}

/** A voice-like test signal: a vowel's harmonics with vibrato under a syllable
    envelope that never closes, over breath noise, and a noisy "s" every half
    second; the same every time. Both channels alike, or with secondVoice a
    second voice a fifth higher, with its own breath, on the right. */
juce::AudioBuffer<float> voiceLike (double sampleRate, int numSamples, bool secondVoice = false)
{
    juce::AudioBuffer<float> signal (2, numSamples);
    for (int ch = 0; ch < (secondVoice ? 2 : 1); ++ch)
    {
        std::uint32_t noiseState = ch == 0 ? 12345u : 54321u;
        const auto basePitch = ch == 0 ? 150.0 : 225.0;
        double phase = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = i / sampleRate;
            const auto pitch = basePitch * (1.0 + 0.02 * std::sin (juce::MathConstants<double>::twoPi * 5.0 * t));
            phase += pitch / sampleRate;
            double vowel = 0.0;
            for (int k = 1; k <= 12; ++k)
                vowel += std::sin (juce::MathConstants<double>::twoPi * k * phase) / k;
            const auto syllable = 0.6 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 3.0 * t);
            noiseState = noiseState * 1664525u + 1013904223u;
            const auto noise = (double) (noiseState >> 8) / (double) (1u << 24) * 2.0 - 1.0;
            // Breath under the vowel too: where every harmonic crosses zero at once the
            // input would otherwise be silent for a sample.
            const auto hiss = (std::fmod (t, 0.5) > 0.4 ? 0.3 : 0.01) * noise;
            signal.setSample (ch, i, (float) (0.2 * vowel * syllable + hiss));
        }
    }
    if (!secondVoice)
        signal.copyFrom (1, 0, signal, 0, 0, numSamples);
    return signal;
}

/** Plays a stereo input through p in blocks of blockSize into output. */
void playInBlocks (juce::AudioPluginInstance& p, const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int blockSize)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const auto n = std::min (blockSize, input.getNumSamples() - start);
        juce::AudioBuffer<float> chunk (block.getArrayOfWritePointers(), 2, 0, n);
        for (int ch = 0; ch < 2; ++ch)
            chunk.copyFrom (ch, 0, input, ch, start, n);
        p.processBlock (chunk, midi);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, chunk, ch, 0, n);
    }
}

/** Renders input through a freshly created instance, prepared and played at once,
    the way a batch export or a destructive editor uses a plug-in. */
juce::AudioBuffer<float> renderAtOnce (Host& host, const juce::AudioBuffer<float>& input, double sampleRate,
                                       int blockSize, bool offline, const juce::MemoryBlock& state, int& latency)
{
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    auto p = host.create (sampleRate, blockSize);
    if (p == nullptr || !layoutFor (*p, 2))
    {
        fail ("no stereo instance");
        return output;
    }
    if (!state.isEmpty())
        setComponentState (*p, state);
    p->setNonRealtime (offline);
    p->setRateAndBufferSizeDetails (sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);
    latency = p->getLatencySamples();

    playInBlocks (*p, input, output, blockSize);
    p->releaseResources();
    return output;
}

// Renders straight after prepare, --runs times (alternately offline and in real time,
// offline first; --state-seed S first restores a state of random values): no frame of
// exact silence while the input plays, past the latency reported at prepare (and a
// look-ahead of up to 10 ms), and every offline render the same as the first within
// --tolerance. In real time a response made on another thread arrives at whatever block
// it is ready, so real-time renders are not compared.
int commandRender (Host& host, const Arguments& args)
{
    const auto sampleRate = args.option ("rate", "48000").getDoubleValue();
    const auto blockSize = args.option ("block", "512").getIntValue();
    const auto runs = std::max (3, args.option ("runs", "3").getIntValue());
    const auto tolerance = args.option ("tolerance", "0").getDoubleValue();
    const auto input = voiceLike (sampleRate, (int) (sampleRate * args.option ("seconds", "2").getDoubleValue()));

    juce::MemoryBlock state;
    if (const auto seed = args.option ("state-seed"); seed.isNotEmpty())
    {
        auto p = host.create (sampleRate, blockSize);
        if (p == nullptr)
            return 1;
        std::mt19937 rng ((unsigned int) seed.getIntValue());
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        for (auto* parameter : p->getParameters())
            if (parameter != p->getBypassParameter())
                parameter->setValueNotifyingHost (unit (rng));
        pump (50);
        state = componentState (*p);
    }

    juce::AudioBuffer<float> first;
    int mostSilent = 0;
    double largestDifference = 0.0;
    for (int run = 0; run < runs; ++run)
    {
        const bool offline = run % 2 == 0;
        int latency = 0;
        const auto output = renderAtOnce (host, input, sampleRate, blockSize, offline, state, latency);

        // The output may start a look-ahead late that the host is not told of (a
        // compressor's, a few samples): frames before the first sound count only
        // beyond 10 ms.
        auto isSilent = [&output] (int i)
        { return output.getSample (0, i) == 0.0f && output.getSample (1, i) == 0.0f; };
        int soundFrom = latency;
        while (soundFrom < output.getNumSamples() && isSilent (soundFrom))
            ++soundFrom;
        const auto allowedStart = latency + (int) (0.01 * sampleRate);
        int silent = std::max (0, soundFrom - allowedStart), firstSilent = -1;
        for (int i = soundFrom; i < output.getNumSamples(); ++i)
            if (isSilent (i))
            {
                ++silent;
                if (firstSilent < 0)
                    firstSilent = i;
            }
        double difference = 0.0;
        if (run == 0)
            first = output;
        else if (offline)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    difference = std::max (difference, (double) std::abs (output.getSample (ch, i) - first.getSample (ch, i)));

        std::cout << "run " << run << (offline ? " (offline)" : " (real time)") << ": latency " << latency << ", sound from frame "
                  << soundFrom << ", " << silent << " silent frames (the first at " << firstSilent << ") of " << output.getNumSamples() - latency;
        if (run > 0 && offline)
            std::cout << ", largest difference from run 0 " << difference;
        std::cout << std::endl;
        mostSilent = std::max (mostSilent, silent);
        largestDifference = std::max (largestDifference, difference);
    }
    check (mostSilent == 0, juce::String (mostSilent) + " frames of exact silence while the input plays");
    check (largestDifference <= tolerance, "renders differ by " + juce::String (largestDifference));
    return failures == 0 ? 0 : 1;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool readWav (const juce::File& file, juce::AudioBuffer<float>& audio)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return false;
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    return reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
}

/** Sets each "Name=V" on p: a discrete parameter's V is its step (a mode's index),
    any other's its normalised value. False, after a failure, for a name p lacks. */
bool applySettings (juce::AudioPluginInstance& p, const juce::StringArray& settings)
{
    for (const auto& setting : settings)
    {
        const auto name = setting.upToLastOccurrenceOf ("=", false, false);
        const auto value = setting.fromLastOccurrenceOf ("=", false, false).getFloatValue();
        auto* parameter = findParameter (p, name);
        if (parameter == nullptr)
        {
            fail ("no parameter named " + name);
            return false;
        }
        const auto steps = parameter->getNumSteps();
        const auto discrete = parameter->isDiscrete() && steps > 1 && steps < 1000;
        parameter->setValueNotifyingHost (discrete ? value / (float) (steps - 1) : value);
    }
    return true;
}

#if KELO_ALLOCATION_PROBE
// The first block a thread plays allocates nothing, not even what the system sets up
// for a thread on first use: a host may start a new audio thread at any time. Counted
// with malloc itself (kelo::allocprobe), on the processing thread alone: the first
// block on a fresh thread and the blocks after it, then, after each --automate
// parameter moved, the first block on another fresh thread (the change arrives in it).
// One block is played on this thread before, as JUCE's host grows its own buffers in
// its first. JUCE 7.0.5's VST3 wrapper copies each input bus's channel map every block
// (one allocation a block, the same in every block): that much is allowed, no more.
int commandFirstBlock (Host& host, const Arguments& args)
{
    if (const auto uncounted = kelo::allocprobe::uncountedAllocations(); !uncounted.empty())
    {
        fail ("the allocation probe does not count " + juce::String (uncounted));
        return 1;
    }

    PlayingTransport transport;
    const auto blockSize = args.option ("block", "512").getIntValue();
    const auto blocksAfter = 200;
    const long wrapperPerBlock = 1;
    auto p = host.create (48000.0, blockSize);
    if (p == nullptr || !applySettings (*p, args.options ("set")))
        return 1;
    p->setPlayHead (&transport);
    p->setNonRealtime (args.rest.contains ("--offline"));
    prepare (*p, 48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    bool finite = true;
    auto play = [&] (int numBlocks)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.25f * (float) std::sin (0.13 * (double) (transport.samples + i)));
            p->processBlock (buffer, midi);
            transport.samples += blockSize;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    finite = finite && std::isfinite (buffer.getSample (ch, i));
        }
    };
    auto firstBlocks = [&] (const juce::String& what)
    {
        long first = 0, after = 0;
        // Counting starts on the new thread before its first call into the plug-in.
        std::thread audio ([&]
                           {
                               kelo::allocprobe::startCounting();
                               play (1);
                               first = kelo::allocprobe::stopCounting();
                               kelo::allocprobe::startCounting();
                               play (blocksAfter);
                               after = kelo::allocprobe::stopCounting(); });
        audio.join();
        std::cout << what << ": " << first << " allocations in the first block on a fresh thread, " << after << " in the " << blocksAfter << " after it\n";
        check (first <= wrapperPerBlock, juce::String (first) + " allocations in the first block on a fresh thread " + what);
        check (after <= wrapperPerBlock * blocksAfter, juce::String (after) + " allocations in the blocks after it " + what);
    };

    play (1);
    firstBlocks ("after the prepare");
    for (const auto& name : args.options ("automate"))
    {
        auto* parameter = findParameter (*p, name);
        if (parameter == nullptr)
        {
            fail ("no parameter \"" + name + "\" to automate");
            continue;
        }
        // The host's side of the change, on this thread; the plug-in takes it in the block.
        parameter->setValueNotifyingHost (1.0f - parameter->getValue());
        firstBlocks ("after " + name + " moved");
    }
    check (finite, "non-finite output");
    p->releaseResources();
    p->setPlayHead (nullptr);
    return failures == 0 ? 0 : 1;
}
#else
int commandFirstBlock (Host&, const Arguments&)
{
    fail ("first-block needs the allocation probe, which a sanitizer's build leaves out");
    return 1;
}
#endif

// Renders the voice-like signal (written to --input, 32-bit float) through a fresh
// instance into --output, at --rate in blocks of --block, after --set "Name=V" for
// each parameter: a discrete parameter's V is its step (a mode's index), any other's
// its normalised value. Set before the prepare, as an offline renderer sets them.
int commandExport (Host& host, const Arguments& args)
{
    const auto sampleRate = args.option ("rate", "48000").getDoubleValue();
    const auto blockSize = args.option ("block", "512").getIntValue();
    const auto input = voiceLike (sampleRate, (int) (sampleRate * args.option ("seconds", "2").getDoubleValue()));
    auto p = host.create (sampleRate, blockSize);
    if (p == nullptr || !layoutFor (*p, 2))
        return 1;
    if (!applySettings (*p, args.options ("set")))
        return 1;
    p->setNonRealtime (true);
    p->setRateAndBufferSizeDetails (sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> output (2, input.getNumSamples());
    playInBlocks (*p, input, output, blockSize);
    p->releaseResources();
    check (writeWav (juce::File (args.option ("input")), input, sampleRate), "could not write the input");
    check (writeWav (juce::File (args.option ("output")), output, sampleRate), "could not write the output");
    return failures == 0 ? 0 : 1;
}

// Where a delay synced at a quarter note (set by --set "Name=V", as export) echoes a
// click at the host tempi no delay can follow: one sample on at 1e9 BPM, the delay's
// longest (25 s of line: ceil (25 fs) - 1 samples) at 0.001 BPM, the same further out
// (FLT_MAX, 1e-30 BPM). Offline at 48 kHz. Until the slowest echo a render at 0.001 BPM
// is the path without it, so where another departs from it is where its echo starts,
// on the path's own offset (from the quarter at 120 BPM).
int commandTempoLimits (Host& host, const Arguments& args)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int margin = 4800;
    const auto longest = (int) std::ceil (25.0 * sampleRate) - 1;
    const auto render = [&] (double bpm, int length)
    {
        juce::AudioBuffer<float> click (2, length), output (2, length);
        click.clear();
        output.clear();
        click.setSample (0, 0, 1.0f);
        click.setSample (1, 0, 1.0f);
        PlayingTransport transport;
        transport.bpm = bpm;
        auto p = host.create (sampleRate, blockSize);
        if (p == nullptr || !layoutFor (*p, 2) || !applySettings (*p, args.options ("set")))
        {
            fail ("no stereo instance with the settings");
            return output;
        }
        p->setPlayHead (&transport);
        p->setNonRealtime (true);
        p->setRateAndBufferSizeDetails (sampleRate, blockSize);
        p->prepareToPlay (sampleRate, blockSize);
        playInBlocks (*p, click, output, blockSize);
        p->releaseResources();
        return output;
    };
    // The first sample, from 'from' on, where a differs from b (or from silence without b).
    const auto departure = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>* b, int from)
    {
        const auto n = b != nullptr ? std::min (a.getNumSamples(), b->getNumSamples()) : a.getNumSamples();
        for (int i = from; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (a.getSample (ch, i) != (b != nullptr ? b->getSample (ch, i) : 0.0f))
                    return i;
        return -1;
    };

    const auto slow = render (0.001, longest + margin);
    const auto offset = departure (render (120.0, 24000 + margin), &slow, 0) - 24000;
    const auto fast = departure (render (1.0e9, margin), &slow, 0) - offset;
    // The slow echo: the first sound after the click's own has died away (a second).
    const auto slowEcho = departure (slow, nullptr, (int) sampleRate) - offset;
    std::cout << "the echo at 1e9 BPM after " << fast << " samples, at 0.001 BPM after " << slowEcho
              << " (the path's own offset " << offset << ")" << std::endl;
    check (fast == 1, "the echo at 1e9 BPM is not one sample on");
    check (slowEcho == longest, "the echo at 0.001 BPM is not at the delay's longest");
    check (departure (render (std::numeric_limits<float>::max(), margin), &slow, 0) - offset == 1, "the echo at FLT_MAX BPM is not one sample on");
    check (departure (render (1.0e-30, longest + margin), &slow, 0) < 0, "1e-30 BPM does not play as 0.001 BPM does");
    return failures == 0 ? 0 : 1;
}

// The first block after a prepare plays the settings, whenever it comes: renders the
// voice-like signal through a fresh instance for each --pause P (ms between the prepare
// and the first block; 0 at once; any number of them), and compares each, sample by
// sample, with a settled reference: an instance with the same settings, prepared and left
// 250 ms, that played --lead seconds of silence before the same signal (thrown away). The
// first --compare-ms must agree within --tolerance. Settings are --set "Name=V" (as export)
// and --text "Name=T" (the value read from the text T), made before the prepare, or after it with
// --after-prepare. The renders compared are made offline, where the plug-in promises the same
// output every time; the first pause is played in real time as well, where the output must be finite.
// --write PREFIX keeps the renders as PREFIX-<pause>.wav beside PREFIX-settled.wav
// and PREFIX-input.wav. Also prints the largest difference after that window.
int commandStart (Host& host, const Arguments& args)
{
    const auto sampleRate = args.option ("rate", "48000").getDoubleValue();
    const auto blockSize = args.option ("block", "512").getIntValue();
    const auto tolerance = args.option ("tolerance", "1e-6").getDoubleValue();
    const auto compared = (int) std::round (sampleRate * args.option ("compare-ms", "10").getDoubleValue() / 1000.0);
    const auto lead = (int) std::round (sampleRate * args.option ("lead", "1").getDoubleValue());
    const auto afterPrepare = args.rest.contains ("--after-prepare");
    const auto settings = args.options ("set");
    // Two voices from the first sample, so that state one channel keeps apart shows.
    const auto signal = voiceLike (sampleRate, (int) (sampleRate * args.option ("seconds", "1").getDoubleValue()), true);
    const auto numSamples = signal.getNumSamples();

    // --text "Name=T": the value the parameter reads from its text T ("-12" for a gain in dB).
    auto applyTexts = [&args] (juce::AudioPluginInstance& p)
    {
        for (const auto& setting : args.options ("text"))
        {
            auto* parameter = findParameter (p, setting.upToLastOccurrenceOf ("=", false, false));
            if (parameter == nullptr)
            {
                fail ("no parameter for " + setting);
                return false;
            }
            parameter->setValueNotifyingHost (parameter->getValueForText (setting.fromLastOccurrenceOf ("=", false, false)));
        }
        return true;
    };

    // Prepared with the settings, then left pauseMs before the first block.
    auto render = [&] (const juce::AudioBuffer<float>& input, int pauseMs, juce::AudioBuffer<float>& output, bool offline = true)
    {
        auto p = host.create (sampleRate, blockSize);
        if (p == nullptr || !layoutFor (*p, 2))
            return false;
        if (!afterPrepare && !(applySettings (*p, settings) && applyTexts (*p)))
            return false;
        p->setNonRealtime (offline);
        p->setRateAndBufferSizeDetails (sampleRate, blockSize);
        p->prepareToPlay (sampleRate, blockSize);
        if (afterPrepare && !(applySettings (*p, settings) && applyTexts (*p)))
            return false;
        if (pauseMs > 0)
            pump (pauseMs);
        output.setSize (2, input.getNumSamples());
        playInBlocks (*p, input, output, blockSize);
        p->releaseResources();
        return true;
    };

    juce::AudioBuffer<float> led (2, lead + numSamples), settled;
    led.clear();
    for (int ch = 0; ch < 2; ++ch)
        led.copyFrom (ch, lead, signal, ch, 0, numSamples);
    if (!render (led, 250, settled))
        return 1;

    auto pauses = args.options ("pause");
    if (pauses.isEmpty())
        pauses.add ("0");
    for (const auto& pause : pauses)
    {
        juce::AudioBuffer<float> output, realTime;
        if (!render (signal, pause.getIntValue(), output))
            return 1;
        if (pause == pauses[0])
        {
            if (!render (signal, pause.getIntValue(), realTime, false))
                return 1;
            bool finite = true;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    finite = finite && std::isfinite (realTime.getSample (ch, i));
            check (finite, "the start after a pause of " + pause + " ms in real time is not finite");
        }
        double start = 0.0, rest = 0.0, inputPeak = 0.0;
        int at = -1;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto d = std::abs ((double) output.getSample (ch, i) - (double) settled.getSample (ch, lead + i));
                if (i < compared)
                {
                    inputPeak = std::max (inputPeak, (double) std::abs (signal.getSample (ch, i)));
                    if (d > start || !std::isfinite (d))
                    {
                        start = d;
                        at = i;
                    }
                }
                else
                    rest = std::max (rest, d);
            }
        if (const auto prefix = args.option ("write"); prefix.isNotEmpty())
        {
            juce::AudioBuffer<float> reference (2, numSamples);
            for (int ch = 0; ch < 2; ++ch)
                reference.copyFrom (ch, 0, settled, ch, lead, numSamples);
            writeWav (juce::File (prefix + "-settled.wav"), reference, sampleRate);
            writeWav (juce::File (prefix + "-input.wav"), signal, sampleRate);
            writeWav (juce::File (prefix + "-" + pause + ".wav"), output, sampleRate);
        }
        std::cout << "pause " << pause << " ms: largest difference from the settled render " << start << " in the first "
                  << compared << " frames (at " << at << "), " << rest << " after" << std::endl;
        check (start <= tolerance && inputPeak > 0.0, "the start after a pause of " + pause + " ms differs by " + juce::String (start));
    }
    return failures == 0 ? 0 : 1;
}

// plughost compare A.wav B.wav [--tolerance T]: the same length and channels, every
// sample within T, and not silent.
int commandCompare (int argc, char** argv)
{
    if (argc < 4)
    {
        std::cout << "usage: plughost compare <a.wav> <b.wav> [--tolerance T]\n";
        return 2;
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    double tolerance = 1.0e-6;
    for (int i = 4; i + 1 < argc; ++i)
        if (juce::String (argv[i]) == "--tolerance")
            tolerance = juce::String (argv[i + 1]).getDoubleValue();
    juce::AudioBuffer<float> a, b;
    if (!readWav (cwd.getChildFile (argv[2]), a) || !readWav (cwd.getChildFile (argv[3]), b))
    {
        std::cout << "FAIL: could not read both files" << std::endl;
        return 1;
    }
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
    {
        std::cout << "FAIL: " << a.getNumChannels() << "x" << a.getNumSamples() << " against " << b.getNumChannels() << "x" << b.getNumSamples() << std::endl;
        return 1;
    }
    double largest = 0.0, peak = 0.0;
    int at = -1;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto d = std::abs ((double) a.getSample (ch, i) - (double) b.getSample (ch, i));
            peak = std::max (peak, (double) std::abs (a.getSample (ch, i)));
            if (d > largest || !std::isfinite (d))
            {
                largest = d;
                at = i;
            }
        }
    std::cout << "largest difference " << largest << " (at frame " << at << "), peak " << peak << std::endl;
    const auto ok = largest <= tolerance && peak > 0.0;
    std::cout << (ok ? "PASS" : "FAIL") << " compare" << std::endl;
    return ok ? 0 : 1;
}

/** Block lengths from "64", or "vary" for a sequence that changes every call. */
std::vector<int> blockSequence (const juce::String& spec)
{
    if (spec == "vary")
        return {1, 17, 64, 511, 3, 1024, 256, 2, 1000, 128, 33, 7, 512, 95};
    return {std::max (1, spec.getIntValue())};
}

/** Plays input through p in blocks whose lengths cycle through lengths. */
void playInSequence (juce::AudioPluginInstance& p, const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, const std::vector<int>& lengths)
{
    const auto longest = *std::max_element (lengths.begin(), lengths.end());
    juce::AudioBuffer<float> block (2, longest);
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int start = 0; start < input.getNumSamples();)
    {
        const auto n = std::min (lengths[next], input.getNumSamples() - start);
        next = (next + 1) % lengths.size();
        juce::AudioBuffer<float> chunk (block.getArrayOfWritePointers(), 2, 0, n);
        for (int ch = 0; ch < 2; ++ch)
            chunk.copyFrom (ch, 0, input, ch, start, n);
        p.processBlock (chunk, midi);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, chunk, ch, 0, n);
        start += n;
    }
}

// plughost <bundle> blocksizes [--blocks "512,64,1024,1,vary"] [--rate R] [--seconds S] [--from-ms F]
//                              [--tolerance T] [--settle-ms W] [--write DIR] [--seed S] [--show]
//                              [--set "Name=V" ...]
// Renders the voice-like signal offline through a fresh
// instance for each block length of --blocks ("vary": lengths that change every
// call), after random values from --seed S and then --set as in export (--show
// prints the values), and W ms for work the plug-in hands to other threads; then
// compares each render from F ms on with the first: within T.
int commandBlockSizes (Host& host, const Arguments& args)
{
    const auto sampleRate = args.option ("rate", "48000").getDoubleValue();
    const auto tolerance = args.option ("tolerance", "1e-6").getDoubleValue();
    const auto from = (int) (sampleRate * args.option ("from-ms", "20").getDoubleValue() / 1000.0);
    const auto input = voiceLike (sampleRate, (int) (sampleRate * args.option ("seconds", "2").getDoubleValue()));
    const auto specs = juce::StringArray::fromTokens (args.option ("blocks", "512,64,1024,1,vary"), ",", "");

    juce::AudioBuffer<float> reference;
    for (const auto& spec : specs)
    {
        const auto lengths = blockSequence (spec);
        const auto longest = *std::max_element (lengths.begin(), lengths.end());
        auto p = host.create (sampleRate, longest);
        if (p == nullptr || !layoutFor (*p, 2))
            return 1;
        if (const auto seed = args.option ("seed"); seed.isNotEmpty())
        {
            std::mt19937 rng ((unsigned int) seed.getIntValue());
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            for (auto* parameter : p->getParameters())
                if (parameter != p->getBypassParameter())
                    parameter->setValueNotifyingHost (unit (rng));
        }
        if (!applySettings (*p, args.options ("set")))
            return 1;
        if (reference.getNumSamples() == 0 && args.rest.contains ("--show"))
            for (auto* parameter : p->getParameters())
                std::cout << parameter->getName (256) << " = " << parameter->getCurrentValueAsText() << " (" << parameter->getValue() << ")" << std::endl;
        p->setNonRealtime (true);
        p->setRateAndBufferSizeDetails (sampleRate, longest);
        p->prepareToPlay (sampleRate, longest);
        pump (args.option ("settle-ms", "300").getIntValue());

        juce::AudioBuffer<float> output (2, input.getNumSamples());
        playInSequence (*p, input, output, lengths);
        p->releaseResources();
        if (const auto folder = args.option ("write"); folder.isNotEmpty())
            check (writeWav (juce::File (folder).getChildFile ("block-" + spec + ".wav"), output, sampleRate), "could not write the " + spec + " render");

        if (reference.getNumSamples() == 0)
        {
            reference = output;
            std::cout << "reference: blocks of " << spec << ", peak " << output.getMagnitude (from, output.getNumSamples() - from) << std::endl;
            continue;
        }
        double largest = 0.0;
        int at = -1;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = from; i < output.getNumSamples(); ++i)
            {
                const auto d = std::abs ((double) output.getSample (ch, i) - (double) reference.getSample (ch, i));
                if (d > largest || !std::isfinite (d))
                {
                    largest = d;
                    at = i;
                }
            }
        std::cout << "blocks of " << spec << ": largest difference " << largest << " (at frame " << at << ")" << std::endl;
        check (largest <= tolerance, "blocks of " + spec + " differ by " + juce::String (largest));
    }
    return failures == 0 ? 0 : 1;
}

// A host's text-to-value on every parameter, with texts that name no number:
// always a normalised value in range, and a continuous parameter keeps its value.
int commandTexts (Host& host)
{
    auto p = host.create();
    if (p == nullptr)
        return 1;

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> unit (0.05f, 0.95f);
    for (auto* parameter : p->getParameters())
        if (parameter != p->getBypassParameter())
            parameter->setValueNotifyingHost (unit (rng));
    pump (50);

    int checked = 0;
    for (auto* parameter : p->getParameters())
    {
        const auto continuous = parameter->getNumSteps() == juce::AudioProcessor::getDefaultNumParameterSteps();
        for (const auto* text : {"nan", "NaN", "-nan", "inf", "+inf", "Infinity", "-inf", "1e999", "-1e999"})
        {
            const auto value = parameter->getValueForText (text);
            ++checked;
            check (std::isfinite (value) && value >= 0.0f && value <= 1.0f,
                   parameter->getName (256) + " reads \"" + text + "\" as " + juce::String (value));
            const auto namesNoNumber = juce::String (text).containsIgnoreCase ("nan") || !juce::String (text).startsWithChar ('-');
            if (continuous && namesNoNumber)
                check (std::abs (value - parameter->getValue()) < 1.0e-6f,
                       parameter->getName (256) + " moves from " + juce::String (parameter->getValue()) + " to " + juce::String (value) + " for \"" + text + "\"");
        }
    }
    std::cout << checked << " readings of " << p->getParameters().size() << " parameters" << std::endl;
    return failures == 0 ? 0 : 1;
}

// The time the host's state call takes for the plug-in's own state padded with
// --elements unknown elements (a figure, not a check), and that the values still load.
int commandPadded (Host& host, const Arguments& args)
{
    auto p = host.create();
    if (p == nullptr)
        return 1;
    auto* parameter = p->getParameters()[1];
    parameter->setValueNotifyingHost (0.75f);
    pump (20);
    const auto saved = componentState (*p);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr)
    {
        fail ("the state is no XML");
        return 1;
    }
    const auto count = args.option ("elements", "400").getIntValue();
    for (int i = 0; i < count; ++i)
        xml->prependChildElement (new juce::XmlElement ("UNKNOWN"));
    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (*xml, component);

    parameter->setValueNotifyingHost (0.25f);
    pump (20);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    setComponentState (*p, component);
    const auto milliseconds = juce::Time::getMillisecondCounterHiRes() - start;
    pump (50);
    std::cout << "state with " << count << " unknown elements (" << component.getSize() << " bytes) loaded in "
              << juce::String (milliseconds, 1) << " ms" << std::endl;
    check (std::abs (parameter->getValue() - 0.75f) < 1.0e-4f, parameter->getName (64) + " not restored: " + juce::String (parameter->getValue()));
    return failures == 0 ? 0 : 1;
}

int commandRoundtrip (Host& host, const Arguments& args)
{
    auto first = host.create();
    auto second = host.create();
    if (first == nullptr || second == nullptr)
        return 1;

    std::mt19937 rng ((unsigned int) args.option ("seed", "7").getIntValue());
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* parameter : first->getParameters())
        if (parameter != first->getBypassParameter())
            parameter->setValueNotifyingHost (unit (rng));
    pump (50);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    second->setStateInformation (state.getData(), (int) state.getSize());
    pump (50);

    const auto& a = first->getParameters();
    const auto& b = second->getParameters();
    check (a.size() == b.size(), "different parameter counts");
    for (int i = 0; i < std::min (a.size(), b.size()); ++i)
    {
        std::cout << a[i]->getName (256) << ": " << a[i]->getCurrentValueAsText() << " -> " << b[i]->getCurrentValueAsText() << "\n";
        if (a[i] == first->getBypassParameter())
            continue;
        // A continuous value comes back as the host set it (or the plug-in moved it), exactly.
        const auto continuous = a[i]->getNumSteps() == juce::AudioProcessor::getDefaultNumParameterSteps();
        check (!continuous || b[i]->getValue() == a[i]->getValue(),
               a[i]->getName (256) + ": " + juce::String (a[i]->getValue(), 10) + " restored as " + juce::String (b[i]->getValue(), 10));
        check (a[i]->getCurrentValueAsText() == b[i]->getCurrentValueAsText(), a[i]->getName (256) + " shows another text");
    }

    // Saved again and loaded into a third: the same bytes and the same values, exactly,
    // so that nothing moves however often a host saves and loads.
    auto third = host.create();
    if (third == nullptr)
        return 1;
    juce::MemoryBlock again;
    second->getStateInformation (again);
    third->setStateInformation (again.getData(), (int) again.getSize());
    pump (50);
    juce::MemoryBlock thirdState;
    third->getStateInformation (thirdState);
    check (state == again, "the state saved after a load differs from the state loaded");
    check (again == thirdState, "the state saved after a load, loaded and saved again, differs");
    const auto& c = third->getParameters();
    for (int i = 0; i < std::min (b.size(), c.size()); ++i)
        check (b[i]->getValue() == c[i]->getValue(), b[i]->getName (256) + ": " + juce::String (b[i]->getValue(), 10) + " loaded again as " + juce::String (c[i]->getValue(), 10));

    // Its own state loaded again, the host reads every stepped parameter on one of its
    // steps (a switch 0 or 1), the host's bypass among them, though it set one between.
    auto* bypass = first->getBypassParameter();
    check (bypass != nullptr, "no host bypass");
    if (bypass != nullptr)
        bypass->setValueNotifyingHost (0.3f);
    pump (50);
    setComponentState (*first, componentState (*first));
    for (auto* parameter : first->getParameters())
    {
        const auto steps = parameter->getNumSteps();
        if (steps == juce::AudioProcessor::getDefaultNumParameterSteps() || steps < 2)
            continue;
        const auto position = parameter->getValue() * (float) (steps - 1);
        check (std::abs (position - std::round (position)) < 1.0e-4f,
               parameter->getName (256) + " reads " + juce::String (parameter->getValue()) + ", between its " + juce::String (steps) + " steps");
    }
    if (bypass != nullptr)
        bypass->setValueNotifyingHost (0.0f);
    pump (50);

    // Both now sound the same, offline: in real time a response made on another thread
    // arrives at whatever block it is ready.
    first->setNonRealtime (true);
    second->setNonRealtime (true);
    prepare (*first, 48000.0, 512);
    prepare (*second, 48000.0, 512);
    const auto ra = runSine (*first, 48000.0, 512, 24000);
    const auto rb = runSine (*second, 48000.0, 512, 24000);
    check (std::abs (ra.outRms0 - rb.outRms0) <= 1.0e-5 * std::max (1.0, ra.outRms0), "restored instance sounds different");
    return failures == 0 ? 0 : 1;
}

int commandStateStream (Host& host, const Arguments& args)
{
    auto source = host.create();
    auto target = host.create();
    auto reference = host.create();
    if (source == nullptr || target == nullptr || reference == nullptr)
        return 1;
    auto* component = plughost::componentOf (*target);
    if (component == nullptr)
    {
        fail ("no VST3 component: state-stream takes a VST3 bundle");
        return 1;
    }

    // Two states of random settings, both taken from the source: the target only ever
    // loads states, which it keeps as stored, so nothing in it moves on its own.
    std::mt19937 rng ((unsigned int) args.option ("seed", "3").getIntValue());
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto randomState = [&]
    {
        for (auto* parameter : source->getParameters())
            if (parameter != source->getBypassParameter())
                parameter->setValueNotifyingHost (unit (rng));
        pump (50);
        return componentState (*source);
    };
    const auto state = randomState();
    const auto other = randomState();
    if (state == other || state.getSize() < 40)
    {
        fail ("no two distinct states to load");
        return 1;
    }

    // JUCE's wrapper ends every state with a zero, its private data (none with the
    // processor's own bypass), their size and a mark.
    static constexpr char mark[] = "JUCEPrivateData";
    const auto markSize = sizeof (mark) - 1;
    const auto size = state.getSize();
    if (std::memcmp (static_cast<const char*> (state.getData()) + size - markSize, mark, markSize) != 0)
    {
        fail ("the state does not end in JUCE's private-data mark");
        return 1;
    }
    auto withPrivateSize = [&] (juce::MemoryBlock data, juce::uint64 privateSize)
    {
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (privateSize);
        std::memcpy (static_cast<char*> (data.getData()) + data.getSize() - markSize - sizeof (juce::uint64), &littleEndian, sizeof (littleEndian));
        return data;
    };
    // The plug-in's share is the size less the trailer and the private size; this one
    // wraps it round to 40 bytes past the end, whatever the size.
    const auto wrapsPastTheEnd = ~(juce::uint64) 70;
    juce::MemoryBlock small;
    small.append ("VC2!", 4);
    const juce::uint32 claimedText = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 1000);
    small.append (&claimedText, 4);
    small.append ("<Kelo a ", 8);
    small.append (juce::MemoryBlock (sizeof (juce::uint64) * 2, true).getData(), sizeof (juce::uint64) * 2);
    small.append (mark, markSize);
    auto unusable = state;
    {
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (unusable.getData()) + 8, (int) size - 8);
        const auto at = text.indexOf ("value=\"");
        if (at < 0)
        {
            fail ("the state names no value");
            return 1;
        }
        static_cast<char*> (unusable.getData())[8 + text.substring (0, at).getNumBytesAsUTF8() + 7] = 'Z';
    }

    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
        plughost::StreamBehaviour stream;
        bool loads;
    };
    const auto n = (int) size;
    const auto max = std::numeric_limits<juce::int64>::max();
    const juce::uint64 trailerSize = markSize + 2 * sizeof (juce::uint64);
    const std::vector<Case> cases{
        {"in one read", state, {}, true},
        {"size - 1 bytes a read", state, {n - 1}, true},
        {"one byte a read", state, {1}, true},
        {"one byte a read, no size", state, {1, false}, true},
        {"7 bytes a read, a size 100 past the end", state, {7, true, 100}, true},
        {"a read failing half-way", state, {64, true, 0, n / 2}, false},
        {"the first read failing", state, {n, true, 0, 0}, false},
        {"the first read reporting more than asked", state, {n, true, 0, max, 0}, false},
        {"a read half-way reporting more than asked", state, {64, true, 0, max, n / 2}, false},
        {"one byte a read, the last reporting more than asked", state, {1, true, 0, max, n - 1}, false},
        {"the first read reporting -1 bytes", state, {n, true, 0, max, max, 0}, false},
        {"a read half-way reporting -1 bytes", state, {64, true, 0, max, max, n / 2}, false},
        {"no size, a read half-way reporting more than asked", state, {64, false, 0, max, n / 2}, false},
        {"no size, the read at the end reporting more than asked", state, {n, false, 0, max, n}, false},
        {"a document the plug-in refuses", unusable, {}, false},
        {"a private size 1 past the data", withPrivateSize (state, size - trailerSize + 1), {}, false},
        {"a private size wrapping past the end", withPrivateSize (state, wrapsPastTheEnd), {}, false},
        {"a private size of 2^63", withPrivateSize (state, (juce::uint64) 1 << 63), {}, false},
        {"47 bytes, a private size wrapping past the end", withPrivateSize (small, wrapsPastTheEnd), {}, false},
    };

    // Each as the host's own load of it reads back (a value's text need not read back
    // to the last digit).
    setComponentState (*target, state);
    const auto stateLoaded = componentState (*target);
    setComponentState (*target, other);
    const auto otherLoaded = componentState (*target);
    check (stateLoaded != otherLoaded, "the two states load the same");
    for (const auto& c : cases)
    {
        setComponentState (*target, other);
        plughost::HostStream stream (c.data, c.stream);
        const auto result = component->setState (&stream);
        const auto loaded = componentState (*target) == stateLoaded;
        const auto unchanged = componentState (*target) == otherLoaded;
        const auto* outcome = loaded ? "loaded" : unchanged ? "unchanged"
                                                            : "changed";
        std::cout << c.what << " (" << c.data.getSize() << " bytes): setState "
                  << (result == Steinberg::kResultTrue ? "kResultTrue" : "kResultFalse") << ", " << outcome << "\n";
        if (c.loads)
            check (result == Steinberg::kResultTrue && loaded, juce::String (c.what) + ": not loaded whole");
        else
            check (result != Steinberg::kResultTrue && unchanged, juce::String (c.what) + ": not refused, or the state changed");
        check (stream.allReferencesReleased(), juce::String (c.what) + ": the plug-in kept the host's stream");
    }

    // A state loaded a byte at a time plays as the host's own load of it.
    {
        plughost::HostStream stream (state, {1});
        check (component->setState (&stream) == Steinberg::kResultTrue, "one byte a read: not loaded");
    }
    setComponentState (*reference, state);
    target->setNonRealtime (true);
    reference->setNonRealtime (true);
    prepare (*target, 48000.0, 512);
    prepare (*reference, 48000.0, 512);
    const auto a = runSine (*target, 48000.0, 512, 24000);
    const auto b = runSine (*reference, 48000.0, 512, 24000);
    std::cout << "output RMS: " << a.outRms0 << " loaded a byte at a time, " << b.outRms0 << " loaded whole\n";
    check (a.finite && std::abs (a.outRms0 - b.outRms0) <= 1.0e-5 * std::max (1.0, b.outRms0), "the state loaded a byte at a time sounds different");
    return failures == 0 ? 0 : 1;
}

int commandFuzz (Host& host, const Arguments& args)
{
    auto p = host.create();
    if (p == nullptr)
        return 1;

    std::mt19937 rng ((unsigned int) args.option ("seed", "99").getIntValue());
    const auto count = args.option ("count", "2000").getIntValue();
    // Away from the defaults; discrete parameters on one of their steps.
    for (auto* parameter : p->getParameters())
        if (parameter != p->getBypassParameter())
            parameter->setValueNotifyingHost (parameter->getNumSteps() == juce::AudioProcessor::getDefaultNumParameterSteps() ? 0.3f : 1.0f);
    pump (20);

    const auto good = componentState (*p);
    setComponentState (*p, good); // the host's view of the values, as read back after a load
    const auto before = values (*p);
    auto byte = [&rng]
    { return (char) (rng() & 0xff); };
    auto valid = [&p] (const juce::String& what)
    {
        for (auto* parameter : p->getParameters())
        {
            const auto v = parameter->getValue();
            if (!(std::isfinite (v) && v >= 0.0f && v <= 1.0f))
            {
                fail (what + ": " + parameter->getName (64) + " = " + juce::String (v));
                return false;
            }
        }
        return true;
    };
    auto unchanged = [&p, &before] (const juce::String& what)
    {
        const auto now = values (*p);
        if (now != before)
        {
            for (int i = 0; i < now.size(); ++i)
                if (now[i] != before[i])
                    std::cout << "  " << p->getParameters()[i]->getName (64) << ": " << before[i] << " -> " << now[i] << "\n";
            fail (what + " changed the state");
            return false;
        }
        return true;
    };

    // The named cases: short, wrong magic, length 0, truncated, malformed.
    const auto* g = static_cast<const char*> (good.getData());
    const auto xmlLength = (size_t) juce::ByteOrder::littleEndianInt (g + 4);
    std::vector<std::pair<juce::String, juce::MemoryBlock>> named;
    named.emplace_back ("one byte", juce::MemoryBlock (g, 1));
    named.emplace_back ("header only", juce::MemoryBlock (g, 8));
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'W';
    named.emplace_back ("wrong magic", wrongMagic);
    auto zeroLength = good;
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    named.emplace_back ("length 0", zeroLength);
    named.emplace_back ("truncated text", juce::MemoryBlock (g, 8 + xmlLength / 2));
    auto malformed = good;
    for (size_t i = 8; i < 8 + xmlLength; ++i)
        if (static_cast<char*> (malformed.getData())[i] == '>')
            static_cast<char*> (malformed.getData())[i] = ' ';
    named.emplace_back ("malformed text", malformed);
    for (const auto& [what, chunk] : named)
    {
        setComponentState (*p, chunk);
        valid (what) && unchanged (what);
    }

    int documents = 0;
    for (int i = 0; i < count && failures == 0; ++i)
    {
        juce::MemoryBlock chunk;
        juce::String what;
        if (i % 2 == 0)
        {
            // Random bytes, half of them behind the right magic.
            chunk.setSize (rng() % 600);
            for (size_t k = 0; k < chunk.getSize(); ++k)
                static_cast<char*> (chunk.getData())[k] = byte();
            if (i % 4 == 0 && chunk.getSize() >= 8)
                std::memcpy (chunk.getData(), "VC2!", 4);
            what = "random chunk " + juce::String (i);
            setComponentState (*p, chunk);
            valid (what) && unchanged (what);
        }
        else
        {
            // The plug-in's own state with bytes changed or cut off.
            chunk = good;
            const auto flips = 1 + (int) (rng() % 8);
            for (int f = 0; f < flips; ++f)
                static_cast<char*> (chunk.getData())[rng() % chunk.getSize()] = byte();
            if (i % 3 == 0)
                chunk.setSize (1 + rng() % chunk.getSize());
            what = "mutated chunk " + juce::String (i);
            setComponentState (*p, chunk);
            if (valid (what) && values (*p) != before)
                ++documents;
            setComponentState (*p, good);
        }
    }
    std::cout << count << " chunks, " << documents << " mutated ones still changed the state\n";

    // Still whole: it processes and restores its own state.
    setComponentState (*p, good);
    unchanged ("restoring the original state");
    prepare (*p, 48000.0, 512);
    const auto r = runSine (*p, 48000.0, 512, 9600);
    check (r.finite, "non-finite output after the fuzzing");
    if (!args.rest.contains ("--finite-only"))
        check (r.outRms0 > 0.0, "no ordinary output after the fuzzing");
    return failures == 0 ? 0 : 1;
}

//==============================================================================
/** Ends the program with the call it names when that call has not returned within the
    limit: a call that never returns fails at once, saying which, not at the test's limit. */
class CallWatch
{
public:
    explicit CallWatch (int limitSeconds)
        : limit (limitSeconds)
        , watcher ([this]
                   { watch(); })
    {
    }

    ~CallWatch()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        changed.notify_all();
        watcher.join();
    }

    void calling (const juce::String& what)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            current = what;
            deadline = std::chrono::steady_clock::now() + limit;
        }
        changed.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock (mutex);
        while (!done)
        {
            if (changed.wait_until (lock, deadline) == std::cv_status::timeout && !done && std::chrono::steady_clock::now() >= deadline)
            {
                std::cout << "FAIL: " << current << " did not return within " << limit.count() << " s" << std::endl;
                std::_Exit (1);
            }
        }
    }

    const std::chrono::seconds limit;
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    juce::String current = "the start";
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + limit;
    std::thread watcher;
};

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

juce::String titleOf (const Steinberg::Vst::ParameterInfo& info)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)));
}

// What a careless or hostile VST3 host may hand over, through a bare host (JUCE's own would
// not pass it on): values that are no number, set-ups no graph can hold, a block longer
// than announced, a negative one. Each call returns and is answered, nothing it refuses
// changes, and the output stays finite.
int commandHostContract (const Arguments& args)
{
    plughost::BareModule module (juce::File (args.bundle));
    if (module.getFactory() == nullptr)
    {
        fail ("the bundle's module gives no factory");
        return 1;
    }
    auto& factory = *module.getFactory();
    CallWatch watch (120);
    const auto rate = 48000.0;
    const Steinberg::int32 announced = 64;

    // A voice-like input, different in each channel.
    juce::AudioBuffer<float> input (2, 4096);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const auto t = i / rate;
        input.setSample (0, i, 0.3f * (float) (std::sin (juce::MathConstants<double>::twoPi * 220.0 * t) * (0.6 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 3.0 * t))));
        input.setSample (1, i, 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 5300.0 * t));
    }

    // Every parameter, every value that is no finite number, both ways in. Both refuse it,
    // the value the controller shows stays, and the state saved after is the one before,
    // which a second instance loads whole.
    {
        plughost::BareInstance first (factory), second (factory);
        if (!first.ok() || !second.ok() || !first.start (rate, announced) || !second.start (rate, announced))
        {
            fail ("the bare host could not make and start two instances");
            return 1;
        }
        juce::AudioBuffer<float> output (2, announced);
        const auto before = first.getState();
        int parameters = 0, held = 0;
        for (Steinberg::int32 index = 0; index < first.controller->getParameterCount(); ++index)
        {
            Steinberg::Vst::ParameterInfo info{};
            if (first.controller->getParameterInfo (index, info) != Steinberg::kResultOk || (info.flags & Steinberg::Vst::ParameterInfo::kIsReadOnly) != 0)
                continue;
            ++parameters;
            const auto failuresBefore = failures;
            const auto name = titleOf (info);
            // 1e300 is finite, but infinite as the parameter's float; setParamNormalized
            // clamps it to 1, as it should.
            for (const auto value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1.0e300})
            {
                const auto what = name + " = " + juce::String (value);
                const auto shown = first.controller->getParamNormalized (info.id);
                if (!std::isfinite (value))
                {
                    watch.calling ("setParamNormalized (" + what + ")");
                    const auto answer = first.controller->setParamNormalized (info.id, value);
                    const auto shownAfter = first.controller->getParamNormalized (info.id);
                    check (answer != Steinberg::kResultOk, "setParamNormalized (" + what + ") answered kResultOk");
                    check (shownAfter == shown, "setParamNormalized (" + what + ") moved the controller's value from " + juce::String (shown) + " to " + juce::String (shownAfter));
                }

                watch.calling ("process() with " + what);
                plughost::ParamChanges changes;
                changes.add (info.id, 0, value);
                first.process (input, output, 0, announced, &changes);
                check (allFinite (output), "process() with " + what + ": output not finite");
            }
            watch.calling ("saving and loading after " + name);
            const auto saved = first.getState();
            plughost::HostStream stream (saved, {});
            const auto loaded = second.component->setState (&stream) == Steinberg::kResultTrue;
            check (saved == before, name + ": the state changed");
            check (loaded && second.getState() == saved, name + ": the state saved after was not loaded whole by a second instance");
            held += failures == failuresBefore ? 1 : 0;
        }
        std::cout << held << " of " << parameters << " parameters: NaN, +inf and -inf refused both ways (and 1e300 in process()), the output finite, the state as it was and loaded whole" << std::endl;
    }

    // Set-ups: within the limits taken, past them refused at once, changing nothing (the
    // tail the host is told follows the rate set up).
    {
        plughost::BareInstance instance (factory);
        if (!instance.ok() || instance.setup (rate, announced) != Steinberg::kResultTrue)
        {
            fail ("the bare host could not set an instance up");
            return 1;
        }
        const auto tail = instance.processor->getTailSamples();
        struct Setup
        {
            double rate;
            Steinberg::int32 block;
            bool taken;
        };
        const auto nan = std::numeric_limits<double>::quiet_NaN();
        const auto inf = std::numeric_limits<double>::infinity();
        const auto longest = std::numeric_limits<Steinberg::int32>::max();
        const Setup setups[] = {
            {8000.0, 1, true},
            {768000.0, 65536, true},
            {rate, longest, false},
            {1.0e9, announced, false},
            {rate, 65537, false},
            {rate, 0, false},
            {rate, -1, false},
            {7999.0, announced, false},
            {768001.0, announced, false},
            {0.0, announced, false},
            {-rate, announced, false},
            {nan, announced, false},
            {inf, announced, false},
        };
        for (const auto& s : setups)
        {
            const auto what = "setupProcessing (" + juce::String (s.rate) + " Hz, " + juce::String (s.block) + " samples)";
            watch.calling (what);
            const auto start = std::chrono::steady_clock::now();
            const auto answer = instance.setup (s.rate, s.block);
            const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            std::cout << what << ": " << (answer == Steinberg::kResultTrue ? "kResultTrue" : "kResultFalse") << " in " << juce::String (ms, 1) << " ms" << std::endl;
            check ((answer == Steinberg::kResultTrue) == s.taken, what + (s.taken ? ": refused" : ": taken"));
            if (s.taken)
                instance.setup (rate, announced);
            check (instance.processor->getTailSamples() == tail, what + ": the tail changed to " + juce::String (instance.processor->getTailSamples()));
        }

        // The largest set-up the limits take is played.
        watch.calling ("a block of 65,536 samples at 768 kHz");
        const auto start = std::chrono::steady_clock::now();
        if (instance.start (768000.0, 65536))
        {
            juce::AudioBuffer<float> in (2, 65536), out (2, 65536);
            in.clear();
            for (int i = 0; i < 65536; i += 97)
                in.setSample (0, i, 0.5f);
            check (instance.process (in, out, 0, 65536) == Steinberg::kResultTrue && allFinite (out), "a block of 65,536 samples at 768 kHz: not played, or output not finite");
            instance.stop();
        }
        else
        {
            fail ("768 kHz with blocks of 65,536: not started");
        }
        std::cout << "768 kHz, 65,536 samples: set up, started and played in "
                  << juce::roundToInt (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count()) << " ms" << std::endl;
    }

    // 4,096 samples after announcing 64, off the defaults (continuous parameters at 0.3,
    // switches and modes at their last step), a continuous parameter moved and the bypass
    // switched, on the block's first and last samples, on a piece's first and last, within
    // pieces, on a piece's end beside a point within it, and past the block's end: played as
    // 64 blocks of 64 with the same changes are (the last block given those past its end,
    // which a block takes as its own), sample for sample (offline).
    {
        plughost::BareInstance whole (factory), inBlocks (factory);
        if (!whole.ok() || !inBlocks.ok() || !whole.start (rate, announced) || !inBlocks.start (rate, announced))
        {
            fail ("the bare host could not make and start two instances");
            return 1;
        }
        Steinberg::Vst::ParamID bypass = Steinberg::Vst::kNoParamId, moved = Steinberg::Vst::kNoParamId;
        const auto movedName = args.option ("moved");
        for (Steinberg::int32 index = 0; index < whole.controller->getParameterCount(); ++index)
        {
            Steinberg::Vst::ParameterInfo info{};
            if (whole.controller->getParameterInfo (index, info) != Steinberg::kResultOk || (info.flags & Steinberg::Vst::ParameterInfo::kIsReadOnly) != 0)
                continue;
            if ((info.flags & Steinberg::Vst::ParameterInfo::kIsBypass) != 0)
            {
                bypass = info.id;
                continue;
            }
            if (info.stepCount == 0 && moved == Steinberg::Vst::kNoParamId && (movedName.isEmpty() || titleOf (info) == movedName))
                moved = info.id;
            for (auto* instance : {&whole, &inBlocks})
                instance->controller->setParamNormalized (info.id, info.stepCount == 0 ? 0.3 : 1.0);
        }
        check (bypass != Steinberg::Vst::kNoParamId && moved != Steinberg::Vst::kNoParamId, "no bypass, or no continuous parameter" + (movedName.isEmpty() ? juce::String() : " named " + movedName));

        struct Point
        {
            Steinberg::Vst::ParamID id;
            int offset;
            double value;
        };
        const auto changesOf = [] (const std::vector<Point>& points)
        {
            plughost::ParamChanges changes;
            for (const auto& p : points)
                changes.add (p.id, p.offset, p.value);
            return changes;
        };
        // The long block with its changes in one instance, 64 blocks of 64 with the
        // reference's points in the other: the outputs alike sample for sample.
        juce::AudioBuffer<float> a (2, 4096), b (2, 4096);
        const auto compare = [&] (const juce::String& what, plughost::ParamChanges& longBlock, const std::vector<Point>& reference)
        {
            a.clear();
            b.clear();
            watch.calling ("process() with " + what);
            check (whole.process (input, a, 0, 4096, &longBlock) == Steinberg::kResultTrue, what + ": not played");
            watch.calling ("process() in blocks of 64, " + what);
            for (int from = 0; from < 4096; from += announced)
            {
                plughost::ParamChanges some;
                for (const auto& p : reference)
                    if (p.offset >= from && (p.offset < from + announced || from + announced == 4096))
                        some.add (p.id, p.offset - from, p.value);
                inBlocks.process (input, b, from, announced, &some);
            }
            double largestDifference = 0.0, peak = 0.0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 4096; ++i)
                {
                    largestDifference = std::max (largestDifference, (double) std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
                    peak = std::max (peak, (double) std::abs (b.getSample (ch, i)));
                }
            std::cout << what << ": peak " << peak << ", " << largestDifference << " apart from 64 blocks of 64" << std::endl;
            check (allFinite (a) && allFinite (b), what + ": output not finite");
            check (largestDifference <= 1.0e-6, what + " differs from 64 blocks of 64 by " + juce::String (largestDifference));
            return peak;
        };

        // In the order of their offsets, as a queue has them.
        const std::vector<Point> changes = {
            {moved, 0, 0.7},
            {moved, 500, 0.9},
            {bypass, 1000, 1.0},
            {bypass, 24 * announced, 0.0},
            {moved, 31 * announced - 1, 0.2},
            {moved, 32 * announced, 0.5},
            {moved, 2500, 0.1},
            {bypass, 3000, 1.0},
            {bypass, 48 * announced - 1, 0.0},
            // On a piece's end, after a point of its own within the piece, and after another
            // parameter's point within it (the bypass set as it is).
            {moved, 50 * announced, 0.6},
            {moved, 51 * announced, 0.3},
            {bypass, 53 * announced + 8, 0.0},
            {moved, 54 * announced, 0.9},
            {moved, 4095, 0.8},
            {moved, 4096, 0.35},
            {moved, 5000, 0.45},
        };
        auto all = changesOf (changes);
        check (compare ("4,096 samples after announcing 64", all, changes) > 0.01, "64 blocks of 64: no output");

        // A point the host cannot give: nothing before it is in force (the whole block takes
        // its last point), the points after it are, each in its own piece.
        {
            const std::vector<Point> points = {{moved, 100, 0.9}, {moved, 700, 0.2}, {moved, 1300, 0.6}, {moved, 32 * announced, 0.4}};
            auto hostile = changesOf (points);
            hostile.refuseRead (moved, 1);
            compare ("4,096 samples after announcing 64, the second of four points unreadable, against the last two", hostile, {points[2], points[3]});
        }

        // More queues than the plug-in has parameters (the host's queues for one parameter
        // each, and one more): the one past the room for a queue per parameter is taken
        // too, as a whole block takes a queue.
        {
            plughost::ParamChanges crowded;
            for (Steinberg::int32 i = 0; i < whole.controller->getParameterCount(); ++i)
                crowded.addQueue (bypass, 0, 0.0);
            crowded.addQueue (moved, 0, 0.9);
            compare ("4,096 samples after announcing 64, a queue more than there are parameters", crowded, {{bypass, 0, 0.0}, {moved, 0, 0.9}});
        }

        // A value that is no finite float, in force in a long block, is refused as a whole
        // block refuses it: the parameter keeps the point before.
        for (const auto value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1.0e300})
        {
            const std::vector<Point> points = {{moved, 100, 0.6}, {moved, 2000, value}};
            auto nonFinite = changesOf (points);
            const auto what = "4,096 samples after announcing 64, " + juce::String (value) + " in force from sample 2,000";
            compare (what, nonFinite, points);
            check (whole.getState() == inBlocks.getState(), what + ": the state is not that of 64 blocks of 64");
        }

        // A negative length is refused, and the output left alone.
        watch.calling ("process() with -1 samples");
        a.clear();
        const auto answer = whole.process (input, a, 0, -1);
        check (answer != Steinberg::kResultTrue && a.getMagnitude (0, 4096) == 0.0f, "process() with -1 samples: not refused, or the output written");

        // A long block with a dense queue costs its samples plus its points: 8,192 samples
        // after announcing 1, with 8,192 points on one parameter, all on the block's last
        // sample or one on each. The points are read a few times each at most, where a walk
        // from the queue's end for every piece reads tens of millions.
        plughost::BareInstance dense (factory);
        if (!dense.ok() || !dense.start (rate, 1))
        {
            fail ("the bare host could not start an instance announcing 1 sample");
            return 1;
        }
        const int length = 8192;
        juce::AudioBuffer<float> in (2, length), out (2, length);
        for (int from = 0; from < length; from += input.getNumSamples())
            for (int ch = 0; ch < 2; ++ch)
                in.copyFrom (ch, from, input, ch, 0, input.getNumSamples());
        for (const auto onLastSample : {true, false})
        {
            const juce::String what = juce::String ("8,192 samples after announcing 1 with 8,192 points ") + (onLastSample ? "on the last sample" : "one on each sample");
            plughost::ParamChanges points;
            for (int i = 0; i < length; ++i)
                points.add (moved, onLastSample ? length - 1 : i, i % 2 == 0 ? 0.25 : 0.75);
            watch.calling ("process() with " + what);
            const auto played = dense.process (in, out, 0, length, &points) == Steinberg::kResultTrue;
            const auto reads = points.reads();
            std::cout << what << ": " << reads << " reads of the queue" << std::endl;
            check (played && allFinite (out), what + ": not played, or output not finite");
            check (reads <= 3LL * (length + length), what + ": the queue read " + juce::String (reads) + " times, more than three for each point and piece");
        }
    }

    // process() with buses no host may hand over, the input set to mono as a host may set
    // it: a count below zero, no array behind a count, more buses or channels than the
    // arrangement, a sample size that is not the set-up's. Each is refused before anything is
    // read or written: the output as it was, and the next block plays as in a twin that never
    // had the call, though the call moved a parameter. What a host leaves out (a flush, no
    // output bus, a bus without buffers, fewer channels, a missing channel) both play, what
    // is missing as silence, as JUCE does.
    {
        plughost::BareInstance hosted (factory), twin (factory);
        Steinberg::Vst::SpeakerArrangement monoIn = Steinberg::Vst::SpeakerArr::kMono, stereoOut = Steinberg::Vst::SpeakerArr::kStereo;
        // An arrangement without its array, or with more buses than there are, is refused, not read.
        watch.calling ("setBusArrangements() without an array or with too many buses");
        Steinberg::Vst::SpeakerArrangement twoOuts[] = {stereoOut, stereoOut};
        check (hosted.ok() && hosted.processor->setBusArrangements (nullptr, 1, &stereoOut, 1) != Steinberg::kResultTrue && hosted.processor->setBusArrangements (&monoIn, 1, nullptr, 1) != Steinberg::kResultTrue && hosted.processor->setBusArrangements (&monoIn, 1, twoOuts, 2) != Steinberg::kResultTrue,
               "setBusArrangements() with a count and no array, or too many buses: not refused");
        for (auto* instance : {&hosted, &twin})
            if (!instance->ok() || instance->processor->setBusArrangements (&monoIn, 1, &stereoOut, 1) != Steinberg::kResultTrue || !instance->start (rate, announced))
            {
                fail ("the bare host could not make, arrange (mono in) and start two instances");
                return 1;
            }
        Steinberg::Vst::ParamID moved = Steinberg::Vst::kNoParamId;
        for (Steinberg::int32 index = 0; index < hosted.controller->getParameterCount() && moved == Steinberg::Vst::kNoParamId; ++index)
        {
            Steinberg::Vst::ParameterInfo info{};
            if (hosted.controller->getParameterInfo (index, info) == Steinberg::kResultOk && (info.flags & (Steinberg::Vst::ParameterInfo::kIsReadOnly | Steinberg::Vst::ParameterInfo::kIsBypass)) == 0 && info.stepCount == 0)
                moved = info.id;
        }
        check (moved != Steinberg::Vst::kNoParamId, "no continuous parameter");

        // Room for one bus more and one channel more each way than the arrangement has.
        const float sentinel = 0.123f;
        juce::AudioBuffer<float> in (3, announced), out (3, announced), twinOut (3, announced);
        float* ins[3] = {};
        float* outs[3] = {};
        Steinberg::Vst::AudioBusBuffers inBuses[2], outBuses[2];
        Steinberg::Vst::ProcessData data;
        const auto arrange = [&] (int from)
        {
            for (int ch = 0; ch < 3; ++ch)
            {
                in.copyFrom (ch, 0, input, ch % 2, from, announced);
                for (int i = 0; i < announced; ++i)
                    out.setSample (ch, i, sentinel);
                ins[ch] = in.getWritePointer (ch);
                outs[ch] = out.getWritePointer (ch);
            }
            for (auto& bus : inBuses)
            {
                bus.numChannels = 1;
                bus.channelBuffers32 = ins;
            }
            for (auto& bus : outBuses)
            {
                bus.numChannels = 2;
                bus.channelBuffers32 = outs;
            }
            data = {};
            data.processMode = Steinberg::Vst::kOffline;
            data.symbolicSampleSize = Steinberg::Vst::kSample32;
            data.numSamples = announced;
            data.numInputs = data.numOutputs = 1;
            data.inputs = inBuses;
            data.outputs = outBuses;
        };
        const auto untouched = [&]
        {
            for (int ch = 0; ch < 3; ++ch)
                for (int i = 0; i < announced; ++i)
                    if (out.getSample (ch, i) != sentinel)
                        return false;
            return true;
        };
        using Data = Steinberg::Vst::ProcessData;
        struct BusCase
        {
            bool played;
            const char* what;
            std::function<void (Data&)> breakIt;
        };
        const BusCase cases[] = {
            {false, "numInputs -1", [] (Data& d)
             { d.numInputs = -1; }},
            {false, "numOutputs -1", [] (Data& d)
             { d.numOutputs = -1; }},
            {false, "numInputs -1 and no inputs", [] (Data& d)
             { d.numInputs = -1; d.inputs = nullptr; }},
            {false, "inputs null, numInputs 1", [] (Data& d)
             { d.inputs = nullptr; }},
            {false, "outputs null, numOutputs 1", [] (Data& d)
             { d.outputs = nullptr; }},
            {false, "2 input buses", [] (Data& d)
             { d.numInputs = 2; }},
            {false, "2 output buses", [] (Data& d)
             { d.numOutputs = 2; }},
            {false, "an input bus of -1 channels", [] (Data& d)
             { d.inputs[0].numChannels = -1; }},
            {false, "an output bus of -2 channels", [] (Data& d)
             { d.outputs[0].numChannels = -2; }},
            {false, "an output bus of -2 channels, no buffers", [] (Data& d)
             { d.outputs[0].numChannels = -2; d.outputs[0].channelBuffers32 = nullptr; }},
            {false, "2 channels in the mono input", [] (Data& d)
             { d.inputs[0].numChannels = 2; }},
            {false, "3 channels in the stereo output", [] (Data& d)
             { d.outputs[0].numChannels = 3; }},
            {false, "64-bit samples after a 32-bit set-up", [] (Data& d)
             { d.symbolicSampleSize = Steinberg::Vst::kSample64; }},
            {false, "a sample size of 7", [] (Data& d)
             { d.symbolicSampleSize = 7; }},
            {true, "a flush: no samples, no buses", [] (Data& d)
             { d.numSamples = d.numInputs = d.numOutputs = 0; d.inputs = d.outputs = nullptr; }},
            {true, "no output bus", [] (Data& d)
             { d.numOutputs = 0; d.outputs = nullptr; }},
            {true, "an input bus without buffers", [] (Data& d)
             { d.inputs[0].channelBuffers32 = nullptr; }},
            {true, "an output bus without buffers", [] (Data& d)
             { d.outputs[0].channelBuffers32 = nullptr; }},
            {true, "an input bus of 0 channels", [] (Data& d)
             { d.inputs[0].numChannels = 0; }},
            {true, "1 channel in the stereo output", [] (Data& d)
             { d.outputs[0].numChannels = 1; }},
            {true, "a null input channel", [&ins] (Data&)
             { ins[0] = nullptr; }},
            {true, "a null output channel", [&outs] (Data&)
             { outs[1] = nullptr; }},
        };
        int from = 0;
        for (const auto& c : cases)
        {
            const juce::String what = juce::String ("process() with ") + c.what;
            plughost::ParamChanges changes;
            changes.add (moved, 0, 0.9);
            for (auto* instance : {&hosted, &twin})
            {
                if (instance == &twin && !c.played)
                    continue;
                watch.calling (what);
                arrange (from);
                c.breakIt (data);
                data.inputParameterChanges = &changes;
                const auto answer = instance->processor->process (data);
                if (instance == &hosted)
                {
                    std::cout << what << ": " << (answer == Steinberg::kResultTrue ? "played" : answer == Steinberg::kInvalidArgument ? "kInvalidArgument"
                                                                                                                                      : "refused")
                              << std::endl;
                    if (c.played)
                        check (answer == Steinberg::kResultTrue && allFinite (out), what + ": not played, or the output not finite");
                    else
                        check (answer != Steinberg::kResultTrue && untouched(), what + ": not refused, or the output written");
                }
            }

            // The next block as the host should hand it: the same in both.
            from += announced;
            watch.calling ("the block after " + what);
            arrange (from);
            hosted.processor->process (data);
            twinOut.makeCopyOf (out);
            arrange (from);
            twin.processor->process (data);
            double largestDifference = 0.0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < announced; ++i)
                    largestDifference = std::max (largestDifference, (double) std::abs (out.getSample (ch, i) - twinOut.getSample (ch, i)));
            check (allFinite (out) && largestDifference <= 1.0e-6, "the block after " + what + " differs from the twin's by " + juce::String (largestDifference));
            from += announced;
        }
    }
    return failures == 0 ? 0 : 1;
}
} // namespace

// The editor as a host opens it: its size (as "WxH"), and whether the host may resize it.
/** Writes "uiScale" (and clears "FirstRun") in the settings file every deliverable shares,
    before the plug-in reads it: the file is read once per loaded bundle. */
void writeSharedUIScale (int percent)
{
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", "~/.config");
    const auto file = juce::File (configHome).getChildFile ("Vesk Audio/Kelo Pro/Kelo Pro.settings");
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile::Options options;
    options.applicationName = "Kelo Pro";
    options.filenameSuffix = ".settings";
    options.folderName = "Vesk Audio/Kelo Pro";
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    options.millisecondsBeforeSaving = 0;
    juce::PropertiesFile settings (file, options);
    settings.setValue ("uiScale", percent);
    settings.setValue ("FirstRun", false);
    if (!settings.saveIfNeeded())
        fail ("could not write " + file.getFullPathName());
}

/** How often the bundle's message thread, while it sleeps between events, has
    gone to sleep so far (Linux), or -1 when no thread sleeps so. */
long pluginMessageThreadSleeps()
{
    long sleeps = -1;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (task.getChildFile ("comm").loadFileAsString().trim() != "Kelo messages")
            continue;
        std::ifstream status (task.getChildFile ("status").getFullPathName().toStdString());
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                sleeps = std::max (sleeps, 0L) + std::atol (line.c_str() + std::strlen ("voluntary_ctxt_switches:"));
    }
    return sleeps;
}

int commandMessageThread (Host& host)
{
    auto p = host.create();
    if (p == nullptr)
        return 1;
    prepare (*p, 48000.0, 512);

    // Polling every millisecond wakes the thread about a thousand times a second;
    // the plug-in's own timers need a few hundred at most.
    constexpr double mostWakesPerSecond = 400.0;
    const auto restingWakesPerSecond = []
    {
        pump (300);
        const auto before = pluginMessageThreadSleeps();
        if (before < 0)
        {
            fail ("the bundle's message thread does not sleep between events");
            return 0.0;
        }
        const auto start = juce::Time::getMillisecondCounterHiRes();
        pump (1000);
        return (double) (pluginMessageThreadSleeps() - before) * 1000.0 / (juce::Time::getMillisecondCounterHiRes() - start);
    };

    const auto checkResting = [&] (const juce::String& when)
    {
        const auto wakes = restingWakesPerSecond();
        std::cout << when << ": " << wakes << " wake-ups a second" << std::endl;
        check (wakes < mostWakesPerSecond, when + ", the message thread wakes " + juce::String (wakes) + " times a second");
    };

    checkResting ("at rest");

    // Opening an editor takes the message thread's lock from this thread, and on
    // screen the host's run loop takes the thread's place until the editor closes.
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
        check (editor != nullptr, "no editor");
        if (editor != nullptr)
        {
            editor->setVisible (true);
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        }
        pump (300);
        check (pluginMessageThreadSleeps() < 0, "the bundle's message thread still runs beside the editor's run loop");
    }
    checkResting ("at rest after an editor");

    // The last instance gone takes the thread with it; the next one makes it again.
    p.reset();
    pump (100);
    p = host.create();
    if (p == nullptr)
        return 1;
    prepare (*p, 48000.0, 512);
    checkResting ("at rest in a later instance");
    return 0;
}

/** Opens the editor (--repeat times), checks the size a host sees; with --window it goes
    on screen (a display is needed), with --screenshot the first opening is saved as a PNG
    (ImageMagick's import), with --bypass the plug-in is switched off first, with
    --set "Name=value" one parameter is set (normalised) first, and with --play a signal
    runs through it meanwhile. */
int commandEditor (Host& host, const Arguments& args)
{
    auto p = host.create();
    if (p == nullptr)
        return 1;

    if (args.rest.contains ("--bypass"))
    {
        // Through VST3 the ids are numbers: the power switch is found by its name.
        for (auto* parameter : p->getParameters())
            if (parameter->getName (64) == "Global Enable")
                parameter->setValueNotifyingHost (0.0f);
        pump (50);
    }

    // --set "Name=value": one parameter by its name, at a normalised value.
    if (const auto assignment = args.option ("set"); assignment.isNotEmpty())
    {
        const auto name = assignment.upToLastOccurrenceOf ("=", false, false);
        bool found = false;
        for (auto* parameter : p->getParameters())
            if (parameter->getName (64) == name)
            {
                parameter->setValueNotifyingHost (assignment.fromLastOccurrenceOf ("=", false, false).getFloatValue());
                found = true;
            }
        check (found, "no parameter " + name);
        pump (50);
    }

    // --play: a steady two-tone signal runs through the plug-in on a thread of its own,
    // at about real time, while the editor is open, so that its meters show a level.
    std::atomic<bool> playing{args.rest.contains ("--play")};
    std::thread player;
    if (playing)
    {
        prepare (*p, 48000.0, 512);
        player = std::thread (
            [&]
            {
                const int blockSize = 512;
                juce::AudioBuffer<float> buffer (std::max (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels()), blockSize);
                juce::MidiBuffer midi;
                for (juce::int64 start = 0; playing; start += blockSize)
                {
                    buffer.clear();
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto t = (double) (start + i) / 48000.0;
                        const auto x = (float) (0.2 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t) + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 1870.0 * t));
                        for (int ch = 0; ch < p->getTotalNumInputChannels(); ++ch)
                            buffer.setSample (ch, i, x);
                    }
                    p->processBlock (buffer, midi);
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                }
            });
    }
    struct StopPlaying
    {
        std::atomic<bool>& playing;
        std::thread& player;
        ~StopPlaying()
        {
            playing = false;
            if (player.joinable())
                player.join();
        }
    } stopPlaying{playing, player};

    const bool onScreen = args.rest.contains ("--window");
    const int repeats = juce::jmax (1, args.option ("repeat", "1").getIntValue());
    for (int round = 0; round < repeats; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
        if (editor == nullptr)
        {
            fail ("no editor");
            return 1;
        }

        if (onScreen)
        {
            editor->setTopLeftPosition (0, 0);
            editor->setVisible (true);
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            pump (playing ? 2000 : 600); // meters rise and fall over a second
        }
        else
        {
            pump (50);
        }

        const auto size = juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight());
        if (round == 0)
            std::cout << "editor: " << size << std::endl;
        if (const auto expected = args.option ("expect-size"); expected.isNotEmpty() && expected != size)
            fail ("editor size " + size + " (opening " + juce::String (round + 1) + "), expected " + expected);

        if (const auto shot = args.option ("screenshot"); shot.isNotEmpty() && round == 0 && onScreen)
        {
            const auto at = editor->getScreenPosition();
            juce::ChildProcess import;
            const auto crop = size + "+" + juce::String (at.x) + "+" + juce::String (at.y);
            if (!import.start (juce::StringArray{"import", "-window", "root", "-crop", crop, "+repage", "png:" + shot}) || !import.waitForProcessToFinish (20000) || import.getExitCode() != 0)
                fail ("screenshot failed");
            else
                std::cout << "screenshot: " << shot << std::endl;
        }

        p->editorBeingDeleted (editor.get());
        editor.reset();
        pump (20);
    }
    return 0;
}

//==============================================================================
// The pointer, through the X server's test extension (the plug-in draws into its own
// window with its own copy of JUCE, so a host reaches it only as a user would).
// Loaded at run time: only the editor-ui command needs it.
class FakePointer
{
public:
    FakePointer()
    {
        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr || xtst == nullptr)
            return;
        openDisplay = (void* (*) (const char*) ) dlsym (x11, "XOpenDisplay");
        closeDisplay = (int (*) (void*)) dlsym (x11, "XCloseDisplay");
        flush = (int (*) (void*)) dlsym (x11, "XFlush");
        motion = (int (*) (void*, int, int, int, unsigned long)) dlsym (xtst, "XTestFakeMotionEvent");
        button = (int (*) (void*, unsigned, int, unsigned long)) dlsym (xtst, "XTestFakeButtonEvent");
        if (openDisplay != nullptr && closeDisplay != nullptr && flush != nullptr && motion != nullptr && button != nullptr)
            display = openDisplay (nullptr);
    }

    ~FakePointer()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (xtst != nullptr)
            dlclose (xtst);
        if (x11 != nullptr)
            dlclose (x11);
    }

    bool works() const { return display != nullptr; }

    void moveTo (juce::Point<int> p)
    {
        motion (display, -1, p.x, p.y, 0);
        flush (display);
        last = p;
        pump (30);
    }

    /** A pixel aside and back, as a hand on a mouse does. JUCE 7.0.5's X11 peer reads the
        display's socket from its repaint timer (waiting for its shared-memory paints), which
        leaves input that came meanwhile in Xlib's queue with nothing left to wake the
        plug-in's handler: an animated editor then takes a click only once more X input comes. */
    void nudge()
    {
        motion (display, -1, last.x + 1, last.y, 0);
        flush (display);
        pump (10);
        motion (display, -1, last.x, last.y, 0);
        flush (display);
    }

    void press (bool down, unsigned which = 1)
    {
        button (display, which, down ? 1 : 0, 0);
        flush (display);
        pump (30);
    }

    void doubleClick (juce::Point<int> p)
    {
        moveTo (p);
        for (int i = 0; i < 2; ++i)
        {
            press (true);
            press (false);
        }
        pump (100);
    }

    /** Wheel notches, up for a positive count: X buttons 4 (up) and 5 (down). */
    void wheel (juce::Point<int> p, int notches)
    {
        moveTo (p);
        for (int i = 0; i < std::abs (notches); ++i)
        {
            press (true, notches > 0 ? 4 : 5);
            press (false, notches > 0 ? 4 : 5);
        }
        pump (100);
    }

    void click (juce::Point<int> p)
    {
        moveTo (p);
        press (true);
        press (false);
        pump (100);
    }

    void drag (juce::Point<int> from, juce::Point<int> to, int steps)
    {
        moveTo (from);
        press (true);
        for (int i = 1; i <= steps; ++i)
            moveTo (from + (to - from) * i / steps);
        press (false);
    }

private:
    juce::Point<int> last;
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    void* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    int (*flush) (void*) = nullptr;
    int (*motion) (void*, int, int, int, unsigned long) = nullptr;
    int (*button) (void*, unsigned, int, unsigned long) = nullptr;
};

/** The size of the plug-in's own X window: the client that the host window's XEmbed
    component holds, as the X server has it (what the user sees, not what either side's
    components believe). Xlib is loaded at run time, as for the pointer. */
class PluginWindowProbe
{
public:
    PluginWindowProbe()
    {
        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return;
        openDisplay = (void* (*) (const char*) ) dlsym (x11, "XOpenDisplay");
        closeDisplay = (int (*) (void*)) dlsym (x11, "XCloseDisplay");
        queryTree = (int (*) (void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*)) dlsym (x11, "XQueryTree");
        getGeometry = (int (*) (void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*)) dlsym (x11, "XGetGeometry");
        xfree = (int (*) (void*)) dlsym (x11, "XFree");
        if (openDisplay != nullptr && closeDisplay != nullptr && queryTree != nullptr && getGeometry != nullptr && xfree != nullptr)
            display = openDisplay (nullptr);
    }

    ~PluginWindowProbe()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (x11 != nullptr)
            dlclose (x11);
    }

    /** The plug-in window's size inside the host window, or an empty rectangle. */
    juce::Rectangle<int> pluginWindowSize (juce::Component& hostWindow)
    {
        juce::XEmbedComponent* embed = nullptr;
        for (auto* child : hostWindow.getChildren())
            if (auto* e = dynamic_cast<juce::XEmbedComponent*> (child))
                embed = e;
        if (display == nullptr || embed == nullptr)
            return {};

        unsigned long root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (queryTree (display, embed->getHostWindowID(), &root, &parent, &children, &count) == 0)
            return {};
        juce::Rectangle<int> size;
        if (count > 0)
        {
            int x = 0, y = 0;
            unsigned w = 0, h = 0, border = 0, depth = 0;
            if (getGeometry (display, children[count - 1], &root, &x, &y, &w, &h, &border, &depth) != 0)
                size = {(int) w, (int) h};
        }
        if (children != nullptr)
            xfree (children);
        return size;
    }

private:
    void* x11 = nullptr;
    void* display = nullptr;
    void* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    int (*queryTree) (void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*) = nullptr;
    int (*getGeometry) (void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*) = nullptr;
    int (*xfree) (void*) = nullptr;
};

/** Keys through xdotool, which knows the keyboard map; without a window manager they go
    to the window under the pointer, the plug-in's own. The host's run loop goes on meanwhile. */
bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command ("xdotool");
    command.addArray (arguments);
    juce::ChildProcess process;
    if (!process.start (command, 0))
        return false;
    while (process.isRunning())
        pump (10);
    return process.getExitCode() == 0;
}

/** Counts a parameter's gesture begins and ends as the host sees them. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    std::atomic<int> begins{0}, ends{0}, changes{0};
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

/** A host window holding the plug-in's editor, on screen. */
struct EditorWindow : juce::DocumentWindow
{
    explicit EditorWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("plughost", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setContentNonOwned (editor, true);
        setTopLeftPosition (0, 0);
        setVisible (true);
    }
};

// The editor on screen (needs an X display): opened and closed repeatedly; its size at
// each of the UI scales chosen on its credit screen (opened at --open-credits x,y and
// closed at --close-credits x,y; --scale-buttons "x,y ..." in design pixels, the sizes
// the host must see given by --scale-sizes "WxH ..."); a drag
// over a control (--drag-from x,y, design pixels, 100 %) must move the parameter named
// by --drag-parameter in one gesture; a drag on a handle (--handle-drag "x,y dx,dy")
// must leave each parameter given by --handle-expect "name=normalised value" there, in one
// gesture each, and one click at --undo-at x,y must take it all back; text typed into a
// value field (--type-at) and wheel notches (--wheel), as below. --hold MS keeps the editor
// open that long at the end, to be driven by hand, then each --report name prints what
// the host reads of that parameter.
/** Writes "uiScale" into the shared settings file the plug-ins read (the same place,
    name and format), before the plug-in first reads it. */
void writeUIScaleSetting (int percent)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Kelo Pro";
    options.filenameSuffix = ".settings";
    options.folderName = "Vesk Audio/Kelo Pro";
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    options.millisecondsBeforeSaving = 0;
    const auto config = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", "~/.config");
    juce::PropertiesFile settings (juce::File (config).getChildFile ("Vesk Audio/Kelo Pro/Kelo Pro.settings"), options);
    settings.setValue ("uiScale", percent);
    settings.saveIfNeeded();
}

/** What the X server shows in an area of the screen, read through xwd (the plug-in
    draws in a window of its own, out of the host's reach); a null image on failure. Only
    true colour in 24 or 32 bits a pixel is read. */
juce::Image screenPicture (juce::Rectangle<int> area)
{
    juce::ChildProcess xwd;
    if (!xwd.start (juce::StringArray{"xwd", "-root", "-silent"}, juce::ChildProcess::wantStdOut))
        return {};
    juce::MemoryOutputStream dump;
    char buffer[65536];
    for (;;)
    {
        const int got = xwd.readProcessOutput (buffer, (int) sizeof (buffer));
        if (got <= 0)
            break;
        dump.write (buffer, (size_t) got);
    }
    const auto* bytes = static_cast<const juce::uint8*> (dump.getData());
    const auto size = dump.getDataSize();
    auto field = [&] (size_t index) -> juce::uint32 // the header's big-endian 32-bit words
    { return (index + 1) * 4 <= size ? juce::ByteOrder::bigEndianInt (bytes + index * 4) : 0; };
    const auto headerSize = field (0), width = field (4), height = field (5);
    const bool lsbFirst = field (7) == 0;
    const auto bitsPerPixel = field (11), bytesPerLine = field (12), colours = field (19);
    const auto redMask = field (14), greenMask = field (15), blueMask = field (16);
    const size_t start = (size_t) headerSize + (size_t) colours * 12;
    const auto bytesPerPixel = bitsPerPixel / 8;
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 || height == 0 || start + (size_t) bytesPerLine * height > size)
    {
        std::cout << "xwd gave no picture to read (" << size << " bytes, " << bitsPerPixel << " bits a pixel)" << std::endl;
        return {};
    }

    auto channel = [] (juce::uint32 pixel, juce::uint32 mask)
    {
        if (mask == 0)
            return (juce::uint8) 0;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0)
            ++shift;
        return (juce::uint8) ((pixel & mask) >> shift);
    };
    const auto shown = area.getIntersection ({(int) width, (int) height});
    juce::Image picture (juce::Image::RGB, juce::jmax (1, shown.getWidth()), juce::jmax (1, shown.getHeight()), true);
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
        {
            const auto* p = bytes + start + (size_t) (shown.getY() + y) * bytesPerLine + (size_t) (shown.getX() + x) * bytesPerPixel;
            juce::uint32 pixel = 0;
            for (juce::uint32 b = 0; b < bytesPerPixel; ++b)
                pixel |= (juce::uint32) p[lsbFirst ? b : bytesPerPixel - 1 - b] << (8 * b);
            picture.setPixelAt (x, y, juce::Colour (channel (pixel, redMask), channel (pixel, greenMask), channel (pixel, blueMask)));
        }
    return picture;
}

/** How light the lightest pixel of a size button's label around a point (picture
    pixels) is, its darkest channel: the chosen size is drawn near white, one not chosen
    a dimmed grey, a pressed one in the meter's colour. */
constexpr int chosenLightness = 0xa0; // not chosen stays below 0x78 at every size, chosen above 0xb8

/** How light the lightest pixel of an area of a picture is, its darkest channel. */
int lightest (const juce::Image& picture, juce::Rectangle<int> area)
{
    const auto box = area.getIntersection (picture.getBounds());
    int light = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
        {
            const auto c = picture.getPixelAt (x, y);
            light = juce::jmax (light, (int) juce::jmin (c.getRed(), c.getGreen(), c.getBlue()));
        }
    return light;
}

int labelLightness (const juce::Image& picture, juce::Point<int> centre, float scale)
{
    return lightest (picture, {centre.x - juce::roundToInt (3.0f * scale), centre.y - juce::roundToInt (6.0f * scale),
                               juce::roundToInt (6.0f * scale) + 1, juce::roundToInt (12.0f * scale) + 1});
}

int commandEditorUI (Host& host, const Arguments& args)
{
    // Host resizing, the way a VST3 host meets it: JUCE's host window asks the view's
    // canResize on every resize. A view that says yes gets the host's size through
    // checkSizeConstraint and onSize (the plug-in's own window follows it); one that
    // says no keeps the size it reports, whatever the host window does. --ui-scale
    // picks the setting (0 resizable, the default; a percent fixes the size) and
    // --expect says which of the two the view must be.
    if (const auto sizes = args.option ("host-resize"); sizes.isNotEmpty())
    {
        // The setting was written before the bundle was first loaded (main).
        auto p = host.create();
        if (p == nullptr)
            return 1;
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
        check (editor != nullptr, "no editor");
        if (editor == nullptr)
            return 1;
        const bool expectResizable = args.option ("expect", "resizable") == "resizable";
        const auto designAspect = (double) args.option ("design-width", "1094").getIntValue() / (double) args.option ("design-height", "700").getIntValue();
        auto text = [] (juce::Rectangle<int> r)
        { return juce::String (r.getWidth()) + "x" + juce::String (r.getHeight()); };
        {
            EditorWindow window (editor.get());
            PluginWindowProbe probe;
            pumpUntil ([&]
                       { return !probe.pluginWindowSize (*editor).isEmpty(); });
            pump (200);
            const auto opened = probe.pluginWindowSize (*editor);
            check (!opened.isEmpty(), "no plug-in window inside the host window");
            if (opened.isEmpty())
                return 1;
            std::cout << "opened at " << text (opened) << std::endl;

            int followed = 0;
            juce::StringArray wanted;
            wanted.addTokens (sizes, " ", "");
            wanted.removeEmptyStrings();
            for (auto& size : wanted)
            {
                const int w = size.upToFirstOccurrenceOf ("x", false, false).getIntValue();
                const int h = size.fromFirstOccurrenceOf ("x", false, false).getIntValue();
                editor->setSize (w, h);
                if (expectResizable)
                    pumpUntil ([&]
                               { return probe.pluginWindowSize (*editor) == editor->getLocalBounds(); });
                pump (150);
                const auto host = editor->getLocalBounds();
                const auto shown = probe.pluginWindowSize (*editor);
                std::cout << "host resize to " << size << ": host window " << text (host) << ", plug-in window " << text (shown) << std::endl;
                if (shown == host && shown != opened)
                    ++followed;
                if (expectResizable)
                {
                    check (shown == host, "the plug-in window did not take the host's size " + text (host));
                    const double aspect = (double) shown.getWidth() / (double) shown.getHeight();
                    check (std::abs (aspect - designAspect) < 0.01, "aspect lost at " + text (shown));
                }
                else
                {
                    check (shown == opened, "a fixed view took the host's size " + text (shown));
                }
            }
            std::cout << "the view answers canResize: " << (followed > 0 ? "yes" : "no") << std::endl;
            check ((followed > 0) == expectResizable, juce::String ("the view should be ") + (expectResizable ? "resizable" : "fixed"));
        }
        p->editorBeingDeleted (editor.get());
        editor.reset();
        writeUIScaleSetting (100);
        return 0;
    }

    auto p = host.create();
    if (p == nullptr)
        return 1;
    FakePointer pointer;
    check (pointer.works(), "no X display with the test extension");
    if (!pointer.works())
        return 1;

    const auto opens = args.option ("opens", "5").getIntValue();
    for (int i = 0; i < opens; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
        check (editor != nullptr, "no editor");
        if (editor == nullptr)
            return 1;
        {
            EditorWindow window (editor.get());
            pump (150);
            check (editor->isShowing(), "editor not showing");
        }
        p->editorBeingDeleted (editor.get());
        editor.reset();
        pump (50);
    }
    std::cout << "opened and closed " << opens << " times" << std::endl;

    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
    auto window = std::make_unique<EditorWindow> (editor.get());
    pump (300);
    // The editor is on screen once it draws its light labels: on a loaded machine the
    // plug-in's window comes late, and a drag before then goes to the host's window.
    pumpUntil ([&]
               {
                   const auto picture = screenPicture (editor->getScreenBounds());
                   return !picture.isValid() || lightest (picture, picture.getBounds()) >= chosenLightness; },
               30000);
    auto screen = [&] (juce::Point<int> design, float scale)
    { return editor->getScreenPosition() + (design.toFloat() * scale).roundToInt(); };
    // What a pointer action brings is waited for with the pointer nudged every 250 ms (see
    // Pointer::nudge): held still, it can leave the plug-in's input waiting for good. Up to
    // 30 s: two cores shared with a full build take that long to repaint the largest size.
    auto waitFor = [&] (const std::function<bool()>& condition, int limitMilliseconds = 30000)
    {
        auto nextNudge = juce::Time::getMillisecondCounter() + 250;
        return pumpUntil ([&]
                          {
                              if (condition())
                                  return true;
                              if (juce::Time::getMillisecondCounter() >= nextNudge)
                              {
                                  pointer.nudge();
                                  nextNudge = juce::Time::getMillisecondCounter() + 250;
                              }
                              return false; },
                          limitMilliseconds);
    };

    // A drag on a knob: the parameter moves, in one gesture (one undo step in the editor).
    if (const auto name = args.option ("drag-parameter"); name.isNotEmpty())
    {
        auto* target = findParameter (*p, name);
        check (target != nullptr, "no parameter " + name);
        if (target != nullptr)
        {
            GestureCounter counter;
            target->addListener (&counter);
            const auto before = target->getValue();
            const auto from = parsePoint (args.option ("drag-from"));
            pointer.drag (screen (from, 1.0f), screen (from, 1.0f) + juce::Point<int> (0, -120), 12);
            waitFor ([&]
                     { return counter.ends.load() >= 1; });
            pump (100);
            const auto after = target->getValue();
            target->removeListener (&counter);
            std::cout << "drag: " << name << " " << before << " -> " << after << ", gestures " << counter.begins.load()
                      << "/" << counter.ends.load() << std::endl;
            check (after > before, "the drag did not raise " + name);
            check (counter.begins.load() == 1 && counter.ends.load() == 1, "the drag was not one gesture");
        }
    }

    // A drag on a handle that drives several parameters (the EQ curve's): pressed, moved in
    // steps, released. Each parameter ends where the pointer put it, in one gesture of its
    // own, and one click on undo takes the whole drag back.
    if (const auto drag = args.option ("handle-drag"); drag.isNotEmpty())
    {
        struct Moved
        {
            juce::AudioProcessorParameter* parameter = nullptr;
            float before = 0.0f, expected = 0.0f;
            std::unique_ptr<GestureCounter> counter = std::make_unique<GestureCounter>();
        };
        std::vector<Moved> moved;
        for (const auto& expectation : args.options ("handle-expect"))
        {
            const auto name = expectation.upToLastOccurrenceOf ("=", false, false);
            auto* target = findParameter (*p, name);
            check (target != nullptr, "no parameter " + name);
            if (target != nullptr)
            {
                moved.push_back ({target, target->getValue(), expectation.fromLastOccurrenceOf ("=", false, false).getFloatValue()});
                target->addListener (moved.back().counter.get());
            }
        }
        check (!moved.empty(), "--handle-drag needs at least one --handle-expect");

        const auto from = screen (parsePoint (drag.upToFirstOccurrenceOf (" ", false, false)), 1.0f);
        pointer.drag (from, from + parsePoint (drag.fromFirstOccurrenceOf (" ", false, false)), 12);
        waitFor ([&]
                 { return std::all_of (moved.begin(), moved.end(), [] (const Moved& m)
                                       { return m.counter->ends.load() >= 1; }); });
        pump (100);
        for (auto& m : moved)
        {
            const auto name = m.parameter->getName (100);
            const auto after = m.parameter->getValue();
            m.parameter->removeListener (m.counter.get());
            std::cout << "handle drag: " << name << " " << m.before << " -> " << after << " (expected " << m.expected
                      << "), gestures " << m.counter->begins.load() << "/" << m.counter->ends.load() << std::endl;
            // A pixel of travel is under 0.02 of a knob's normalised range.
            check (std::abs (after - m.expected) < 0.02f, "the handle drag left " + name + " at " + juce::String (after) + ", expected " + juce::String (m.expected));
            check (m.counter->begins.load() == 1 && m.counter->ends.load() == 1, "the handle drag was not one gesture of " + name);
        }

        if (const auto undo = args.option ("undo-at"); undo.isNotEmpty())
        {
            pointer.click (screen (parsePoint (undo), 1.0f));
            waitFor ([&]
                     { return std::all_of (moved.begin(), moved.end(), [] (const Moved& m)
                                           { return std::abs (m.parameter->getValue() - m.before) < 1.0e-4f; }); });
            for (auto& m : moved)
                check (std::abs (m.parameter->getValue() - m.before) < 1.0e-4f,
                       "one undo left " + m.parameter->getName (100) + " at " + juce::String (m.parameter->getValue()) + ", not " + juce::String (m.before));
            std::cout << "undo clicked after the handle drag" << std::endl;
        }
    }

    // Text typed into the value field at --type-at x,y (a double-click, the text, Return), as
    // the host then reads --type-parameter: each text of --refuse "a|b|..." (an empty one
    // too) leaves it untouched; --accept "text=shown" makes the host show that text.
    if (const auto field = args.option ("type-at"); field.isNotEmpty())
    {
        const auto name = args.option ("type-parameter");
        auto* target = findParameter (*p, name);
        check (target != nullptr, "no parameter " + name);
        const auto at = screen (parsePoint (field), 1.0f);
        auto enter = [&] (const juce::String& text)
        {
            pointer.doubleClick (at);
            const bool typed = text.isEmpty() ? xdotool ({"key", "BackSpace"}) : xdotool ({"type", "--delay", "40", "--", text});
            check (typed && xdotool ({"key", "Return"}), "xdotool failed (scripts/install-deps installs it)");
            pump (200);
        };

        // In the order given: "--accept -5=-5.0 --refuse ..." sets a value, then tries to break it.
        for (int i = 0; target != nullptr && i + 1 < args.rest.size(); ++i)
        {
            if (args.rest[i] == "--refuse")
            {
                juce::StringArray refused;
                refused.addTokens (args.rest[i + 1], "|", "");
                for (const auto& text : refused)
                {
                    GestureCounter counter;
                    const auto before = target->getValue();
                    target->addListener (&counter);
                    enter (text);
                    target->removeListener (&counter);
                    std::cout << "typed \"" << text << "\": " << name << " " << before << " -> " << target->getValue()
                              << ", changes " << counter.changes.load() << std::endl;
                    check (target->getValue() == before && counter.changes.load() == 0, "typing \"" + text + "\" changed " + name);
                }
            }
            else if (args.rest[i] == "--accept")
            {
                const auto text = args.rest[i + 1].upToLastOccurrenceOf ("=", false, false);
                const auto expected = args.rest[i + 1].fromLastOccurrenceOf ("=", false, false);
                enter (text);
                // On a loaded machine the X server may hand the keys on after the wait
                // above: the host waits for the value to show, up to 30 s.
                waitFor ([&]
                         { return target->getCurrentValueAsText() == expected; });
                const auto shown = target->getCurrentValueAsText();
                std::cout << "typed \"" << text << "\": " << name << " shows " << shown << std::endl;
                check (shown == expected, "typing \"" + text + "\" left " + name + " at " + shown + ", expected " + expected);
            }
        }
    }

    // Wheel notches at --wheel "x,y notches" (up for a positive count): --wheel-parameter
    // moves that way, a gesture a notch, and --wheel-still stays where it is.
    if (const auto wheel = args.option ("wheel"); wheel.isNotEmpty())
    {
        const auto name = args.option ("wheel-parameter");
        auto* moved = findParameter (*p, name);
        auto* still = findParameter (*p, args.option ("wheel-still"));
        check (moved != nullptr, "no parameter " + name);
        if (moved != nullptr)
        {
            const int notches = wheel.fromFirstOccurrenceOf (" ", false, false).getIntValue();
            const auto before = moved->getValue();
            const auto stillBefore = still != nullptr ? still->getValue() : 0.0f;
            GestureCounter counter;
            moved->addListener (&counter);
            pointer.wheel (screen (parsePoint (wheel.upToFirstOccurrenceOf (" ", false, false)), 1.0f), notches);
            waitFor ([&]
                     { return (moved->getValue() - before) * (float) notches > 0.0f && counter.ends.load() >= 1; });
            pump (300);
            moved->removeListener (&counter);
            const auto after = moved->getValue();
            std::cout << "wheel: " << notches << " notches, " << name << " " << before << " -> " << after << ", gestures "
                      << counter.begins.load() << "/" << counter.ends.load();
            if (still != nullptr)
                std::cout << ", " << still->getName (100) << " " << stillBefore << " -> " << still->getValue();
            std::cout << std::endl;
            check ((after - before) * (float) notches > 0.0f, "the wheel did not move " + name);
            check (counter.begins.load() >= 1 && counter.begins.load() == counter.ends.load(), "the wheel's gestures of " + name + " do not pair");
            if (still != nullptr)
                check (still->getValue() == stillBefore, "the wheel moved " + still->getName (100));
        }
    }

    // The credit screen's size buttons, at each scale.
    juce::StringArray buttons, sizes;
    buttons.addTokens (args.option ("scale-buttons"), " ", "");
    sizes.addTokens (args.option ("scale-sizes"), " ", "");
    buttons.removeEmptyStrings();
    sizes.removeEmptyStrings();
    const auto logoAt = parsePoint (args.option ("open-credits"));
    const auto closeAt = parsePoint (args.option ("close-credits"));
    const int designWidth = args.option ("design-width", "1094").getIntValue();
    float scale = 1.0f;
    auto sizeNow = [&]
    { return juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight()); };

    // A picture of the editor, and which size buttons it draws chosen (their labels near
    // white); false when there is no picture.
    juce::Image picture, previous;
    juce::StringArray chosen, lightness;
    auto look = [&]
    {
        previous = picture;
        picture = screenPicture (juce::Rectangle<int> (editor->getWidth(), editor->getHeight()) + editor->getScreenPosition());
        chosen.clear();
        lightness.clear();
        for (int b = 0; picture.isValid() && b < buttons.size(); ++b)
        {
            const auto light = labelLightness (picture, (parsePoint (buttons[b]).toFloat() * scale).roundToInt(), scale);
            lightness.add (juce::String (light));
            if (light >= chosenLightness)
                chosen.add (juce::String (b));
        }
        return picture.isValid();
    };
    // How many pixels around the size buttons' places differ clearly between two pictures
    // (all of them when the sizes differ), and out of how many.
    auto placesDiffer = [&] (const juce::Image& a, const juce::Image& b)
    {
        int differ = 0, all = 0;
        for (const auto& place : buttons)
        {
            const auto centre = (parsePoint (place).toFloat() * scale).roundToInt();
            const auto box = juce::Rectangle<int> (centre.x - juce::roundToInt (12.0f * scale), centre.y - juce::roundToInt (7.0f * scale),
                                                   juce::roundToInt (24.0f * scale) + 1, juce::roundToInt (14.0f * scale) + 1)
                                 .getIntersection (a.getBounds());
            all += box.getWidth() * box.getHeight();
            if (a.getBounds() != b.getBounds())
                continue;
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                {
                    const auto c = a.getPixelAt (x, y), d = b.getPixelAt (x, y);
                    if (juce::jmax (std::abs (c.getRed() - d.getRed()), std::abs (c.getGreen() - d.getGreen()), std::abs (c.getBlue() - d.getBlue())) > 48)
                        ++differ;
                }
        }
        return std::pair<int, int> (a.getBounds() != b.getBounds() ? all : differ, all);
    };
    auto unlike = [&] (const juce::Image& a, const juce::Image& b)
    {
        const auto [differ, all] = placesDiffer (a, b);
        return differ >= juce::jmax (4, all / 50);
    };
    // A picture that a second one, taken a moment later, shows unchanged around the size
    // buttons: a loaded machine paints a window, and the credit screen over it, in parts.
    auto settled = [&]
    {
        if (!look())
            return true; // no picture to wait for: said below
        pump (60);
        return !look() || (previous.isValid() && placesDiffer (previous, picture).first == 0);
    };

    // Every size button's label drawn (a window just made larger is black where it has not
    // been painted yet, and a picture of that would pass for the screen).
    auto drawnWhole = [&]
    { return std::all_of (lightness.begin(), lightness.end(), [] (const juce::String& l)
                          { return l.getIntValue() >= 60; }); };

    auto clickUntil = [&] (juce::Point<int> design, const std::function<bool()>& done)
    {
        pointer.click (screen (design, scale));
        return waitFor (done);
    };

    juce::Image alone; // the editor without its credit screen, at the current size
    pumpUntil ([&]
               { return settled(); });
    alone = picture;
    for (int i = 0; i < buttons.size() && i < sizes.size(); ++i)
    {
        const auto at = parsePoint (buttons[i]);
        // The credit screen is up once it is drawn whole over the editor, the current size's
        // button chosen: on a loaded machine it comes late, and a click before then lands on
        // the editor (whose own light marks may lie where a size button is).
        const auto current = sizes.indexOf (sizeNow());
        const bool up = clickUntil (logoAt, [&]
                                    { return settled() && (!picture.isValid() || (unlike (alone, picture) && drawnWhole() && (current >= 0 ? chosen.joinIntoString (",") == juce::String (current) : chosen.size() == 1))); });
        check (up, "the credit screen did not come up (size buttons drawn chosen: " + chosen.joinIntoString (",") + ")");
        clickUntil (at, [&]
                    { return sizeNow() == sizes[i]; });
        pump (200);
        const auto size = sizeNow();
        std::cout << "scale button " << i << ": " << size << std::endl;
        check (size == sizes[i], "size " + size + ", expected " + sizes[i]);
        scale = (float) editor->getWidth() / (float) designWidth;

        // The picture of the credit screen, the pointer still where it clicked: exactly one
        // size button is drawn chosen, the one clicked. Taken again until it is, for a while:
        // a loaded machine paints a larger window late.
        waitFor ([&]
                 { return settled() && chosen.joinIntoString (",") == juce::String (i) && drawnWhole(); });
        check (picture.isValid(), "no picture of the screen (xwd, from x11-apps)");
        if (const auto folder = args.option ("pictures"); folder.isNotEmpty() && picture.isValid())
        {
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (folder).getChildFile ("credit-size-" + juce::String (i) + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            if (out.openedOk())
                juce::PNGImageFormat().writeImageToStream (picture, out);
        }
        std::cout << "size buttons drawn chosen: " << chosen.joinIntoString (",") << " (lightness " << lightness.joinIntoString (" ") << ")" << std::endl;
        check (chosen.joinIntoString (",") == juce::String (i), "after size button " + juce::String (i) + " the credit screen shows chosen: " + chosen.joinIntoString (","));

        // The credit screen is gone once the places of its size buttons, drawn whole, look
        // otherwise: until then the next click on the logo would take it for the new one.
        const auto onCreditScreen = picture;
        const bool gone = clickUntil (closeAt, [&]
                                      { return settled() && (!picture.isValid() || unlike (onCreditScreen, picture)); });
        check (gone, "the credit screen did not close");
        alone = picture;
    }

    if (const auto hold = args.option ("hold").getIntValue(); hold > 0)
    {
        std::cout << "editor held open for " << hold << " ms" << std::endl;
        pump (hold);
    }
    for (const auto& name : args.options ("report"))
        if (auto* parameter = findParameter (*p, name))
            std::cout << "report: " << name << " = " << parameter->getCurrentValueAsText() << " (norm " << parameter->getValue() << ")" << std::endl;

    window.reset();
    p->editorBeingDeleted (editor.get());
    editor.reset();
    pump (100);
    return 0;
}

int main (int argc, char** argv)
{
    Arguments args;
    if (argc >= 2 && juce::String (argv[1]) == "compare")
        return commandCompare (argc, argv);
    if (argc < 3)
    {
        std::cout << "usage: plughost <bundle.vst3> <info|process|larger-blocks|sanitise|enable|allocations|first-block|set|chunk|roundtrip|render|export|start|texts|padded|fuzz|state-stream|host-contract|restore|editor|editor-ui|message-thread> [options]\n";
        return 2;
    }
    args.bundle = Host::isLv2Uri (argv[1]) ? juce::String (argv[1]) : juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getFullPathName();
    args.command = argv[2];
    for (int i = 3; i < argc; ++i)
        args.rest.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Before the bundle is loaded: the plug-in reads the shared settings once.
    if (args.command == "editor" && args.option ("ui-scale").isNotEmpty())
        writeSharedUIScale (args.option ("ui-scale").getIntValue());
    int result = 1;
    if (args.command == "editor-ui" && args.option ("host-resize").isNotEmpty())
        writeUIScaleSetting (args.option ("ui-scale", "0").getIntValue()); // before the scan loads the bundle and it reads its settings
    {
        Host host (args.bundle);
        if (!host.found())
        {
            std::cout << "FAIL: no plug-in at " << args.bundle << std::endl;
            return 1;
        }

        if (args.command == "info")
            result = commandInfo (host);
        else if (args.command == "process")
            result = commandProcess (host, args);
        else if (args.command == "sanitise")
            result = commandSanitise (host);
        else if (args.command == "larger-blocks")
            result = commandLargerBlocks (host);
        else if (args.command == "enable")
            result = commandEnable (host, args);
        else if (args.command == "allocations")
            result = commandAllocations (host, args);
        else if (args.command == "first-block")
            result = commandFirstBlock (host, args);
        else if (args.command == "set")
            result = commandSet (host, args);
        else if (args.command == "chunk")
            result = commandChunk (host, args);
        else if (args.command == "roundtrip")
            result = commandRoundtrip (host, args);
        else if (args.command == "render")
            result = commandRender (host, args);
        else if (args.command == "export")
            result = commandExport (host, args);
        else if (args.command == "start")
            result = commandStart (host, args);
        else if (args.command == "tempo-limits")
            result = commandTempoLimits (host, args);
        else if (args.command == "blocksizes")
            result = commandBlockSizes (host, args);
        else if (args.command == "texts")
            result = commandTexts (host);
        else if (args.command == "padded")
            result = commandPadded (host, args);
        else if (args.command == "fuzz")
            result = commandFuzz (host, args);
        else if (args.command == "state-stream")
            result = commandStateStream (host, args);
        else if (args.command == "host-contract")
            result = commandHostContract (args);
        else if (args.command == "restore")
            result = commandRestore (host, args);
        else if (args.command == "editor")
            result = commandEditor (host, args);
        else if (args.command == "message-thread")
            result = commandMessageThread (host);
        else if (args.command == "editor-ui")
            result = commandEditorUI (host, args);
        else
            std::cout << "unknown command " << args.command << std::endl;
        pump (50);
    }

    std::cout << (result == 0 && failures == 0 ? "PASS" : "FAIL") << " " << args.command << std::endl;
    return result == 0 && failures == 0 ? 0 : 1;
}
