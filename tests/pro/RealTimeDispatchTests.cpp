// Host parameter changes as a host makes them from its processing thread,
// while the message thread works too: no lock-order cycle, no allocation,
// and the same end state as a change made on the message thread.

#include "ModulePresetSupport.h"

#include "convolution/Convolution2.h"
#include "convolution/ScopedAllocationCounter.h"
#include "dsp/IIRFilter.h"
#include "support/PendingWork.h"

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <thread>

namespace kelotest
{
namespace
{
class RealTimeDispatch : public ProFixture
{
protected:
    void SetUp() override
    {
        ProFixture::SetUp();
        prepare (*pro);
    }

    void TearDown() override
    {
        pro->releaseResources();
        ProFixture::TearDown();
    }

    static void prepare (KeloProAudioProcessor& processor)
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    /** One block of a sine, the same for every processor and call. */
    static void playBlock (KeloProAudioProcessor& processor)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        fillSine (buffer, sampleRate, 330.0, 0.3f);
        processor.processBlock (buffer, midi);
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;
};

/** A node that calls back when the latency walk visits it, so that a test can
    hold a change there. */
class WalkProbe : public zufx::Processor
{
public:
    WalkProbe()
        : zufx::Processor (1, 1)
    {
    }
    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using zufx::Processor::processBlock;
    void reset() override {}
    void setPositionInfo (const juce::AudioPlayHead::PositionInfo&) override {}

    juce::Array<zufx::Processor*> getChildren() override
    {
        if (onWalk != nullptr)
            onWalk();
        return {};
    }

    std::function<void()> onWalk;
};
} // namespace

// The host's processing thread automates the low-pass knob while the message
// thread moves the high-pass knob: each move can push the other knob. A listener
// that wrote the other knob from inside its notification locked the two knobs'
// listener locks in opposite orders on the two threads.
TEST_F (RealTimeDispatch, CoupledCutoffsSetFromTwoThreadsAtOnceDoNotDeadlock)
{
    auto& lpf = host ("tone_lpf");
    auto& hpf = host ("tone_hpf");
    std::atomic<bool> stop{false};
    std::atomic<int> audioRounds{0};

    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, blockSize);
                           juce::MidiBuffer midi;
                           std::minstd_rand random (1);
                           std::uniform_real_distribution<float> knob (0.2f, 0.8f);
                           while (!stop.load())
                           {
                               lpf.setValueNotifyingHost (knob (random));
                               buffer.clear();
                               pro->processBlock (buffer, midi);
                               ++audioRounds;
                           } });

    std::minstd_rand random (2);
    std::uniform_real_distribution<float> knob (0.2f, 0.8f);
    for (int i = 0; i < 3000 || audioRounds.load() < 300; ++i)
    {
        hpf.setValueNotifyingHost (knob (random));
        if (i % 25 == 0)
            pumpMessages (1); // the pushed knobs are written here
    }
    stop = true;
    audio.join();
    deliverPendingWork();

    // Afterwards the rule still holds: knobs and filters half an octave apart.
    setHost ("tone_lpf", 0.5f);
    setHost ("tone_hpf", 0.5f);
    auto octaves = [] (const zufx::IIRFilter* f)
    { return std::log2 (plain (f, "cutoff")); };
    EXPECT_NEAR (octaves (pro->getToneFilters().nodes().tonePreHPF) - octaves (pro->getToneFilters().nodes().tonePreLPF), -0.5f, 1.0e-3f);
    EXPECT_TRUE (pumpUntil ([this]
                            { return hostPlain ("tone_lpf") > 0.5f; }));
    EXPECT_NEAR (octaves (pro->getToneFilters().nodes().tonePreHPF) - octaves (pro->getToneFilters().nodes().tonePreLPF), -0.5f, 1.0e-3f);
}

