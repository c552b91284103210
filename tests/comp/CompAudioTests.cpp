/*
 * Runs the Comp processor, or one compressor node taken from its graph, on synthetic signals and
 * judges the output samples. Whole-processor tests first set parameters, then prepare the
 * processor and feed silence so that start-up fades do not colour the measurement. The tests cover
 * the delay with the compressors on and off, the static gain curve, restored states with absurd
 * values, and heap allocations during automation.
 */
#include "CompFixture.h"

#include "convolution/ScopedAllocationCounter.h"
#include "dsp/Compressor.h"

#include <cmath>
#include <limits>
#include <thread>

namespace kelotest
{
namespace
{
using CompAudio = CompFixture;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

/** Prepares and lets the start fade from the dry signal and any bypass fade run out. */
void prepareAndSettle (juce::AudioProcessor& processor, double sampleRate = rate)
{
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> silence (2, blockSize);
    juce::MidiBuffer midi;
    // At 48 kHz this is 2400 samples, which takes 10 blocks of 256, or 2560 samples.
    for (int done = 0; done < (int) (0.05 * sampleRate); done += blockSize)
    {
        // The block is processed in place, so the last output would otherwise be fed back in as
        // input.
        silence.clear();
        processor.processBlock (silence, midi);
    }
}

/** Where the largest output sample lies after an impulse of this height. */
int peakPositionAfterImpulse (juce::AudioProcessor& processor, float height)
{
    // The impulse sits at sample 0 of the first block, and four blocks (1024 samples) are searched
    // for its peak, well beyond the 192 samples expected at most. The position counts from the
    // impulse, so it equals the delay. A silent output gives -1.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int where = -1;
    float largest = 0.0f;
    for (int start = 0; start < 4 * blockSize; start += blockSize)
    {
        buffer.clear();
        if (start == 0)
        {
            buffer.setSample (0, 0, height);
            buffer.setSample (1, 0, height);
        }
        processor.processBlock (buffer, midi);
        // The strict comparison keeps the first of several equal peaks. The left channel alone is
        // examined, as both receive the same input.
        for (int i = 0; i < blockSize; ++i)
            if (std::abs (buffer.getSample (0, i)) > largest)
            {
                largest = std::abs (buffer.getSample (0, i));
                where = start + i;
            }
    }
    return where;
}

// Expects a positive linear gain: 1 gives 0 dB and 0.5 about -6 dB.
float decibels (float gain)
{
    return 20.0f * std::log10 (gain);
}
} // namespace

TEST_F (CompAudio, SmoothDelaysTheSignalByItsLookaheadOnlyWhileTheCompressorsRun)
{
    selectMode ("SMOOTH");
    struct Case
    {
        float compKnob;
        int expectedDelay;
    };
    // 3.00 + 1.00 ms at 48 kHz; bypassed, the pair's dry path is not delayed.
    const Case cases[]{{0.0f, 0}, {0.01f, 192}, {0.3f, 192}, {0.005f, 0}};
    // 4.00 ms at 48 samples per millisecond is 192 samples. One processor goes through all cases
    // in order, so the last one also shows that the delay disappears again after the compressors
    // have run.
    for (const auto& c : cases)
    {
        setHost ("dyn_comp", c.compKnob);
        // The knob is set before preparing, so that the settling blocks already run with the new
        // value and its fade is over before the impulse.
        prepareAndSettle (*comp);
        EXPECT_EQ (peakPositionAfterImpulse (*comp, 0.05f), c.expectedDelay) << "Comp at " << c.compKnob;
    }
}

TEST_F (CompAudio, CompressorStaticGainFollowsItsCurve)
{
    // Compressor A of VCA + FET alone (hard knee, ratio 5), the knob half way:
    // a steady key at level L gives G - max(0, L - T) (1 - 1/R) dB, with the
    // threshold T and make-up G the knob has mapped.
    selectMode ("VCA + FET");
    setHost ("dyn_comp", 0.5f);
    auto* a = &nodeNamed<zufx::Compressor> (comp->mainGraph, "compressorA");
    // The curve's values are read back from the node, so the test checks the compressor's law and
    // not how the knob maps to it.
    const auto threshold = plain (a, "threshold");
    const auto ratio = plain (a, "ratio");
    const auto makeUp = plain (a, "gain");
    // The formula holds for a hard knee. The threshold must lie below -5 dB so that the -1 dB key
    // is clearly above it.
    ASSERT_FLOAT_EQ (plain (a, "knee"), 0.0f);
    ASSERT_LT (threshold, -5.0f);

    a->prepareToPlay (rate, blockSize);
    for (auto levelDb : {threshold - 12.0f, threshold + 3.0f, threshold + 12.0f, -1.0f})
    {
        // Clears the envelope left by the previous level, so each level starts from the same
        // state.
        a->reset();
        juce::AudioBuffer<float> buffer (4, blockSize);
        juce::MidiBuffer midi;
        // 48000 / 256 is 187.5, cut to 187 blocks.
        for (int b = 0; b < (int) (1.0 * rate / blockSize); ++b) // a second: past attack and release
        {
            // Channels 0 and 1 carry the signal and 2 and 3 the key. With the signal at a constant
            // 1.0 the output sample is the gain itself. Both are refilled for each block because
            // processing overwrites the buffer.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, blockSize);
            for (int ch = 2; ch < 4; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), juce::Decibels::decibelsToGain (levelDb), blockSize);
            a->processBlock (buffer, midi);
        }
        // With ratio 5, a key 12 dB over the threshold loses 12 * (1 - 1/5) = 9.6 dB from the
        // make-up gain; a key below the threshold loses nothing.
        const auto expected = makeUp - std::max (0.0f, levelDb - threshold) * (1.0f - 1.0f / ratio);
        EXPECT_NEAR (decibels (buffer.getSample (0, blockSize - 1)), expected, 0.05f) << "key at " << levelDb << " dB";
    }
}

