// The resident memory a plug-in instance adds to a host process, as a host
// sees it: the bundle is loaded through JUCE's VST3 hosting, and the first
// instance brings the bundle's code and data with it; later instances share
// those and the decoded impulse responses.
//
//   bench_HostedFootprint [bundle ...]   (default: the Kelo Space and Kelo Pro bundles of this build)
//
// Each run is a child process from a clean heap: three instances are loaded
// one after another, each prepared at 48 kHz / 512; after each load, every
// instance so far plays 300 blocks of noise in real time, with the message
// thread running between blocks. Kelo Space plays with its reverb and delay
// on; other bundles at their defaults. The medians of five runs are printed.

#include "HostedBundle.h"

#include "ChildFigures.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int numInstances = 3;
constexpr int numRuns = 5;
constexpr int numBlocks = 300;

void setByName (juce::AudioProcessor& p, const juce::String& name, float normalised)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (64) == name)
            parameter->setValueNotifyingHost (normalised);
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::VST3PluginFormat& format, const juce::String& bundle)
{
    auto instance = kelobench::createHosted (format, bundle, rate, blockSize);
    if (instance == nullptr)
        return {};
    setByName (*instance, "Space Reverb Level", 0.6f);
    setByName (*instance, "Space Delay Level", 0.5f);
    instance->setRateAndBufferSizeDetails (rate, blockSize);
    instance->prepareToPlay (rate, blockSize);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    return instance;
}

/** Every instance plays noise, a block each in turn, at the pace a host plays
    them (faster, the workers would fall behind as they never do live). */
void playInRealTime (std::vector<std::unique_ptr<juce::AudioPluginInstance>>& instances, juce::Random& random)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int b = 0; b < numBlocks; ++b)
    {
        for (auto& instance : instances)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);
            instance->processBlock (buffer, midi);
        }
        const auto due = start + 1000.0 * (b + 1) * blockSize / rate;
        do
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        while (juce::Time::getMillisecondCounterHiRes() < due);
    }
}

/** Resident memory at the start and after each instance; empty when the bundle does not load. */
std::vector<double> oneRun (const juce::String& bundle)
{
    return measureInChild ((size_t) (1 + numInstances),
                           [bundle]
                           {
                               juce::VST3PluginFormat format;
                               juce::Random random (1);
                               std::vector<double> figures{residentMegabytes()};
                               std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
                               for (int i = 0; i < numInstances; ++i)
                               {
                                   instances.push_back (load (format, bundle));
                                   if (instances.back() == nullptr)
                                       return std::vector<double>{};
                                   playInRealTime (instances, random);
                                   figures.push_back (residentMegabytes());
                               }
                               return figures;
                           });
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void report (const juce::String& bundle)
{
    std::vector<std::vector<double>> added ((size_t) numInstances);
    for (int run = 0; run < numRuns; ++run)
    {
        const auto figures = oneRun (bundle);
        if (figures.size() != (size_t) (1 + numInstances) || figures.back() <= 0.0)
        {
            std::printf ("%s: could not load and play it\n", bundle.toRawUTF8());
            return;
        }
        for (size_t i = 0; i < (size_t) numInstances; ++i)
            added[i].push_back (figures[i + 1] - figures[i]);
    }

    const auto first = median (added[0]);
    std::printf ("%s, hosted (48 kHz, block 512, playing; medians of %d runs):\n",
                 juce::File (bundle).getFileNameWithoutExtension().toRawUTF8(), numRuns);
    std::printf ("  first instance:  %.1f MB resident, with the bundle\n", first);
    for (size_t i = 1; i < (size_t) numInstances; ++i)
    {
        const auto more = median (added[i]);
        std::printf ("  instance %d adds %.1f MB (%.1f %% of the first); runs:", (int) i + 1, more, 100.0 * more / first);
        for (auto figure : added[i])
            std::printf (" %.1f", figure);
        std::printf ("\n");
    }
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<juce::String> bundles;
    for (int i = 1; i < argc; ++i)
        bundles.emplace_back (argv[i]);
#if defined(KELO_SPACE_VST3) && defined(KELO_PRO_VST3)
    if (bundles.empty())
        bundles = {KELO_SPACE_VST3, KELO_PRO_VST3};
#endif
    if (bundles.empty())
    {
        std::printf ("usage: bench_HostedFootprint <bundle.vst3> ...\n");
        return 2;
    }

    for (const auto& bundle : bundles)
        report (bundle);
    return 0;
}
