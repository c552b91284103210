// kelo_space_beside_pro: Kelo Space and Kelo Pro loaded into one process through
// JUCE's VST3 hosting, as a host with both on its tracks would. Each bundle has
// its own resource table (the two hold presets of the same names with other
// values) and its own shared impulse responses; nothing may leak between them.
//
//   kelo_space_beside_pro <Kelo Space.vst3> <Kelo Pro.vst3>
//
// A Kelo Space instance renders its reverb before Kelo Pro is loaded and again
// beside a playing Kelo Pro instance: the two renderings must be the same. It
// prints the resident memory each step added.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <unistd.h>
#include <vector>

namespace
{
using Instance = std::unique_ptr<juce::AudioPluginInstance>;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

int failures = 0;

void check (bool condition, const juce::String& message)
{
    if (!condition)
    {
        ++failures;
        std::cout << "FAIL: " << message << std::endl;
    }
}

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

Instance load (juce::VST3PluginFormat& format, const juce::String& bundle, const juce::String& expectedName)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle);
    if (types.isEmpty())
    {
        check (false, "no plug-in in " + bundle);
        return {};
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], rate, blockSize, error);
    check (instance != nullptr, "could not create " + expectedName + ": " + error);
    if (instance != nullptr)
    {
        check (instance->getName() == expectedName, "loaded " + instance->getName() + ", not " + expectedName);
        instance->enableAllBuses();
    }
    return instance;
}

void setByName (juce::AudioProcessor& p, const juce::String& name, float normalised)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (64) == name)
        {
            parameter->setValueNotifyingHost (normalised);
            return;
        }
    check (false, "no parameter " + name);
}

/** Lets the message thread run between blocks, as a host's does. */
void play (juce::AudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    pump (1);
}

/** The wet reverb's answer to an impulse, after the start has settled. */
std::vector<float> reverbOf (juce::AudioPluginInstance& space)
{
    setByName (space, "Dry Level", 0.0f);
    setByName (space, "Space Reverb Level", 1.0f);
    // Offline, where two renders agree every time: in real time a stall on a busy
    // machine resets the reverb, and a response arrives at whatever block it is ready.
    space.setNonRealtime (true);
    space.setRateAndBufferSizeDetails (rate, blockSize);
    space.prepareToPlay (rate, blockSize);
    pump (200);

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < 40; ++b)
    {
        buffer.clear();
        play (space, buffer);
    }

    std::vector<float> left;
    for (int b = 0; b < (int) (0.8 * rate / blockSize); ++b)
    {
        buffer.clear();
        if (b == 0)
        {
            buffer.setSample (0, 0, 1.0f);
            buffer.setSample (1, 0, 1.0f);
        }
        play (space, buffer);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    space.releaseResources();
    return left;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cout << "usage: kelo_space_beside_pro <Kelo Space.vst3> <Kelo Pro.vst3>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::VST3PluginFormat format;

    const auto atStart = residentMegabytes();
    auto space = load (format, argv[1], "Kelo Space");
    if (space == nullptr)
        return 1;
    const auto alone = reverbOf (*space);
    space.reset();
    const auto withSpace = residentMegabytes();

    auto pro = load (format, argv[2], "Kelo Pro");
    if (pro == nullptr)
        return 1;
    pro->setRateAndBufferSizeDetails (rate, blockSize);
    pro->prepareToPlay (rate, blockSize);
    pump (100);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < 100; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.1f, blockSize);
        play (*pro, buffer);
    }
    const auto withPro = residentMegabytes();

    auto second = load (format, argv[1], "Kelo Space");
    if (second == nullptr)
        return 1;
    const auto beside = reverbOf (*second);
    const auto withBoth = residentMegabytes();

    double energy = 0.0, largestDifference = 0.0;
    for (size_t i = 0; i < alone.size() && i < beside.size(); ++i)
    {
        energy += (double) alone[i] * alone[i];
        largestDifference = std::max (largestDifference, (double) std::abs (alone[i] - beside[i]));
    }
    std::cout << "reverb energy " << energy << ", largest difference beside Kelo Pro " << largestDifference << "\n";
    check (alone.size() == beside.size(), "renderings of different lengths");
    check (energy > 1.0e-3, "Kelo Space's reverb is silent");
    check (largestDifference < 1.0e-5, "Kelo Space sounds different beside Kelo Pro");

    std::printf ("resident memory added: Kelo Space (played, then closed) %.1f MB, Kelo Pro %.1f MB, Kelo Space beside it %.1f MB\n",
                 withSpace - atStart, withPro - withSpace, withBoth - withPro);

    second.reset();
    pro->releaseResources();
    pro.reset();
    pump (50);
    std::cout << (failures == 0 ? "PASS" : "FAIL") << std::endl;
    return failures == 0 ? 0 : 1;
}
