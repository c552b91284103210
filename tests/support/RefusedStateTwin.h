#pragma once

#include "support/GuardedBytes.h"
#include "support/TestHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kelotest
{
/** A state that parses but that the processor refuses (56 bytes as a chunk), given by a
    host (both formats hand their chunk to loadStateChunk) and as a preset while the
    head filter knobs glide: the output must be, sample for sample, that of a twin that
    never got the call. makeProcessor returns an initialised instance. */
template <typename Processor>
void expectARefusedStateToLeaveTheSound (const std::function<std::unique_ptr<Processor>()>& makeProcessor)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const std::string text = "<Kelo><PARAM id=\"input_gain\" value=\"x\"/></Kelo>";
    const auto refused = juce::parseXML (text);
    const auto chunk = stateChunkOf (text);
    ASSERT_EQ (chunk.size(), 56u);

    auto play = [] (Processor& p, int numBlocks)
    {
        juce::AudioBuffer<float> out (2, numBlocks * blockSize), block (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            fillSine (block, rate, 1000.0, 0.25f, b * blockSize);
            p.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }
        return out;
    };
    auto knob = [] (Processor& p, const char* id, float value)
    { p.valueTreeState->getParameter (id)->setValueNotifyingHost (value); };

    for (const bool asPreset : {false, true})
    {
        SCOPED_TRACE (asPreset ? "a preset" : "a host's chunk");
        auto processor = makeProcessor(), twin = makeProcessor();
        for (auto* p : {processor.get(), twin.get()})
        {
            p->setNonRealtime (true);
            p->setPlayConfigDetails (2, 2, rate, blockSize);
            p->prepareToPlay (rate, blockSize);
            knob (*p, "tone_hpf", 0.4f);
            knob (*p, "tone_lpf", 0.8f);
            play (*p, 4);
            knob (*p, "tone_hpf", 0.3f); // still gliding when the state comes
            play (*p, 1);
        }

        EXPECT_FALSE (asPreset ? processor->setStateFromXml (*refused, true)
                               : processor->loadStateChunk (chunk.data(), (int) chunk.size()));
        pumpMessages (5);

        const auto played = play (*processor, 16);
        const auto expected = play (*twin, 16);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < played.getNumSamples(); ++i)
                ASSERT_EQ (played.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    }
}
} // namespace kelotest
