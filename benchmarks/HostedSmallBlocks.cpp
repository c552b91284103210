// The small products as a host runs them, beside their open peers: the Kelo
// SFX and Kelo Comp bundles loaded through JUCE's VST3 hosting, the peers
// (Calf MultiChorus, Calf Phaser, LSP Compressor, LSP Gate) as LV2 through
// lilv. Each side plays a voice-like input in real time at 48 kHz, with the
// message thread running between blocks, and is charged the CPU time of the
// whole process (every thread) over that time, less what the same playing
// costs with no plug-in; beside it, the time in its blocks alone. Three
// interleaved rounds of two seconds, medians. Also the 99th percentile of a block's time on the audio
// thread, the time to create and prepare a further instance, and what an instance
// costs at rest (loaded and prepared, not playing: the bundle's own threads).
//
//   bench_HostedSmallBlocks [KeloSFX.vst3 KeloComp.vst3] [--only <text>]
//   (default: this build's bundles; --only plays the cases whose title holds the text, for a profiler)
//
//   bench_HostedSmallBlocks --create [bundle.vst3 ...] [--rounds <n>] [--further <n>]
//   (default: this build's Kelo Tone, SFX, Comp and DS) creating and preparing each product
//   as a host does, beside its peers: the first instance in a fresh child process (the bundle
//   loaded, an instance created, its buses enabled, prepared at 48 kHz / 512; the peers' bundles
//   loaded through lilv, instantiated and activated), then further instances while the first
//   lives. Rounds take turns between the bundles and the peers; medians. Kelo Tone and Kelo DS
//   have no peer here: nothing in the benchmarks compares them with an LV2 plug-in.

#include "ChildFigures.h"
#include "HostedBundle.h"
#include "Lv2Peer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int numRounds = 3;
constexpr double secondsPerRound = 2.0;

double processSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double threadSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

juce::AudioBuffer<float> voiceLike (int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / rate;
        const double level = std::pow (10.0, (-18.0 + 10.0 * std::sin (juce::MathConstants<double>::twoPi * 3.0 * t)) / 20.0);
        double tone = 0.0;
        for (int h = 1; h <= 8; ++h)
            tone += std::sin (juce::MathConstants<double>::twoPi * 150.0 * h * t) / h;
        for (int ch = 0; ch < 2; ++ch)
            b.setSample (ch, i, (float) (level * tone * (ch == 0 ? 1.0 : 0.9)));
    }
    return b;
}

struct Figures
{
    double load = 0.0;  // the whole process's CPU time over the wall time
    double audio = 0.0; // the share of it in the blocks, on the audio thread
    double p99 = 0.0;   // microseconds
};

/** Plays the input through process in real time; the process's CPU time over the wall time. */
Figures playInRealTime (const juce::AudioBuffer<float>& input, int blockSize, const std::function<void (juce::AudioBuffer<float>&)>& process)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    const int numBlocks = (int) (secondsPerRound * rate) / blockSize;
    std::vector<double> blockTimes;
    blockTimes.reserve ((size_t) numBlocks);
    double inBlocks = 0.0;
    const auto startWall = juce::Time::getMillisecondCounterHiRes();
    const auto startCpu = processSeconds();
    for (int b = 0; b < numBlocks; ++b)
    {
        const int offset = (b * blockSize) % (input.getNumSamples() - blockSize);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, offset, blockSize);
        const auto before = std::chrono::steady_clock::now();
        const auto beforeCpu = threadSeconds();
        process (buffer);
        inBlocks += threadSeconds() - beforeCpu;
        blockTimes.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - before).count());
        const auto due = startWall + 1000.0 * (b + 1) * blockSize / rate;
        do
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        while (juce::Time::getMillisecondCounterHiRes() < due);
    }
    const auto cpu = processSeconds() - startCpu;
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - startWall) / 1000.0;
    std::sort (blockTimes.begin(), blockTimes.end());
    return {cpu / wall, inBlocks / wall, blockTimes[(size_t) (0.99 * (double) (blockTimes.size() - 1))]};
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    return nullptr;
}

