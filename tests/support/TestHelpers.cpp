/*
 * Gives the tests control over time, folders and signals: waiting with or without the message
 * loop, temporary folders that go when the process ends, and a sine source with two measures of a
 * buffer. Each folder from freshTempFolder() is recorded in one shared list, and that list deletes
 * them when it is destroyed at exit. useTemporaryApplicationFolders() publishes two such folders
 * through environment variables and the two Application Support functions read them back, so it
 * has to run before they do.
 */
#include "support/TestHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace kelotest
{
namespace
{
// The folders handed out so far, removed when the test process ends: each process
// makes its own (the name carries its id), so nothing else can still need them.
class CreatedFolders
{
public:
    ~CreatedFolders()
    {
        for (const auto& path : paths)
        {
            std::error_code ignored;
            // The overload with an error_code reports a failed removal instead of throwing, which
            // inside a destructor would end the process.
            std::filesystem::remove_all (path, ignored);
        }
    }

    void add (const std::string& path)
    {
        const std::lock_guard<std::mutex> guard (lock);
        // A name asked for twice in one process yields the same path, which is listed once.
        if (std::find (paths.begin(), paths.end(), path) == paths.end())
            paths.push_back (path);
    }

private:
    std::mutex lock;
    std::vector<std::string> paths;
};

CreatedFolders& createdFolders()
{
    // Built on first use and destroyed at normal exit, which is when the folders go.
    static CreatedFolders folders;
    return folders;
}
} // namespace

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (!condition())
    {
        // Asked once more after the deadline, so a condition met during the last pump still
        // counts.
        if (juce::Time::getMillisecondCounter() > end)
            return condition();
        pumpMessages (5);
    }
    return true;
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();
        juce::Thread::sleep (1);
    }
    return true;
}

juce::File freshTempFolder (const juce::String& name)
{
    auto base = juce::SystemStats::getEnvironmentVariable ("KELO_TEST_TMP", {});
    auto root = base.isNotEmpty() ? juce::File (base)
                                  : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kelo-tests");
    auto folder = root.getChildFile (name + "-" + juce::String ((int) ::getpid()));
    // Leftovers go first: a second call with the same name returns the same path, emptied.
    folder.deleteRecursively();
    folder.createDirectory();
    createdFolders().add (folder.getFullPathName().toStdString());
    return folder;
}

juce::File userApplicationSupport()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
}

juce::File machineApplicationSupport()
{
    // The variable is a colon-separated list with the fresh folder in front, so "a:/usr/share"
    // gives "a".
    return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_DIRS", {}).upToFirstOccurrenceOf (":", false, false));
}

void useTemporaryApplicationFolders()
{
    ::setenv ("XDG_CONFIG_HOME", freshTempFolder ("xdg-config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_DIRS", (freshTempFolder ("xdg-data").getFullPathName() + ":/usr/share").toRawUTF8(), 1);
}

void fillSine (juce::AudioBuffer<float>& buffer, double sampleRate, double frequency, float amplitude, int startSample)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (startSample + i) / sampleRate));
}

float largestStep (const juce::AudioBuffer<float>& buffer, int channel)
{
    float result = 0.0f;
    const auto* data = buffer.getReadPointer (channel);
    // Starts at the second sample, so a buffer of one sample or none gives 0.
    for (int i = 1; i < buffer.getNumSamples(); ++i)
        result = std::max (result, std::abs (data[i] - data[i - 1]));
    return result;
}

float peak (const juce::AudioBuffer<float>& buffer)
{
    float result = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        result = std::max (result, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    return result;
}
} // namespace kelotest
