/*
 * Overwrites the first two channels in place with the chosen input or the sample-by-sample product
 * of both. The choice is read once per block, so both channels follow the same one.
 */
#include "dsp/Multiplier.h"

#include "dsp/VectorOps.h"

namespace zufx
{
Multiplier::Multiplier()
    : Processor (2, 1)
{
    outputTypeParameter = new juce::AudioParameterChoice (juce::ParameterID (outputTypeId, 1),
                                                          "Output Type",
                                                          juce::StringArray{"A", "B", "A * B"},
                                                          outputAB);
    addParameter (outputTypeParameter);
}

void Multiplier::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock sl (mutex);
    buffer.setNotClear();

    const auto type = outputTypeParameter->getIndex();
    // Input A already lies in the channels that carry the result, so nothing needs copying.
    if (type == outputA)
        return;

    const auto n = (size_t) buffer.getNumSamples();
    for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
    {
        auto* a = buffer.getWritePointer (ch);

        // Without a second input, B is silence.
        if (ch + 2 >= buffer.getNumChannels())
        {
            // Reached for B and for the product, which are both zero here. With three channels,
            // channel 0 pairs with channel 2 but channel 1 has no partner and is cleared.
            vec::clear (a, n);
            continue;
        }

        const auto* b = buffer.getReadPointer (ch + 2);
        if (type == outputB)
            std::copy (b, b + n, a);
        else
            vec::multiply (a, b, a, n);
    }
}
} // namespace zufx