struct Setting
{
    const char* name;
    float normalised;
};

std::unique_ptr<juce::AudioPluginInstance> loadBundle (juce::VST3PluginFormat& format, const juce::String& bundle, int blockSize,
                                                       const std::vector<Setting>& settings)
{
    auto instance = kelobench::createHosted (format, bundle, rate, blockSize);
    if (instance == nullptr)
        return {};
    instance->setRateAndBufferSizeDetails (rate, blockSize);
    instance->prepareToPlay (rate, blockSize);
    for (const auto& setting : settings)
        if (auto* parameter = parameterNamed (*instance, setting.name))
            parameter->setValueNotifyingHost (setting.normalised);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    return instance;
}

struct Case
{
    const char* title;
    int bundle; // 0: SFX, 1: Comp
    int blockSize;
    std::vector<Setting> settings;
    std::vector<const char*> peers;
};

const char* const calfMultiChorus = "http://calf.sourceforge.net/plugins/MultiChorus";
const char* const calfPhaser = "http://calf.sourceforge.net/plugins/Phaser";
const char* const lspCompressor = "http://lsp-plug.in/plugins/lv2/compressor_stereo";
const char* const lspGate = "http://lsp-plug.in/plugins/lv2/gate_stereo";

using PeerChain = std::vector<std::unique_ptr<kelobench::Lv2Peer>>;

/** The peers in a row, each instantiated and activated for the block size. */
PeerChain makePeerChain (kelobench::Lv2World& world, const std::vector<const char*>& uris, int blockSize)
{
    PeerChain chain;
    for (const auto* uri : uris)
        chain.push_back (std::make_unique<kelobench::Lv2Peer> (world, uri, rate, blockSize));
    return chain;
}

/** The peers a product is compared with, by its bundle's name. */
std::vector<const char*> peersOf (const juce::String& bundle)
{
    const auto name = juce::File (bundle).getFileNameWithoutExtension();
    if (name == "Kelo SFX")
        return {calfMultiChorus, calfPhaser};
    if (name == "Kelo Comp")
        return {lspCompressor, lspGate};
    return {};
}

std::unique_ptr<juce::AudioPluginInstance> createAndPrepare (juce::VST3PluginFormat& format, const juce::PluginDescription& description)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, rate, 512, error);
    if (instance == nullptr)
        return {};
    instance->enableAllBuses();
    instance->setRateAndBufferSizeDetails (rate, 512);
    instance->prepareToPlay (rate, 512);
    return instance;
}

