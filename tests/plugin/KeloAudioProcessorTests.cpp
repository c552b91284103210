#include "ProductFixture.h"

#include "plugin/PresetManager.h"

#include <cmath>
#include <limits>
#include <thread>

using namespace kelotest;

namespace
{
class AnyLayoutProduct : public ProbeProduct
{
public:
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};
} // namespace

//==============================================================================
TEST_F (ProductFixture, InitCreatesTheParametersTheGraphAndThePresetManager)
{
    const auto& parameters = product->getParameters();
    ASSERT_EQ (parameters.size(), 6);

    auto* globalEnable = dynamic_cast<juce::AudioParameterBool*> (parameters[0]);
    ASSERT_NE (globalEnable, nullptr);
    EXPECT_EQ (globalEnable, product->globalEnableParameter);
    EXPECT_EQ (globalEnable->paramID, "globalEnable");
    EXPECT_EQ (globalEnable->getName (100), "Global Enable");
    EXPECT_EQ (globalEnable->getVersionHint(), 1);
    EXPECT_TRUE (globalEnable->get());

    EXPECT_EQ (parameters[1], product->gainParameter);
    EXPECT_EQ (parameters[4], product->unsavedParameter);

    // The host's bypass comes last, outside the value tree.
    EXPECT_EQ (product->getBypassParameter(), parameters[5]);
    EXPECT_FALSE (product->valueTreeState->state.getChildWithProperty ("id", "hostBypass").isValid());
    EXPECT_EQ (product->valueTreeState->state.getType().toString(), "Kelo");

    ASSERT_NE (product->presetManager, nullptr);
    EXPECT_EQ (product->getName(), "Kelo Test");

    for (auto* processor : {(zufx::Processor*) product->dynamicsGraph, (zufx::Processor*) product->drive,
                            (zufx::Processor*) product->untaggedGain, (zufx::Processor*) product->outputTrim})
        EXPECT_EQ (processor->getRootProcessor(), product.get()) << processor->getName();
    EXPECT_EQ (product->mainGraph.getRootProcessor(), product.get());
}

TEST_F (ProductFixture, AnswersTheHostLikeAnEffect)
{
    EXPECT_EQ (product->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (product->acceptsMidi());
    EXPECT_FALSE (product->producesMidi());
    EXPECT_FALSE (product->isMidiEffect());
    EXPECT_EQ (product->getNumPrograms(), 1);
    EXPECT_EQ (product->getCurrentProgram(), 0);
    EXPECT_EQ (product->getProgramName (0), "Kelo Test");
    EXPECT_TRUE (product->hasEditor());

    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    const Case cases[] = {
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::stereo(), true},
        {Set::stereo(), Set::mono(), false},
        {Set::disabled(), Set::stereo(), false},
        {Set::create5point1(), Set::stereo(), false},
        {Set::stereo(), Set::create5point1(), false},
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (product->isBusesLayoutSupported (layout), c.supported) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

//==============================================================================
TEST_F (ProductFixture, ReplacesNonFiniteAndHugeSamplesOnTheWayInAndOut)
{
    prepare (48000.0, 64);
    run (20, 64); // past the start-up cross-fade

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float in[]{inf, -inf, nan, 2.0e6f, -1.000001e6f, 999999.0f, -999999.0f, 0.25f};
    const float out[]{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 999999.0f, -999999.0f, 0.25f};

    juce::AudioBuffer<float> buffer (2, 8);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8; ++i)
            buffer.setSample (ch, i, in[i]);
    product->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (buffer.getSample (ch, i), out[i]) << "channel " << ch << " sample " << i;

    // On the way out: a graph gain that turns 999999 into more than 1e6.
    setPlain (*product->untaggedGain->gain, 6.0f);
    product->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 5), 0.0f);
    EXPECT_TRUE (std::isfinite (buffer.getSample (0, 7)));
}

