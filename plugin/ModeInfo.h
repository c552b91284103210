#pragma once

#include <juce_core/juce_core.h>

/** One selectable mode of a module: what the mode selector shows, the
    background preset it loads, where its icon sits, and the value that states
    without a plugin version stored for it (-1 when such states cannot hold it). */
struct ModeInfo
{
    juce::String displayName;
    juce::String presetName;
    int iconIndex = 0;
    int legacyIndex = -1;
};
