#pragma once

#include <juce_core/juce_core.h>

namespace kelotest
{
/** Temporary folders that stand for the user's and the machine's Application Support
    folders in this test program. XDG_CONFIG_HOME and XDG_DATA_DIRS point at them from
    before main(), so no test ever writes into the real home. */
juce::File userApplicationSupport();
juce::File machineApplicationSupport();
} // namespace kelotest