void runCase (const Case& c, const juce::String& bundle, kelobench::Lv2World& world, const juce::AudioBuffer<float>& input)
{
    juce::VST3PluginFormat format;
    auto ours = loadBundle (format, bundle, c.blockSize, c.settings);
    const auto peers = makePeerChain (world, c.peers, c.blockSize);
    for (size_t i = 0; i < peers.size(); ++i)
        if (!peers[i]->isReady())
        {
            std::printf ("%-40s peer %s is not installed\n", c.title, c.peers[i]);
            return;
        }
    if (ours == nullptr)
    {
        std::printf ("%-40s could not load %s\n", c.title, bundle.toRawUTF8());
        return;
    }

    // The settings queue a mode's preset, which fades out, applies on the
    // message thread and fades in: until then the instance plays silence.
    juce::MidiBuffer midi;
    {
        juce::AudioBuffer<float> silence (2, c.blockSize);
        for (int i = 0; i < 200; ++i)
        {
            silence.clear();
            ours->processBlock (silence, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }
    }
    std::vector<double> oursLoad, peerLoad, oursAudio, peerAudio, oursP99, peerP99;
    for (int round = 0; round < numRounds; ++round)
    {
        // The host's own cost of playing in real time, charged to neither side.
        const auto idle = playInRealTime (input, c.blockSize, [] (juce::AudioBuffer<float>&) {}).load;
        const auto o = playInRealTime (input, c.blockSize, [&] (juce::AudioBuffer<float>& b)
                                       { ours->processBlock (b, midi); });
        const auto p = playInRealTime (input, c.blockSize, [&] (juce::AudioBuffer<float>& b)
                                       {
            float* const* ch = b.getArrayOfWritePointers();
            for (auto& peer : peers)
                peer->run (ch[0], ch[1], ch[0], ch[1], b.getNumSamples()); });
        oursLoad.push_back (o.load - idle);
        peerLoad.push_back (p.load - idle);
        oursAudio.push_back (o.audio);
        peerAudio.push_back (p.audio);
        oursP99.push_back (o.p99);
        peerP99.push_back (p.p99);
    }
    const auto k = median (oursLoad), p = median (peerLoad);
    const auto ka = median (oursAudio), pa = median (peerAudio);
    std::printf ("%-38s Kelo %.2f %% (blocks %.2f %%)  peer %.2f %% (blocks %.2f %%)  ratio %.2f (blocks %.2f)  p99 block %.1f / %.1f us\n",
                 c.title, 100.0 * k, 100.0 * ka, 100.0 * p, 100.0 * pa, p > 0.0 ? k / p : 0.0, pa > 0.0 ? ka / pa : 0.0,
                 median (oursP99), median (peerP99));
    std::fflush (stdout);
}

void creationTimes (const juce::String& bundle, kelobench::Lv2World& world)
{
    juce::VST3PluginFormat format;
    auto first = loadBundle (format, bundle, 512, {}); // the bundle's code and shared data
    if (first == nullptr)
        return;
    juce::OwnedArray<juce::PluginDescription> types; // a host scans once
    format.findAllTypesForFile (types, bundle);
    std::vector<double> ours, peer;
    for (int round = 0; round < 5; ++round)
    {
        auto start = juce::Time::getMillisecondCounterHiRes();
        {
            const auto instance = createAndPrepare (format, *types[0]);
            ours.push_back (juce::Time::getMillisecondCounterHiRes() - start);
        }
        start = juce::Time::getMillisecondCounterHiRes();
        {
            const auto peers = makePeerChain (world, peersOf (bundle), 512);
            peer.push_back (juce::Time::getMillisecondCounterHiRes() - start);
        }
    }
    std::printf ("%-40s create + prepare a further instance: Kelo %.1f ms  peers %.1f ms\n",
                 juce::File (bundle).getFileNameWithoutExtension().toRawUTF8(), median (ours), median (peer));
    std::fflush (stdout);
}

/** The whole process's CPU over two seconds in which the host's own thread sleeps
    (its message loop would wake every millisecond, and drown the figure). */
double restingLoad()
{
    const auto startCpu = processSeconds();
    const auto startWall = juce::Time::getMillisecondCounterHiRes();
    juce::Thread::sleep (2000);
    return (processSeconds() - startCpu) / ((juce::Time::getMillisecondCounterHiRes() - startWall) / 1000.0);
}

void restingCost (const juce::String& bundle, kelobench::Lv2World& world, double hostAlone)
{
    double ours = 0.0, peer = 0.0;
    {
        juce::VST3PluginFormat format;
        auto instance = loadBundle (format, bundle, 512, {});
        if (instance == nullptr)
            return;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        ours = restingLoad() - hostAlone;
    }
    {
        const auto peers = makePeerChain (world, peersOf (bundle), 512);
        peer = restingLoad() - hostAlone;
    }
    std::printf ("%-40s at rest, loaded and prepared: Kelo %.2f %%  peers %.2f %% of a core\n",
                 juce::File (bundle).getFileNameWithoutExtension().toRawUTF8(), 100.0 * ours, 100.0 * peer);
    std::fflush (stdout);
}

//==============================================================================
int numFurther = 5;

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

/** The bundle's first plug-in as a host's scan describes it, scanned in a child so that
    this process loads nothing of it; empty when it holds none. */
std::string describe (const juce::String& bundle)
{
    return textFromChild ([bundle]
                          {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle);
        return types.isEmpty() ? std::string() : types[0]->createXml()->toString().toStdString(); });
}

/** Milliseconds to create and prepare the first instance in a fresh process, then
    numFurther more while it lives (each destroyed before the next); zeros on failure. */
