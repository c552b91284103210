#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/PendingDelayedCalls.h"
#include "support/TestHelpers.h"

// JUCE's message manager lives on the test thread, so code that posts to the
// message thread behaves as in a host; tests pump it with kelotest::pumpMessages.
// Settings and presets go to temporary folders, never into the real home.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    kelotest::useTemporaryApplicationFolders();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    const auto result = RUN_ALL_TESTS();

    // Let delayed calls that tests left pending (a processor's 100 ms ready
    // delay, say) run and free themselves before the message manager goes, so
    // that LeakSanitizer finds none stranded. Most processes have none to wait for.
    kelotest::pumpUntil ([]
                         { return kelotest::pendingDelayedCalls() == 0; });
    return result;
}
