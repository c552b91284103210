#pragma once

#include "dsp/MessageThreadFlags.h"
#include "support/TestHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <iterator>

namespace kelotest
{
/** Saves a product's state, loads it into a second instance and saves again, then
    loads that into a third: all three states are the same bytes and every parameter
    holds the same normalised value in all three. Each row sets every parameter but the
    host's bypass, as a host does, to one of a table of normalised values that fall
    between the steps of a skewed, logarithmic or decibel range (each parameter meets
    every value over the rows); the first row leaves the defaults alone. */
template <typename Processor>
void expectSaveLoadSaveIsAFixedPoint()
{
    // 0.2469775378704071 moved by a float step on every load of a gain.
    static constexpr float awkward[] = {0.2469775378704071f, 1.0e-7f, 0.0031622776f, 0.1f, 0.33333334f,
                                        0.5f, 0.70710677f, 0.9f, 0.99999994f, 0.0f, 1.0f};
    constexpr int rows = 1 + (int) std::size (awkward);

    Processor first, second, third;
    for (auto* processor : {&first, &second, &third})
        processor->init();

    const auto state = [] (Processor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    };
    // What the message thread owes (a knob another pushed away) written before a save,
    // at once rather than at its timer's tick.
    const auto settle = []
    {
        zufx::MessageThreadFlags::runRaisedWork();
        pumpMessages (5);
    };
    // The chunk's XML text, after its magic and length.
    const auto text = [] (const juce::MemoryBlock& block)
    {
        return block.getSize() > 8 ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 8)
                                   : juce::String();
    };

    for (int row = 0; row < rows; ++row)
    {
        const auto& parameters = first.getParameters();
        if (row > 0)
            for (int i = 0; i < parameters.size(); ++i)
                if (parameters[i] != first.getBypassParameter())
                    parameters[i]->setValueNotifyingHost (awkward[(size_t) (row - 1 + i) % std::size (awkward)]);
        settle();

        const auto saved = state (first);
        second.setStateInformation (saved.getData(), (int) saved.getSize());
        settle();
        const auto savedAgain = state (second);
        third.setStateInformation (savedAgain.getData(), (int) savedAgain.getSize());
        settle();

        EXPECT_TRUE (saved == savedAgain) << "row " << row << ":\n"
                                          << text (saved) << "\n"
                                          << text (savedAgain);
        EXPECT_TRUE (savedAgain == state (third)) << "row " << row;
        for (int i = 0; i < parameters.size(); ++i)
        {
            const auto a = parameters[i]->getValue();
            const auto b = second.getParameters()[i]->getValue();
            const auto c = third.getParameters()[i]->getValue();
            EXPECT_TRUE (a == b && b == c) << "row " << row << ", " << parameters[i]->getName (64) << ": "
                                           << juce::String (a, 10) << " -> " << juce::String (b, 10) << " -> " << juce::String (c, 10);
        }
    }
}
} // namespace kelotest
