#pragma once

/** Inside a hosted Linux bundle, JUCE serves the plug-in's messages on a thread
    of its own until the host offers its run loop, and that thread looks for
    messages every millisecond: a thousand wake-ups a second per bundle, most of
    them with nothing to do. Called on the message thread, this keeps JUCE's
    thread but lets it sleep until a message, a timer or a window event arrives.
    The thread goes back to JUCE's loop when JUCE stops it (the host's run loop
    takes over, or the bundle unloads). While it sleeps so, the system knows the
    thread as "Kelo messages". Anywhere else it does nothing, and it is
    cheap enough to call from a timer, which takes the thread again after JUCE
    restarts it. */
namespace kelo
{
void letMessageThreadSleep();
}
