#include "dsp/Chorus.h"
#include "dsp/DelayLine.h"
#include "dsp/PitchShifter.h"

#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace signalmeasure;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;

juce::AudioBuffer<float> noise (int length, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    return b;
}

/** Each with its delays as long as they go, so that what follows a reset reads
    the whole line. */
struct Case
{
    const char* name;
    std::function<std::unique_ptr<zufx::Processor>()> make;
};

const Case cases[] = {
    {"pitch shifter", []
     {
         auto p = std::make_unique<zufx::PitchShifter>();
         set (*p, zufx::PitchShifter::Ids::delay, 100.0f);
         set (*p, zufx::PitchShifter::Ids::grainSize, 1.0f);
         set (*p, zufx::PitchShifter::Ids::shiftCoarse, -12.0f);
         return std::unique_ptr<zufx::Processor> (std::move (p));
     }},
    {"chorus", []
     {
         auto p = std::make_unique<zufx::Chorus>();
         set (*p, zufx::Chorus::Ids::delay, 100.0f);
         set (*p, zufx::Chorus::Ids::depth, 20.0f);
         return std::unique_ptr<zufx::Processor> (std::move (p));
     }},
    {"look-ahead delay", []
     {
         auto p = std::make_unique<zufx::DelayLine> (10.0f, zufx::DelayLine::milliseconds);
         set (*p, zufx::DelayLine::delayTimeId, 10.0f);
         return std::unique_ptr<zufx::Processor> (std::move (p));
     }},
};

std::unique_ptr<zufx::Processor> prepared (const Case& c)
{
    auto p = c.make();
    p->setPlayConfigDetails (2, 2, rate, block);
    p->prepareToPlay (rate, block);
    p->reset();
    return p;
}
} // namespace

// A node's reset prepared a piece a block while its graph leaves it unprocessed
// (and perhaps played again meanwhile, as during a fade) leaves it as a plain
// reset does: what follows is what a fresh node gives.
TEST (ResetAhead, APreparedResetLeavesTheNodeAsAFreshOne)
{
    const auto before = noise ((int) rate, 1);
    const auto after = noise ((int) (0.4 * rate), 2);

    const std::vector<std::pair<const char*, std::function<void (zufx::Processor&)>>> ways = {
        {"plain", [] (zufx::Processor&) {}},
        {"one step", [] (zufx::Processor& p)
         { p.prepareReset(); }},
        {"every step", [] (zufx::Processor& p)
         {
             int steps = 0;
             while (!p.prepareReset() && ++steps < 100000)
             {
             }
         }},
        {"a step, a block played, a step", [] (zufx::Processor& p)
         {
             p.prepareReset();
             auto b = noise (block, 3);
             process (p, b, block);
             p.prepareReset();
         }},
    };

    for (const auto& c : cases)
    {
        auto fresh = prepared (c);
        auto expected = after;
        process (*fresh, expected, block);

        for (const auto& [wayName, way] : ways)
        {
            auto p = prepared (c);
            auto played = before;
            process (*p, played, block);
            way (*p);
            p->reset();
            auto output = after;
            process (*p, output, block);

            int differing = 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    differing += output.getSample (ch, i) != expected.getSample (ch, i) ? 1 : 0;
            EXPECT_EQ (differing, 0) << c.name << ", " << wayName;
        }
    }
}