std::vector<double> oursInChild (const std::string& descriptionXml)
{
    return measureInChild ((size_t) (1 + numFurther), [descriptionXml]
                           {
        juce::PluginDescription description;
        if (auto xml = juce::parseXML (descriptionXml))
            description.loadFromXml (*xml);
        juce::VST3PluginFormat format;
        std::vector<double> figures;
        auto start = std::chrono::steady_clock::now();
        auto first = createAndPrepare (format, description);
        if (first == nullptr)
            return figures;
        figures.push_back (millisecondsSince (start));
        for (int i = 0; i < numFurther; ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            start = std::chrono::steady_clock::now();
            auto further = createAndPrepare (format, description);
            figures.push_back (millisecondsSince (start));
        }
        return figures; });
}

/** The same for the chain of peers: their bundles loaded, each instantiated and activated. */
std::vector<double> peersInChild (const std::vector<std::string>& bundleUris, const std::vector<const char*>& uris)
{
    return measureInChild ((size_t) (1 + numFurther), [bundleUris, uris]
                           {
        std::vector<double> figures;
        auto start = std::chrono::steady_clock::now();
        kelobench::Lv2World world (bundleUris);
        const auto first = makePeerChain (world, uris, 512);
        figures.push_back (millisecondsSince (start));
        for (int i = 0; i < numFurther; ++i)
        {
            start = std::chrono::steady_clock::now();
            const auto further = makePeerChain (world, uris, 512);
            figures.push_back (millisecondsSince (start));
        }
        return figures; });
}

