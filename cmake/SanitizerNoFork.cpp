// Linked into the sanitizer trees only (cmake/KeloJuce.cmake). JUCE asks the desktop for its
// theme and scale by forking /usr/bin/gsettings (or dconf) through juce::ChildProcess when no
// settings daemon answers, as on a test machine: the plug-ins do it as they are built, while
// their worker threads run. Under ThreadSanitizer a child forked while another thread holds
// the runtime's stack-depot lock spins on it forever before its exec, an orphan outliving the
// test. Here those queries fail at once, as on a desktop without the tools, and JUCE takes
// its defaults (light theme, the scale from the screen's dpi); every other command runs.
#include <juce_core/juce_core.h>

bool realStart (juce::ChildProcess* process, const juce::String& command, int streamFlags) asm("__real__ZN4juce12ChildProcess5startERKNS_6StringEi");
bool startUnlessDesktopQuery (juce::ChildProcess* process, const juce::String& command, int streamFlags) asm("__wrap__ZN4juce12ChildProcess5startERKNS_6StringEi");

bool startUnlessDesktopQuery (juce::ChildProcess* process, const juce::String& command, int streamFlags)
{
    if (command.startsWith ("/usr/bin/gsettings ") || command.startsWith ("/usr/bin/dconf "))
        return false;
    return realStart (process, command, streamFlags);
}