TEST_F (ProductFixture, MonoInputFeedsBothOutputs)
{
    prepare (48000.0, 256, 1);
    ASSERT_EQ (product->getTotalNumInputChannels(), 1);
    run (4, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    fillSine (buffer, 48000.0, 1000.0, 0.5f);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.9f, 256); // stale host data
    juce::AudioBuffer<float> input (buffer);

    product->processBlock (buffer, midi);
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), input.getSample (0, i));
        EXPECT_FLOAT_EQ (buffer.getSample (1, i), input.getSample (0, i));
    }
}

TEST (KeloAudioProcessorInput, AnInputBusWithoutChannelsIsSilence)
{
    AnyLayoutProduct product;
    product.init();
    product.setPlayConfigDetails (0, 2, 48000.0, 128);
    ASSERT_EQ (product.getTotalNumInputChannels(), 0);
    product.prepareToPlay (48000.0, 128);

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.7f, 128);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), -0.7f, 128);
        product.processBlock (buffer, midi);
        EXPECT_EQ (peak (buffer), 0.0f);
    }
}

TEST_F (ProductFixture, OddBlockSizesAreProcessed)
{
    prepare (44100.0, 512);
    juce::MidiBuffer midi;
    for (int size : {0, 1, 7, 512, 513, 4096})
    {
        juce::AudioBuffer<float> buffer (2, size);
        fillSine (buffer, 44100.0, 440.0, 0.5f);
        product->processBlock (buffer, midi);
        EXPECT_LE (peak (buffer), 0.5f + 1.0e-6f) << size;
    }
}

//==============================================================================
TEST_F (ProductFixture, GlobalEnableBypassesTheMainGraphAtTheNextBlock)
{
    prepare (48000.0, 128);
    auto* graphBypass = product->mainGraph.getBypassParameter();
    run (1, 128);
    EXPECT_FALSE (graphBypass->get());

    product->globalEnableParameter->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (graphBypass->get());
    run (1, 128);
    EXPECT_TRUE (graphBypass->get());

    product->globalEnableParameter->setValueNotifyingHost (1.0f);
    run (1, 128);
    EXPECT_FALSE (graphBypass->get());

    // The host's own bypass wins over "globalEnable".
    product->getBypassParameter()->setValueNotifyingHost (1.0f);
    run (1, 128);
    EXPECT_TRUE (graphBypass->get());
    product->getBypassParameter()->setValueNotifyingHost (0.0f);
    run (1, 128);
    EXPECT_FALSE (graphBypass->get());

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    product->processBlockBypassed (buffer, midi);
    EXPECT_TRUE (graphBypass->get());
    run (1, 128);
    EXPECT_FALSE (graphBypass->get());
}

TEST_F (ProductFixture, BypassedGraphPassesTheInputAfterItsCrossFade)
{
    prepare (48000.0, 480);
    setPlain (*product->untaggedGain->gain, -20.0f);
    EXPECT_NEAR (run (2, 480).getSample (0, 479), 0.05f, 1.0e-4f);

    product->globalEnableParameter->setValueNotifyingHost (0.0f);
    run (1, 480); // the 10 ms cross-fade
    const auto blocksBefore = product->untaggedGain->blocks.load();
    const auto out = run (1, 480);
    EXPECT_NEAR (out.getSample (0, 0), 0.5f, 1.0e-6f);
    EXPECT_EQ (product->untaggedGain->blocks.load(), blocksBefore);
}

//==============================================================================
TEST (KeloAudioProcessorStall, ThresholdIsFourBlocksOfTimerTicksAtLeastFour)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
        int ticks;
    };
    const Case cases[] = {
        {48000.0, 512, 4},   // ceil (1.71) = 2, raised to 4
        {48000.0, 8192, 28}, // ceil (27.3)
        {48000.0, 2048, 7},
        {44100.0, 1, 4},
        {8000.0, 16384, 328},
        {48000.0, 0, 4},
        {0.0, 512, 4}, // no usable rate: the safe default of 44.1 kHz
        {-1.0, 512, 4},
    };

    for (const auto& c : cases)
    {
        ProbeProduct product;
        product.init();
        product.prepareToPlay (c.sampleRate, c.blockSize);
        EXPECT_EQ (product.getStallThresholdTicks(), c.ticks) << c.sampleRate << " Hz, " << c.blockSize;
    }
}

