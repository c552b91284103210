// Kelo Tone's head filters pushing each other: the pushed knob and its filter hold the
// value from the block the push arrives in, so a state saved then plays as the instance
// did; the message thread's later announcement to the host, whenever it lands, changes
// nothing in the sound and never writes over a host's move.

#include "products/tone/KeloToneAudioProcessor.h"

#include "dsp/IIRFilter.h"
#include "dsp/MessageThreadFlags.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>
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

void hostMove (juce::AudioProcessorParameter& parameter, float value)
{
    // The value, then the listeners, as a wrapper delivers automation.
    parameter.setValue (value);
    parameter.sendValueChangedMessageToListeners (value);
}

std::unique_ptr<KeloToneAudioProcessor> startTone (const juce::MemoryBlock* state = nullptr)
{
    auto tone = std::make_unique<KeloToneAudioProcessor>();
    tone->init();
    if (state != nullptr)
        tone->setStateInformation (state->getData(), (int) state->getSize());
    tone->setNonRealtime (true);
    tone->setPlayConfigDetails (2, 2, rate, blockSize);
    tone->prepareToPlay (rate, blockSize);
    return tone;
}

/** Plays two tones offline, one between the filters and one below both, with the
    host's moves made before their blocks and the message thread's raised work run
    before block workAt. */
std::vector<float> play (KeloToneAudioProcessor& tone, const std::vector<Move>& moves, int workAt)
{
    std::vector<float> out;
    out.reserve ((size_t) (numBlocks * blockSize * 2));
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < numBlocks; ++b)
    {
        for (const auto& move : moves)
            if (move.block == b)
                hostMove (byId (tone, move.id), move.normalised);
        if (b == workAt)
            zufx::MessageThreadFlags::runRaisedWork();

        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = (double) (b * blockSize + i) / rate;
            const auto x = (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * 750.0 * t) + 0.25 * std::sin (juce::MathConstants<double>::twoPi * 180.0 * t));
            block.setSample (0, i, x);
            block.setSample (1, i, -x);
        }
        tone.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.insert (out.end(), block.getReadPointer (ch), block.getReadPointer (ch) + blockSize);
    }
    return out;
}

std::vector<float> render (const std::vector<Move>& moves, int workAt, float* lpfAfter = nullptr)
{
    auto tone = startTone();
    auto out = play (*tone, moves, workAt);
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
    // The message thread's announcement in the block of a move before it plays, a block, a few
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

    // The host moves the high-pass again while the message thread announces that older
    // push (on another thread, it may land anywhere inside the announcement): the newer
    // push plays, the high-pass stays where the host put it.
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

    // The newer push is announced next.
    zufx::MessageThreadFlags::runRaisedWork();
    EXPECT_NEAR (lpf.getValue(), 0.650172f, 2.0e-6f);
    EXPECT_FLOAT_EQ (hpf.getValue(), 0.6f);
    EXPECT_NEAR (cutoffHz (lowPass), 20.0 * std::pow (1000.0, 0.650172), 0.5);
}

TEST (ToneFilterPush, AStateTakenStraightAfterAPushPlaysAsTheInstanceDid)
{
    using namespace tonepush;
    struct Case
    {
        const char* what;
        std::vector<Move> moves;
    };
    std::vector<std::string> ids; // the every-knob case's, kept for its moves
    std::vector<Case> cases{
        {"the high-pass pushes the low-pass up", {{0, "tone_lpf", 0.5f}, {0, "tone_hpf", 0.5f}}},
        {"the low-pass pushes the high-pass down", {{0, "tone_hpf", 0.5f}, {0, "tone_lpf", 0.5f}}},
        {"every knob at 65 %", {}},
    };
    {
        auto tone = startTone();
        for (auto* parameter : tone->getParameters())
            if (parameter != tone->getBypassParameter())
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                    ids.push_back (withId->paramID.toStdString());
        for (const auto& id : ids)
            cases.back().moves.push_back ({0, id.c_str(), 0.65f});
        tone.reset();
        pumpMessages (5);
    }

    for (const auto& c : cases)
    {
        // Moved as the host plays; saved at once, with nothing run on the message thread.
        auto first = startTone();
        const auto heard = play (*first, c.moves, never);
        juce::MemoryBlock saved;
        first->getStateInformation (saved);

        auto second = startTone (&saved);
        EXPECT_EQ (largestDifference (play (*second, {}, never), heard), 0.0f) << c.what;
        for (const auto* id : {"tone_hpf", "tone_lpf"})
            EXPECT_EQ (byId (*second, id).getValue(), byId (*first, id).getValue()) << c.what << ", " << id;

        first.reset();
        second.reset();
        pumpMessages (5);
    }
}

