#pragma once

#include "dsp/Processor.h"

namespace zufx
{
/** Inverts the polarity of every channel. Graphs also add and remove one to
    make their inner graph rebuild. */
class PhaseInverter : public Processor
{
public:
    PhaseInverter();

    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using Processor::processBlock;
    void reset() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaseInverter)
};
} // namespace zufx