TEST_F (ProductFixture, AStallResetsTheGraphAndSilencesAQuietFirstBlock)
{
    prepare (48000.0, 512);
    run (4, 512);
    ASSERT_EQ (product->getStallThresholdTicks(), 4);

    auto resets = product->drive->resets.load();
    product->tick (3);
    run (1, 512);
    EXPECT_EQ (product->drive->resets.load(), resets) << "three ticks are no stall";

    // Quiet channel 0, loud channel 1: after a stall the block comes out silent.
    product->tick (4);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.5f, 512);
    buffer.setSample (0, 100, 0.5e-5f);
    product->processBlock (buffer, midi);
    EXPECT_GT (product->drive->resets.load(), resets);
    EXPECT_EQ (peak (buffer), 0.0f);
    EXPECT_EQ (product->getStallTicks(), 0);

    // The next block is processed as usual.
    EXPECT_NEAR (run (1, 512).getSample (1, 0), 0.5f, 1.0e-6f);

    // A stall followed by a loud block: reset, but the output stays.
    resets = product->drive->resets.load();
    product->tick (4);
    const auto loud = run (1, 512);
    EXPECT_GT (product->drive->resets.load(), resets);
    EXPECT_NEAR (loud.getSample (0, 0), 0.5f, 1.0e-6f);
}

TEST_F (ProductFixture, TheFirstBlockAfterAPreparePlaysTheSwitchesWhateverTheWait)
{
    // Output trim at -6 dB, so that the processed signal differs from the input:
    // a cross-fade from the input would show in the first samples.
    const auto trimmed = 0.5f * juce::Decibels::decibelsToGain (-6.0f);
    struct Case
    {
        bool enabled, hostBypassed;
        float expected;
    };
    const Case cases[] = {{true, false, trimmed}, {false, false, 0.5f}, {true, true, 0.5f}};
    enum Before
    {
        nothing,         // a fresh product
        playedOtherwise, // played in the other state, then switched: a fade would be under way
        switchedLate     // switched after the prepare, before the first block
    };
    for (const auto& c : cases)
        for (const int ticks : {0, 3, 100})
            for (const auto before : {nothing, playedOtherwise, switchedLate})
            {
                SCOPED_TRACE (testing::Message() << "enabled " << c.enabled << ", host bypass " << c.hostBypassed
                                                 << ", " << ticks << " ticks, case " << (int) before);
                product = std::make_unique<ProbeProduct>();
                product->init();
                product->setPlayConfigDetails (2, 2, 48000.0, 512);
                auto& hostBypass = static_cast<juce::RangedAudioParameter&> (*product->getBypassParameter());
                auto setSwitches = [&] (bool asCase)
                {
                    setPlain (*product->globalEnableParameter, c.enabled == asCase ? 1.0f : 0.0f);
                    setPlain (hostBypass, c.hostBypassed == asCase ? 1.0f : 0.0f);
                };
                if (before == playedOtherwise)
                {
                    setSwitches (false);
                    product->prepareToPlay (48000.0, 512);
                    run (4, 512);
                }
                setSwitches (before != switchedLate);
                setPlain (*product->outputTrim->gain, -6.0f);
                product->prepareToPlay (48000.0, 512);
                if (before == switchedLate)
                    setSwitches (true);
                product->tick (ticks); // the host's wait before its first block
                const auto first = run (1, 512);
                for (const int i : {0, 1, 240, 511})
                    EXPECT_NEAR (first.getSample (0, i), c.expected, 1.0e-6f) << "sample " << i;
            }
}