namespace tonepush
{
/** The value of the low-pass knob the host last heard of, from any thread. */
struct LowPassEar : juce::AudioProcessorListener
{
    explicit LowPassEar (int index)
        : lpfIndex (index)
    {
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (index == lpfIndex)
            heard.store (value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    const int lpfIndex;
    std::atomic<float> heard{-1.0f};
};

int raceRounds()
{
    // More by hand: KELO_PUSH_RACE_ROUNDS=100000.
    const auto given = juce::SystemStats::getEnvironmentVariable ("KELO_PUSH_RACE_ROUNDS", {}).getIntValue();
    return given > 0 ? given : 3000;
}

void spinFor (unsigned int turns)
{
    for (volatile unsigned int i = 0; i < turns; ++i)
    {
    }
}
} // namespace tonepush

// The host moves the pushed low-pass knob on a second thread while the message thread
// announces the push, or a second thread's move of the high-pass pushes the low-pass
// while the host moves it here. Each round starts the two sides together, each after a
// random number of idle turns; once both are done, the knob, the value the host last
// heard, the saved state and the filter agree, and in the first case it is the host's.
TEST (ToneFilterPush, RaceOfAHostMoveAndAPushAlwaysEndsInAgreement)
{
    using namespace tonepush;
    auto tone = startTone();
    auto& lpf = byId (*tone, "tone_lpf");
    auto& hpf = byId (*tone, "tone_hpf");
    LowPassEar ear (lpf.getParameterIndex());
    tone->addListener (&ear);
    const auto* lowPass = tone->getToneFilters().nodes().tonePreLPF;
    auto filterKnob = [lowPass]
    {
        // The low-pass cut-off runs from 20 Hz to 20 kHz over its knob.
        auto* cutoff = lowPass->getCutoffParameter();
        const auto hz = cutoff->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (cutoff)->getValue());
        return (float) (std::log10 (hz / 20.0) / 3.0);
    };
    auto stateKnob = [&tone]
    {
        const auto xml = tone->getStateAsXml (false);
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "tone_lpf")
                return (float) param->getDoubleAttribute ("value");
        return -1.0f;
    };

    struct Case
    {
        const char* what;
        std::function<void()> setUp, here, there;
        bool hostsValueStands;
    };
    const Case cases[] = {
        {"the host's move against the announcement",
         [&]
         {
             hostMove (hpf, 0.0f);
             hostMove (lpf, 0.5f);
             hostMove (hpf, 0.48f); // pushes the low-pass to 0.530172
         },
         []
         { zufx::MessageThreadFlags::runRaisedWork(); },
         [&]
         { hostMove (lpf, 0.9f); },
         true},
        {"the host's move against a push on another thread",
         [&]
         {
             hostMove (hpf, 0.0f);
             hostMove (lpf, 0.5f);
         },
         [&]
         { hostMove (lpf, 0.9f); },
         [&]
         { hostMove (hpf, 0.48f); },
         false},
    };

    const auto rounds = raceRounds();
    for (const auto& c : cases)
    {
        std::atomic<int> go{0}, done{0};
        std::thread there ([&]
                           {
                               std::minstd_rand random (7);
                               for (int round = 1; round <= rounds; ++round)
                               {
                                   while (go.load() < round)
                                       std::this_thread::yield();
                                   spinFor (random() % 4000);
                                   c.there();
                                   done.store (round);
                               } });

        std::minstd_rand random (11);
        int disagreements = 0, overwritten = 0;
        juce::String first;
        for (int round = 1; round <= rounds; ++round)
        {
            c.setUp();
            go.store (round);
            spinFor (random() % 4000);
            c.here();
            while (done.load() < round)
                std::this_thread::yield();
            zufx::MessageThreadFlags::runRaisedWork();

            const auto knob = lpf.getValue();
            const auto heard = ear.heard.load();
            const auto stored = stateKnob();
            const auto played = filterKnob();
            if (heard != knob || std::abs (stored - knob) > 1.0e-6f || std::abs (played - knob) > 1.0e-4f)
                if (++disagreements == 1)
                    first << "round " << round << ": knob " << knob << ", heard " << heard << ", state " << stored << ", filter " << played;
            if (c.hostsValueStands && knob != 0.9f)
                ++overwritten;
        }
        there.join();
        EXPECT_EQ (disagreements, 0) << c.what << ", of " << rounds << " rounds; first " << first;
        EXPECT_EQ (overwritten, 0) << c.what << ", of " << rounds << " rounds";
    }
    tone->removeListener (&ear);
}
} // namespace kelotest
