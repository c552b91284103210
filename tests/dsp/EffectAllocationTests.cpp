#include "dsp/Crossover.h"
#include "dsp/Delay.h"
#include "dsp/DelayLine.h"
#include "dsp/IIRFilter.h"

#include "ScopedAllocationCounter.h"
#include "SignalMeasure.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace signalmeasure;

// The audio paths of the filters, crossover and delays, fades and all, must
// not allocate: blocks while cross-fades run, and the tap changes the tempo
// delay makes on the audio thread itself.
namespace effectallocation
{
namespace
{
constexpr double fs = 48000.0;
constexpr int block = 64;

size_t allocationsWhileProcessing (zufx::Processor& processor, int numChannels, const std::function<void (int)>& betweenBlocks)
{
    juce::AudioBuffer<float> buffer (numChannels, block);
    juce::MidiBuffer midi;
    kelotest::ScopedAllocationCounter counter;
    for (int b = 0; b < 200; ++b)
    {
        kelotest::fillSine (buffer, fs, 440.0, 0.5f, b * block);
        betweenBlocks (b);
        processor.processBlock (buffer, midi);
    }
    return counter.getCount();
}
} // namespace

TEST (EffectAllocations, FilterFadesAllocateNothing)
{
    zufx::IIRFilter filter (zufx::IIRFilter::lowPassButterworth, 0);
    filter.prepareToPlay (fs, block);
    auto& cutoff = parameter (filter, "cutoff");
    // The change broadcast is JUCE's own message post; one is pending from here
    // on (nothing pumps the queue), so the count below is the filter's alone.
    set (filter, "cutoff", 150.0f);
    // Many designs fading at once: the state pool fills and a change waits.
    const auto count = allocationsWhileProcessing (filter, 2, [&] (int b)
                                                   {
                                                       const auto value = cutoff.convertTo0to1 (200.0f + 50.0f * (float) b);
                                                       cutoff.setValue (value); // the design is made by the listener below
                                                       filter.parameterValueChanged (cutoff.getParameterIndex(), value); });
    EXPECT_EQ (count, 0u);
}

TEST (EffectAllocations, CrossoverAndDelayLineAllocateNothing)
{
    zufx::Crossover crossover;
    crossover.prepareToPlay (fs, block);
    set (crossover, "paramSoloBand", 2.0f);
    EXPECT_EQ (allocationsWhileProcessing (crossover, 6, [] (int) {}), 0u);

    zufx::DelayLine line (100.0f, zufx::DelayLine::milliseconds);
    line.prepareToPlay (fs, block);
    auto& time = parameter (line, "delayTime");
    EXPECT_EQ (allocationsWhileProcessing (line, 2, [&] (int b)
                                           {
                                               const auto value = time.convertTo0to1 ((float) (b % 50));
                                               time.setValue (value);
                                               line.parameterValueChanged (time.getParameterIndex(), value); }),
               0u);
}

TEST (EffectAllocations, TempoDelayTimeChangesAllocateNothing)
{
    zufx::Delay delay;
    set (delay, "delayTimeMode", 2.0f);
    delay.prepareToPlay (fs, block);
    auto& ms = parameter (delay, "delayTimeMS");
    // The delay reads its time parameters at each block and pushes a new tap itself.
    EXPECT_EQ (allocationsWhileProcessing (delay, 2, [&] (int b)
                                           { ms.setValue (ms.convertTo0to1 (100.0f + (float) b)); }),
               0u);
}
} // namespace effectallocation