TEST_F (ProductFixture, APrepareAndItsFirstBlockEachResetTheGraphOnce)
{
    product->setPlayConfigDetails (2, 2, 48000.0, 512);
    for (int round = 0; round < 2; ++round)
    {
        const auto before = product->untaggedGain->resets.load();
        product->prepareToPlay (48000.0, 512);
        EXPECT_EQ (product->untaggedGain->resets.load() - before, 1) << "round " << round;
        product->tick (10); // no stall before the first block
        run (1, 512);
        EXPECT_EQ (product->untaggedGain->resets.load() - before, 2) << "round " << round;
        run (3, 512);
        EXPECT_EQ (product->untaggedGain->resets.load() - before, 2) << "round " << round;
    }
}

TEST_F (ProductFixture, TheWaitBeforeTheFirstBlockIsNoStallButAGapAfterItIs)
{
    prepare (48000.0, 512);
    product->tick (100);
    EXPECT_EQ (product->getStallTicks(), 0);

    // A quiet first block is played, not cleared as a block after a stall would be.
    EXPECT_NEAR (run (1, 512, 0.5e-5f).getSample (0, 0), 0.5e-5f, 1.0e-9f);

    // Once blocks have played, the same ticks are a stall: the graph is reset and the quiet block cleared.
    const auto resets = product->drive->resets.load();
    product->tick (product->getStallThresholdTicks());
    EXPECT_EQ (peak (run (1, 512, 0.5e-5f)), 0.0f);
    EXPECT_GT (product->drive->resets.load(), resets);

    // A further prepare starts the rule again.
    product->prepareToPlay (48000.0, 512);
    product->tick (100);
    EXPECT_NEAR (run (1, 512, 0.5e-5f).getSample (1, 0), 0.5e-5f, 1.0e-9f);
}

TEST_F (ProductFixture, OfflineABlockWaitsForSoundWorkHandedToTheMessageThread)
{
    // A node whose change leaves its work to the message thread, as the reverb
    // leaves a new response: the work sets the trim.
    zufx::MessageThreadFlags handOver ([this] (std::uint32_t)
                                       { setPlain (*product->outputTrim->gain, -6.0f); },
                                       true);
    handOver.handOverTo (&product->getHandOver());
    const auto trimmed = 0.5f * juce::Decibels::decibelsToGain (-6.0f);

    prepare (48000.0, 512);
    run (1, 512);
    handOver.raise (1);
    EXPECT_TRUE (product->getHandOver().isPending());
    EXPECT_NEAR (run (1, 512).getSample (0, 0), 0.5f, 1.0e-6f) << "in real time the block plays on";
    pumpUntil ([this]
               { return !product->getHandOver().isPending(); });
    EXPECT_NEAR (run (1, 512).getSample (0, 0), trimmed, 1.0e-6f);

    // Offline on the message thread: the block does the work first.
    setUnity();
    product->setNonRealtime (true);
    handOver.raise (1);
    EXPECT_NEAR (run (1, 512).getSample (0, 0), trimmed, 1.0e-6f);

    // Offline on another thread: the block waits while the message thread does it.
    setUnity();
    handOver.raise (1);
    std::atomic<bool> done{false};
    float first = 0.0f;
    std::thread renderer ([&]
                          {
        first = run (1, 512).getSample (0, 0);
        done = true; });
    EXPECT_TRUE (pumpUntil ([&]
                            { return done.load(); }));
    renderer.join();
    EXPECT_NEAR (first, trimmed, 1.0e-6f);
}

