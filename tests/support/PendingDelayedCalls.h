#pragma once

namespace kelotest
{
/** How many calls posted with juce::Timer::callAfterDelay (the way callDelayedSafe
    posts) have not yet run and been freed. The test executables link with
    --wrap for that function (tests/CMakeLists.txt), so every such call is counted. */
int pendingDelayedCalls() noexcept;
} // namespace kelotest