TEST_F (CompAudio, ExtremeRestoredValuesStayFinite)
{
    const char* extremes[]{"1e30", "-1e30", "inf", "-inf", "nan", "NaN", "1e-40", "garbage"};
    // Collects the IDs from the processor itself, so a newly added parameter is covered without
    // changing this test.
    juce::StringArray ids;
    for (auto* p : comp->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            ids.add (withId->getParameterID());

    for (const auto* extreme : extremes)
    {
        SCOPED_TRACE (extreme);
        juce::XmlElement state ("Kelo");
        state.setAttribute ("pluginName", "Kelo Comp");
        state.setAttribute ("pluginVersion", "66816");
        for (const auto& id : ids)
        {
            auto* entry = state.createNewChildElement ("PARAM");
            entry->setAttribute ("id", id);
            // The value is stored as text, so words such as "nan" and "garbage" reach the
            // restoring code exactly as written.
            entry->setAttribute ("value", extreme);
        }
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (state, chunk);
        comp->setStateInformation (chunk.getData(), (int) chunk.getSize());

        // These are normalised values, so whatever was restored has to end between 0 and 1.
        for (auto* p : comp->getParameters())
        {
            EXPECT_TRUE (std::isfinite (p->getValue())) << p->getName (64);
            EXPECT_GE (p->getValue(), 0.0f);
            EXPECT_LE (p->getValue(), 1.0f);
        }

        prepareAndSettle (*comp);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        bool finite = true;
        for (int b = 0; b < 40; ++b)
        {
            // The sine's phase counts on across blocks, which avoids a jump at each block border.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (b * blockSize + i)));
            comp->processBlock (buffer, midi);
            // The bound of 1000 also catches output that is still finite but running away. One
            // flag gathers the result, so a bad block gives one failure and not thousands.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    finite = finite && std::isfinite (buffer.getSample (ch, i)) && std::abs (buffer.getSample (ch, i)) < 1.0e3f;
        }
        EXPECT_TRUE (finite);
        EXPECT_EQ (comp->getLatencySamples(), 0);
    }
}

TEST_F (CompAudio, AutomationOnTheAudioThreadDoesNotAllocate)
{
    setHost ("dyn_comp", 0.4f);
    prepareAndSettle (*comp);
    // The parameters are looked up before the thread starts, which keeps the lookups out of the
    // count.
    juce::Array<juce::RangedAudioParameter*> automated;
    for (const auto* id : {"dyn_gate", "dyn_comp", "dyn_comp_color", "mode", "input_gain", "output_gain"})
        automated.add (&host (id));

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    size_t allocations = 0;
    std::thread audioThread ([&]
                             {
        // The counter is created inside the thread's function, after the thread itself has been
        // set up, and is read before it goes out of scope.
        ScopedAllocationCounter counter;
        for (int step = 0; step < 28; ++step)
        {
            // 28 steps over six parameters give each four or five turns, with a block processed
            // after each change.
            auto* p = automated[step % automated.size()];
            // Moves by 0.37 and wraps below 1: 0.4 becomes 0.77, then 0.14.
            p->setValueNotifyingHost (std::fmod (p->getValue() + 0.37f, 1.0f));
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.2f, blockSize);
            comp->processBlock (buffer, midi);
        }
        allocations = counter.getCount(); });
    // The join must come before the check, since the other thread writes the plain count.
    audioThread.join();
    EXPECT_EQ (allocations, 0u);
}
} // namespace kelotest