TEST_F (ProductFixture, OfflineABlockWaitsForItsOwnInstancesWorkOnly)
{
    // Another instance's work is under way on the message thread, and held
    // there until this block has played: a block that waited for it would
    // wait out its whole limit.
    ProbeProduct other;
    other.init();
    zufx::MessageThreadFlags othersWork ([] (std::uint32_t) {}, true);
    othersWork.handOverTo (&other.getHandOver());

    prepare (48000.0, 512);
    product->setNonRealtime (true);
    run (1, 512);

    juce::WaitableEvent played;
    bool playedWhileOthersWorkRan = false;
    zufx::MessageThreadFlags holdUp ([&] (std::uint32_t)
                                     {
        std::thread renderer ([&]
                              {
            run (1, 512);
            played.signal(); });
        playedWhileOthersWorkRan = played.wait (KeloAudioProcessor::offlineHandoffTimeoutMs / 2) && other.getHandOver().isPending();
        renderer.join(); },
                                     true);
    holdUp.handOverTo (&other.getHandOver());
    othersWork.raise (1);
    holdUp.raise (1);
    ASSERT_TRUE (other.getHandOver().isPending());
    EXPECT_TRUE (pumpUntil ([&]
                            { return !other.getHandOver().isPending(); }));
    EXPECT_TRUE (playedWhileOthersWorkRan);
}

TEST_F (ProductFixture, ABlockThatTakesLongerThanTheThresholdIsNoStall)
{
    // The host called on time; the block itself was slow (an overloaded
    // machine): the next block must not reset the graph and cut its tails.
    prepare (48000.0, 512);
    run (4, 512);
    const auto resets = product->drive->resets.load();
    product->drive->duringBlock = [this]
    { product->tick (product->getStallThresholdTicks() + 2); };
    run (1, 512);
    product->drive->duringBlock = nullptr;
    EXPECT_EQ (product->getStallTicks(), 0);
    EXPECT_NEAR (run (1, 512).getSample (0, 0), 0.5f, 1.0e-6f);
    EXPECT_EQ (product->drive->resets.load(), resets);
}

TEST_F (ProductFixture, OfflineRenderingNeverStalls)
{
    prepare (48000.0, 512);
    run (4, 512);
    product->setNonRealtime (true);

    const auto resets = product->drive->resets.load();
    product->tick (100);
    EXPECT_EQ (product->getStallTicks(), 0);
    EXPECT_NEAR (run (1, 512).getSample (0, 0), 0.5f, 1.0e-6f);
    EXPECT_EQ (product->drive->resets.load(), resets);
}

TEST_F (ProductFixture, HostQuirks)
{
    prepare (48000.0, 512);

    product->hostType = juce::PluginHostType::AdobeAudition;
    product->setNonRealtime (false);
    EXPECT_TRUE (product->isNonRealtime());

    product->hostType = juce::PluginHostType::FruityLoops;
    product->releaseResources(); // leaves the graph prepared
    product->hostType = juce::PluginHostType::UnknownHost;
    product->setNonRealtime (false);
    EXPECT_FALSE (product->isNonRealtime());
}

//==============================================================================
TEST (KeloAudioProcessorLifetime, DeletingRightAfterPrepareDropsThePostedCalls)
{
    // Preparing posts a latency report and, 100 ms later, the "ready" call.
    // A product deleted at once must have both dropped rather than run on freed
    // memory (the sanitizer builds watch for that); the one kept alive shows
    // that the same steps really post them.
    auto prepared = []
    {
        auto product = std::make_unique<ProbeProduct>();
        product->init();
        product->reportLatency = true;
        product->extraLatencySamples = 64;
        product->prepareToPlay (48000.0, 256);
        product->updateLatency();
        return product;
    };

    for (int i = 0; i < 3; ++i)
    {
        auto product = prepared();
        product.reset();
        pumpMessages (150); // the 100 ms call and the latency report find nothing
    }

    auto kept = prepared();
    EXPECT_FALSE (kept->isReady());
    EXPECT_TRUE (pumpUntil ([&]
                            { return kept->isReady(); }));
    EXPECT_EQ (kept->getLatencySamples(), 64 + kept->mainGraph.getLatencySamples());
}