int creationMode (const std::vector<juce::String>& bundles, int numRounds)
{
    // Where the peers lie, from a world that knows every installed plug-in.
    std::vector<std::vector<std::string>> peerBundles;
    {
        kelobench::Lv2World all;
        for (const auto& bundle : bundles)
        {
            std::vector<std::string> uris;
            for (const auto* uri : peersOf (bundle))
            {
                const auto found = all.bundleOf (uri);
                if (found.empty())
                {
                    std::printf ("peer %s is not installed\n", uri);
                    uris.clear();
                    break;
                }
                if (std::find (uris.begin(), uris.end(), found) == uris.end())
                    uris.push_back (found);
            }
            peerBundles.push_back (uris);
        }
    }
    std::vector<std::string> descriptions;
    for (const auto& bundle : bundles)
        descriptions.push_back (describe (bundle));

    struct Side
    {
        std::vector<double> first, further;
    };
    std::vector<Side> ours (bundles.size()), peers (bundles.size());
    auto add = [] (Side& side, const std::vector<double>& figures)
    {
        if (figures.empty() || figures[0] <= 0.0)
            return;
        side.first.push_back (figures[0]);
        side.further.insert (side.further.end(), figures.begin() + 1, figures.end());
    };
    for (int round = 0; round < numRounds; ++round)
        for (size_t b = 0; b < bundles.size(); ++b)
        {
            if (!descriptions[b].empty())
                add (ours[b], oursInChild (descriptions[b]));
            if (!peerBundles[b].empty())
                add (peers[b], peersInChild (peerBundles[b], peersOf (bundles[b])));
        }

    std::printf ("create + prepare (48 kHz / 512), ms, medians of %d fresh processes (further: %d in each):\n", numRounds, numFurther);
    std::printf ("%-48s %8s %8s %12s %12s\n", "", "first", "further", "peer first", "peer further");
    for (size_t b = 0; b < bundles.size(); ++b)
    {
        if (ours[b].first.empty())
        {
            std::printf ("%-48s could not load it\n", bundles[b].toRawUTF8());
            continue;
        }
        // The name, and the folder it lies in unless it is this build's.
        const juce::File file (bundles[b]);
        const auto folder = file.getParentDirectory().getFileName();
        const auto title = file.getFileNameWithoutExtension() + (folder == "VST3" ? juce::String() : " (" + folder + ")");
        std::printf ("%-48s %8.2f %8.2f", title.substring (0, 48).toRawUTF8(), median (ours[b].first), median (ours[b].further));
        if (peers[b].first.empty())
            std::printf ("  %12s %12s\n", "no peer", "");
        else
            std::printf ("  %12.2f %12.2f\n", median (peers[b].first), median (peers[b].further));
        std::fflush (stdout);
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Before anything of JUCE starts: every measurement runs in a child forked from here.
    if (argc > 1 && juce::String (argv[1]) == "--create")
    {
        std::vector<juce::String> createBundles;
        int rounds = 7;
        for (int i = 2; i < argc; ++i)
        {
            if (juce::String (argv[i]) == "--rounds" && i + 1 < argc)
                rounds = std::max (1, juce::String (argv[++i]).getIntValue());
            else if (juce::String (argv[i]) == "--further" && i + 1 < argc) // many, for a profiler
                numFurther = std::max (1, juce::String (argv[++i]).getIntValue());
            else
                createBundles.emplace_back (argv[i]);
        }
#if defined(KELO_TONE_VST3) && defined(KELO_SFX_VST3) && defined(KELO_COMP_VST3) && defined(KELO_DS_VST3)
        if (createBundles.empty())
            createBundles = {KELO_TONE_VST3, KELO_SFX_VST3, KELO_COMP_VST3, KELO_DS_VST3};
#endif
        if (createBundles.empty())
        {
            std::printf ("usage: bench_HostedSmallBlocks --create <bundle.vst3> ... [--rounds <n>]\n");
            return 2;
        }
        return creationMode (createBundles, rounds);
    }

    juce::String bundles[2], only;
#if defined(KELO_SFX_VST3) && defined(KELO_COMP_VST3)
    bundles[0] = KELO_SFX_VST3;
    bundles[1] = KELO_COMP_VST3;
#endif
    for (int i = 1, bundle = 0; i < argc; ++i)
    {
        if (juce::String (argv[i]) == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (bundle < 2)
            bundles[bundle++] = argv[i];
    }
    if (bundles[0].isEmpty() || bundles[1].isEmpty())
    {
        std::printf ("usage: bench_HostedSmallBlocks <KeloSFX.vst3> <KeloComp.vst3> [--only <text>]\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    kelobench::Lv2World world;
    const auto input = voiceLike ((int) rate * 4);
    const auto hostAlone = only.isEmpty() ? restingLoad() : 0.0;

    // Mode is the choice's index over its 10 steps: MEGA MOD is 3, CHORUS 1.
    const std::vector<Case> cases{
        {"Kelo SFX, MEGA MOD, knob 0.7, 64", 0, 64, {{"Mode", 0.3f}, {"SFX Knob", 0.7f}}, {calfMultiChorus, calfPhaser}},
        {"Kelo SFX, MEGA MOD, knob 0.7, 512", 0, 512, {{"Mode", 0.3f}, {"SFX Knob", 0.7f}}, {calfMultiChorus, calfPhaser}},
        {"Kelo SFX, CHORUS, knob 0.7, 64", 0, 64, {{"Mode", 0.1f}, {"SFX Knob", 0.7f}}, {calfMultiChorus}},
        // What the VST3 path costs around the effects: the host's and the wrapper's
        // work per block, the base class and a graph settled in bypass.
        {"Kelo SFX, CHORUS, bypassed, 64", 0, 64, {{"Mode", 0.1f}, {"Bypass", 1.0f}}, {calfMultiChorus}},
        {"Kelo Comp, comp 0.7 + gate 0.5, 64", 1, 64, {{"Comp", 0.7f}, {"Gate", 0.5f}}, {lspCompressor, lspGate}},
    };
    std::printf ("hosted, 48 kHz, real time, whole-process CPU, medians of %d rounds:\n", numRounds);
    for (const auto& c : cases)
        if (only.isEmpty() || juce::String (c.title).contains (only))
            runCase (c, bundles[c.bundle], world, input);
    if (only.isNotEmpty())
        return 0;

    for (const auto& bundle : bundles)
    {
        creationTimes (bundle, world);
        restingCost (bundle, world, hostAlone);
    }
    return 0;
}
