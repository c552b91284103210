/*
 * Checks a bounded ring of text lines that many threads post to and that is written to stdout
 * elsewhere. Each test captures stdout before it gets the lines object, counts what post accepts
 * or refuses, flushes, lets the object go and only then reads the capture. The written lines must
 * match those counts.
 */
#include "dsp/OutputLines.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <map>
#include <thread>
#include <vector>

namespace
{
// Several threads posting at once: every line is written once, each thread's in its
// own order, and nothing a full ring refuses is written at all.
TEST (OutputLines, LinesFromSeveralThreadsAreWrittenOnceInTheirOrderAndAFullRingRefuses)
{
    // The trailing space parts the name from the number, as in "a 17", which the parsing below
    // relies on.
    static const char* const names[] = {"a ", "b ", "c ", "d "};
    constexpr int perThread = 500;
    std::map<juce::String, int> accepted;

    testing::internal::CaptureStdout();
    {
        auto lines = zufx::OutputLines::get();
        std::vector<std::thread> threads;
        // Sized before the threads start, and each thread adds only to its own element, so no lock
        // is needed; the sums are read after the joins.
        std::vector<int> counts (std::size (names));
        for (size_t t = 0; t < std::size (names); ++t)
            threads.emplace_back ([&, t]
                                  {
                for (int i = 0; i < perThread; ++i)
                    counts[t] += lines->post (names[t], i) ? 1 : 0; });
        for (auto& thread : threads)
            thread.join();
        lines->flush();
        for (size_t t = 0; t < std::size (names); ++t)
            accepted[juce::String (names[t]).trim()] = counts[t];
    }
    const auto written = juce::StringArray::fromLines (juce::String (testing::internal::GetCapturedStdout()).trim());

    std::map<juce::String, int> seen, last;
    for (const auto& line : written)
    {
        const auto name = line.upToFirstOccurrenceOf (" ", false, false);
        const int value = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
        ASSERT_TRUE (accepted.count (name)) << line;
        // Numbers may skip where a line was refused, so each need only exceed the one before it
        // from the same thread.
        if (seen[name]++ > 0)
        {
            EXPECT_GT (value, last[name]) << line;
        }
        last[name] = value;
    }
    int total = 0;
    for (const auto& [name, count] : accepted)
    {
        EXPECT_EQ (seen[name], count) << name;
        total += count;
    }
    // An empty ring takes at least its capacity before it can refuse. The 4 * 500 lines offered
    // must not be fewer than that capacity.
    EXPECT_GE (total, zufx::OutputLines::capacity);
}

TEST (OutputLines, AFullRingDropsTheLineWithoutWaiting)
{
    testing::internal::CaptureStdout();
    int refused = 0;
    {
        auto lines = zufx::OutputLines::get();
        // The writer looks every 50 ms: far more lines than the ring holds in a row.
        for (int i = 0; i < 10 * zufx::OutputLines::capacity; ++i)
            refused += lines->post ("line ", i) ? 0 : 1;
        lines->flush();
    }
    const auto written = juce::StringArray::fromLines (juce::String (testing::internal::GetCapturedStdout()).trim());
    EXPECT_GT (refused, 0);
    EXPECT_EQ (written.size(), 10 * zufx::OutputLines::capacity - refused);
    EXPECT_EQ (written[0], "line 0");
}
} // namespace
