// Kelo Tone's head filters pushing each other: the pushed filter plays from the block the
// push arrives in, and the message thread's later write of the pushed knob, whenever it
// lands, changes nothing in the sound.

#include "products/tone/KeloToneAudioProcessor.h"

#include "dsp/IIRFilter.h"
#include "dsp/MessageThreadFlags.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace kelotest
{
namespace tonepush
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int numBlocks = 188; // about a second
constexpr int never = -1;

struct Move
{
    int block;
    const char* id;
    float normalised;
};

juce::AudioProcessorParameter& byId (KeloToneAudioProcessor& tone, const juce::String& id)
{
    for (auto* parameter : tone.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withId != nullptr && withId->getParameterID() == id)
            return *parameter;
    throw std::runtime_error (("no parameter " + id).toStdString());
}

/** An offline render of two tones, one between the filters and one below both, with the
    host's moves made before their blocks (the value, then the listeners, as a wrapper
    delivers automation) and the message thread's raised work run before block workAt. */
std::vector<float> render (const std::vector<Move>& moves, int workAt, float* lpfAfter = nullptr)
{
    auto tone = std::make_unique<KeloToneAudioProcessor>();
    tone->init();
    tone->setNonRealtime (true);
    tone->setPlayConfigDetails (2, 2, rate, blockSize);
    tone->prepareToPlay (rate, blockSize);

    std::vector<float> out;
    out.reserve ((size_t) (numBlocks * blockSize * 2));
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < numBlocks; ++b)
    {
        for (const auto& move : moves)
            if (move.block == b)
            {
                auto& parameter = byId (*tone, move.id);
                parameter.setValue (move.normalised);
                parameter.sendValueChangedMessageToListeners (move.normalised);
            }
        if (b == workAt)
            zufx::MessageThreadFlags::runRaisedWork();

        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = (double) (b * blockSize + i) / rate;
            const auto x = (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * 750.0 * t) + 0.25 * std::sin (juce::MathConstants<double>::twoPi * 180.0 * t));
            block.setSample (0, i, x);
            block.setSample (1, i, -x);
        }
        tone->processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.insert (out.end(), block.getReadPointer (ch), block.getReadPointer (ch) + blockSize);
    }
    // What the host and the editor read once the message thread has caught up.
    zufx::MessageThreadFlags::runRaisedWork();
    if (lpfAfter != nullptr)
        *lpfAfter = byId (*tone, "tone_lpf").getValue();
    tone.reset();
    pumpMessages (5);
    return out;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = a.size() == b.size() ? 0.0f : INFINITY;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}
} // namespace tonepush

TEST (ToneFilterPush, TheSoundNeverWaitsForTheMessageThreadsWriteOfThePushedKnob)
{
    using namespace tonepush;
    struct Case
    {
        const char* what;
        std::vector<Move> moves;
        float pushedLpf; // the low-pass knob once the message thread has caught up
    };
    const Case cases[] = {
        // Both at 50 before the first block: the high-pass, set last, pushes the low-pass up.
        {"both at 50 from the start", {{0, "tone_lpf", 0.5f}, {0, "tone_hpf", 0.5f}}, 0.550172f},
        // The low-pass brought down onto the high-pass while playing pushes the high-pass down.
        {"the low-pass onto the high-pass", {{0, "tone_hpf", 0.5f}, {40, "tone_lpf", 0.5f}}, 0.5f},
        // The high-pass up past the low-pass while playing, twice, before any write.
        {"the high-pass across twice", {{0, "tone_lpf", 0.5f}, {30, "tone_hpf", 0.48f}, {31, "tone_hpf", 0.6f}}, 0.650172f},
    };
    // The message thread's write in the block of a move before it plays, a block, a few
    // and many blocks later, or never: ten renders in a row.
    for (const auto& c : cases)
    {
        const auto first = c.moves[1].block, last = c.moves.back().block;
        const auto reference = render (c.moves, never);
        for (const auto workAt : {never, first, first + 1, last, last + 1, last + 7, last + 30, last + 100, never})
        {
            float lpf = 0.0f;
            const auto again = render (c.moves, workAt, &lpf);
            EXPECT_EQ (largestDifference (again, reference), 0.0f) << c.what << ", written before block " << workAt;
            EXPECT_NEAR (lpf, c.pushedLpf, 2.0e-6f) << c.what << ", written before block " << workAt;
        }
    }
}

TEST (ToneFilterPush, AMoveDuringTheWriteOfAnOlderPushWins)
{
    using namespace tonepush;
    auto tone = std::make_unique<KeloToneAudioProcessor>();
    tone->init();
    auto hostMove = [] (juce::AudioProcessorParameter& parameter, float value)
    {
        parameter.setValue (value);
        parameter.sendValueChangedMessageToListeners (value);
    };
    auto& lpf = byId (*tone, "tone_lpf");
    auto& hpf = byId (*tone, "tone_hpf");
    auto cutoffHz = [] (const zufx::IIRFilter* filter)
    {
        auto* cutoff = filter->getCutoffParameter();
        return cutoff->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (cutoff)->getValue());
    };
    const auto* lowPass = tone->getToneFilters().nodes().tonePreLPF;

    hostMove (lpf, 0.5f);
    hostMove (hpf, 0.48f); // pushes the low-pass to 0.530172

    // The host moves the high-pass again while the message thread writes that older
    // push (on another thread, it may land anywhere inside the write): the newer push
    // plays, the high-pass stays where the host put it.
    struct MoveDuringWrite : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            if (std::exchange (armed, false))
                move();
        }
        void parameterGestureChanged (int, bool) override {}
        bool armed = true;
        std::function<void()> move;
    } during;
    during.move = [&]
    { hostMove (hpf, 0.6f); };
    lpf.addListener (&during);
    zufx::MessageThreadFlags::runRaisedWork();
    lpf.removeListener (&during);
    EXPECT_FALSE (during.armed);

    EXPECT_NEAR (cutoffHz (lowPass), 20.0 * std::pow (1000.0, 0.650172), 0.5);
    EXPECT_FLOAT_EQ (hpf.getValue(), 0.6f);

    // The newer push reaches the knob next.
    zufx::MessageThreadFlags::runRaisedWork();
    EXPECT_NEAR (lpf.getValue(), 0.650172f, 2.0e-6f);
    EXPECT_FLOAT_EQ (hpf.getValue(), 0.6f);
    EXPECT_NEAR (cutoffHz (lowPass), 20.0 * std::pow (1000.0, 0.650172), 0.5);
}
} // namespace kelotest
