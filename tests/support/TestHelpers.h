#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <ostream>

namespace kelotest
{
/** Runs the message loop on the test thread for about the given time, so that
    posted calls, timers and asynchronous graph rebuilds get their turn. */
void pumpMessages (int milliseconds = 20);

/** A bound for waiting on something that must happen: far beyond any delay a loaded
    machine causes, so that only a fault exhausts it. */
constexpr int generousWaitMs = 60000;

/** Pumps the message loop until the condition holds or the time runs out;
    returns the condition's last answer. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = generousWaitMs);

/** Waits on this thread, without running the message loop, until the condition holds or
    the time runs out; returns the condition's last answer. For a thread that must let
    another have its turn before it goes on. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds = generousWaitMs);

/** A folder below the build tree that is emptied for each caller. */
juce::File freshTempFolder (const juce::String& name);

/** Points XDG_CONFIG_HOME and XDG_DATA_DIRS at fresh folders below the build tree, so that
    settings and preset folders never touch the real home; main() calls it first. */
void useTemporaryApplicationFolders();

/** The folders that stand for the user's and the machine's Application Support folders. */
juce::File userApplicationSupport();
juce::File machineApplicationSupport();

/** Fills every channel with a sine of the given frequency and amplitude. */
void fillSine (juce::AudioBuffer<float>& buffer, double sampleRate, double frequency,
               float amplitude = 1.0f, int startSample = 0);

/** The largest absolute difference between neighbouring samples of one channel. */
float largestStep (const juce::AudioBuffer<float>& buffer, int channel);

/** The largest absolute sample over all channels. */
float peak (const juce::AudioBuffer<float>& buffer);
} // namespace kelotest

// Found by gtest through the argument's namespace: failures name the files they compare,
// not "16-byte object <...>".
namespace juce
{
inline void PrintTo (const File& file, std::ostream* os)
{
    *os << file.getFullPathName();
}

inline void PrintTo (const Array<File>& files, std::ostream* os)
{
    *os << "{";
    for (int i = 0; i < files.size(); ++i)
        *os << (i > 0 ? ", " : "") << "\"" << files.getReference (i).getFullPathName() << "\"";
    *os << "}";
}
} // namespace juce
