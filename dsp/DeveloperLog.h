#pragma once

#include <juce_core/juce_core.h>

namespace zufx
{
/** Lines for whoever develops the plug-ins, never for the host: a plug-in's
    standard output is the host's (a pipeline may write its audio there). They go
    to standard error, and only when the environment variable KELO_LOG is set to
    anything but "" or "0" when the first line is asked for (read once per
    process). Never from the audio thread: a write may block. */
class DeveloperLog
{
public:
    static bool isOn() noexcept;

    /** Writes text and a line end in one piece, when the log is on. */
    static void line (const juce::String& text);
};
} // namespace zufx