// Host automation of a mode arrives on the audio thread just before a block. The
// preset it loads is applied there at once, without a single allocation, and
// what the message thread does afterwards (the reverb's response, the latency)
// leaves every node parameter of the graph as a message-thread change does.
TEST_F (RealTimeDispatch, ModeAutomationOnTheAudioThreadAllocatesNothingAndEndsAsOnTheMessageThread)
{
    KeloProAudioProcessor reference;
    reference.init();
    prepare (reference);
    playBlock (*pro);
    playBlock (reference);

    for (const char* id : {"dyn_mode", "tone_mode", "space_mode", "sfx_mode", "airMode"})
    {
        auto* mode = dynamic_cast<juce::AudioParameterChoice*> (&host (id));
        ASSERT_NE (mode, nullptr) << id;
        auto* referenceMode = dynamic_cast<juce::AudioParameterChoice*> (reference.valueTreeState->getParameter (id));

        // Every choice, then back to the first (the default).
        for (int step = 1; step <= mode->choices.size(); ++step)
        {
            const auto value = mode->convertTo0to1 ((float) (step % mode->choices.size()));
            SCOPED_TRACE (juce::String (id) + " " + juce::String (step % mode->choices.size()));

            size_t changeAllocations = 0, blockAllocations = 0;
            std::thread ([&]
                         {
                             {
                                 ScopedAllocationCounter counter;
                                 mode->setValueNotifyingHost (value);
                                 changeAllocations = counter.getCount();
                             }
                             ScopedAllocationCounter counter;
                             playBlock (*pro);
                             blockAllocations = counter.getCount(); })
                .join();
            EXPECT_EQ (changeAllocations, 0u);
            EXPECT_EQ (blockAllocations, 0u);

            referenceMode->setValueNotifyingHost (value);
            playBlock (reference);
            // The message thread's part may decode a response first: wait for it, within bounds.
            pumpMessages (3 * zufx::MessageThreadFlags::pollIntervalMs);
            pumpUntil ([&]
                       { return snapshot (pro->mainGraph) == snapshot (reference.mainGraph) && pro->extraLatencySamples == reference.extraLatencySamples; });

            EXPECT_EQ (snapshot (pro->mainGraph), snapshot (reference.mainGraph));
            EXPECT_EQ (pro->extraLatencySamples, reference.extraLatencySamples);
        }
    }
    reference.releaseResources();
}

// Every host parameter automated on the audio thread, as a host applies a
// preset through its parameters, solo and the global switch among them: neither
// the change nor the blocks after it allocate. Each goes to a random value and
// back, so that the switches and choices really change.
TEST_F (RealTimeDispatch, EveryParameterAutomatedOnTheAudioThreadAllocatesNothing)
{
    for (int i = 0; i < 20; ++i)
        playBlock (*pro); // the engines' pools settle

    juce::Random random (5);
    for (auto* parameter : pro->getParameters())
    {
        const auto before = parameter->getValue();
        for (const auto value : {random.nextFloat(), before})
        {
            SCOPED_TRACE (parameter->getName (64) + " " + juce::String (value));
            size_t allocations = 0;
            std::thread ([&]
                         {
                             ScopedAllocationCounter counter;
                             parameter->setValueNotifyingHost (value);
                             for (int i = 0; i < 3; ++i)
                                 playBlock (*pro);
                             allocations = counter.getCount(); })
                .join();
            EXPECT_EQ (allocations, 0u);
            pumpMessages (2); // what the change leaves to the message thread
        }
    }
}

// A mode change made on the message thread is held in its middle (in the
// latency walk of a Dynamics change, in the preparation of a Space change's
// response) while another thread plays a block, as the audio thread would
// meanwhile: the block ends without waiting for the change.
TEST_F (RealTimeDispatch, ABlockPlaysWhileAModeChangeIsHeldInItsMiddle)
{
    auto* probe = new WalkProbe();
    pro->mainGraph.addProcessor (probe);
    playBlock (*pro);

    int holds = 0;
    int blocksMeanwhile = 0;
    std::vector<std::future<void>> blocks; // ended after the change, should one wait for it
    auto holdAndPlay = [&]
    {
        ++holds;
        blocks.push_back (std::async (std::launch::async, [this]
                                      { playBlock (*pro); }));
        if (blocks.back().wait_for (std::chrono::milliseconds (kelotest::generousWaitMs)) == std::future_status::ready)
            ++blocksMeanwhile;
    };

    probe->onWalk = holdAndPlay;
    for (const auto mode : {1, 3, 0})
        setHost ("dyn_mode", (float) mode);
    probe->onWalk = nullptr;

    // AMBIANCE and ROOM: short responses, quick to prepare under the sanitizers.
    nodeNamed<zufx::Convolution2> (pro->mainGraph, "convolutionReverb").onResponsesPrepared = [&] (const zufx::Convolution2::IRInfo&)
    { holdAndPlay(); };
    for (const auto mode : {12, 5})
        setHost ("space_mode", (float) mode);
    nodeNamed<zufx::Convolution2> (pro->mainGraph, "convolutionReverb").onResponsesPrepared = nullptr;

    for (auto& block : blocks)
        block.wait();
    EXPECT_GE (holds, 5);
    EXPECT_EQ (blocksMeanwhile, holds);
}
} // namespace kelotest
