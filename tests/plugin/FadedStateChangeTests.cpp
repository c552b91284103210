/*
 * Follows a state change through the fade that hides it, and through the cases where no fade is
 * needed. Once audio plays, a queued change starts a 100 ms fade-out, runs on the message thread
 * while the output is silent, waits out the latency and then fades in again. Tests step this by
 * hand: run() plays blocks and deliverPendingWork() lets the message side act, so the order of
 * these calls decides which state is reached. Other tests cover a stalled host, a new prepare, a
 * product not yet ready, and when latency is reported.
 */
#include "ProductFixture.h"
#include "support/PendingWork.h"

using namespace kelotest;

namespace
{
/** Records every latency the processor reports to its listeners. */
struct LatencyRecorder : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    // The details only say that the latency changed, so the value is read from the processor
    // during the call. Other kinds of change are ignored.
    void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            reported.add (p->getLatencySamples());
    }
    juce::Array<int> reported;
};

constexpr int blockSize = 480; // 10 ms at 48 kHz; the fade is ten blocks
} // namespace

// Starts each test with a product that is ready and has already played. Both matter: before ready,
// or before the first block after a prepare, a change is made without a fade and the states
// checked here would not appear.
class FadedStateChange : public ProductFixture
{
protected:
    void SetUp() override
    {
        ProductFixture::SetUp();
        prepare (48000.0, blockSize);
        ASSERT_TRUE (pumpUntil ([this]
                                { return product->isReady(); }));
        run (4, blockSize);
    }
};

TEST_F (FadedStateChange, FadesOutAppliesInSilenceHoldsAndFadesIn)
{
    std::vector<int> applied;
    product->enqueueStateChangeWithFade ([&]
                                         { applied.push_back (1); });
    // Queued while the first change still waits, this one joins the same fade and runs after it.
    product->enqueueStateChangeWithFade ([&]
                                         { applied.push_back (2); });
    EXPECT_EQ (product->getFadeState(), KeloAudioProcessor::FadingOut);

    // 100 ms = 4800 samples, linear, from 0.5 down to 0.
    juce::Array<float> out;
    for (int b = 0; b < 10; ++b)
    {
        const auto block = run (1, blockSize);
        for (int i = 0; i < blockSize; ++i)
            out.add (block.getSample (0, i));
    }
    // The ramp has already moved one step at the first sample, hence k + 1. Sample 2399 is at half
    // level, 0.25, and sample 4799 reaches exactly 0.
    for (int k : {0, 1199, 2399, 3599, 4799})
        EXPECT_NEAR (out[k], 0.5f * (1.0f - (float) (k + 1) / 4800.0f), 5.0e-5f) << k;
    EXPECT_EQ (product->getFadeState(), KeloAudioProcessor::Silent);
    EXPECT_TRUE (applied.empty()) << "changes run on the message thread, not the audio thread";

    // Silent: blocks are cleared without running the graph.
    const auto graphBlocks = product->outputTrim->blocks.load();
    // The counter in outputTrim goes up only when the graph runs, so an unchanged count shows that
    // the silence wasn't computed and then muted.
    EXPECT_EQ (peak (run (2, blockSize)), 0.0f);
    EXPECT_EQ (product->outputTrim->blocks.load(), graphBlocks);

    // The fade can't leave Silent by playing blocks alone; the message thread has to run the
    // changes first.
    deliverPendingWork();
    EXPECT_EQ (applied, (std::vector<int>{1, 2}));
    EXPECT_EQ (product->getFadeState(), KeloAudioProcessor::Holding);

    // No latency: one silent block, then 100 ms up again.
    EXPECT_EQ (peak (run (1, blockSize)), 0.0f);
    EXPECT_EQ (product->getFadeState(), KeloAudioProcessor::FadingIn);
    out.clear();
    for (int b = 0; b < 10; ++b)
    {
        const auto block = run (1, blockSize);
        for (int i = 0; i < blockSize; ++i)
            out.add (block.getSample (0, i));
    }
    // The way up mirrors the way down: the first sample is one step of 0.5 / 4800 and the last is
    // back at 0.5.
    EXPECT_NEAR (out[0], 0.5f / 4800.0f, 1.0e-6f);
    EXPECT_NEAR (out[2399], 0.25f, 5.0e-5f);
    EXPECT_NEAR (out[4799], 0.5f, 1.0e-6f);
    EXPECT_EQ (product->getFadeState(), KeloAudioProcessor::Idle);
    // A further block must be level, with no jump left over from the end of the ramp.
    EXPECT_LT (largestStep (run (1, blockSize), 0), 1.0e-6f);
}

TEST_F (FadedStateChange, HoldsSilenceForTheLargerLatency)
{
    product->reportLatency = true;
    product->extraLatencySamples = 1000;
    // The new latency reaches the processor only when the pending work is delivered, so it has to
    // be in place before the change is queued.
    product->updateLatency();
    deliverPendingWork();
    ASSERT_EQ (product->getLatencySamples(), 1000);

    bool applied = false;
    product->enqueueStateChangeWithFade ([&]
                                         { applied = true; });
    // Ten blocks of 480 are the whole 4800-sample fade-out, after which the change can run.
    run (10, blockSize);
    deliverPendingWork();
    ASSERT_TRUE (applied);

    // 1000 samples of silence: three blocks of 480 before the fade-in starts.
    run (2, blockSize);
    EXPECT_EQ (product->getFadeState(), KeloAudioProcessor::Holding);
    run (1, blockSize);
    EXPECT_EQ (product->getFadeState(), KeloAudioProcessor::FadingIn);
}

TEST_F (FadedStateChange, ChangesQueuedBeforeAPrepareAreMadeByItAndTheFirstBlockPlays)
{
    int applied = 0;
    product->enqueueStateChangeWithFade ([&]
                                         { ++applied; });
    run (3, blockSize); // part way down

    product->prepareToPlay (48000.0, blockSize); // the host re-prepares mid-fade
    EXPECT_EQ (applied, 1) << "made before prepare returns";
    EXPECT_EQ (product->getFadeState(), KeloAudioProcessor::Idle);
    setUnity();
    EXPECT_NEAR (run (1, blockSize).getSample (0, 0), 0.5f, 1.0e-6f) << "the first block plays";

    // The work posted for the broken-off fade may still arrive. It must not make the change a
    // second time or start another fade.
    deliverPendingWork();
    run (5, blockSize);
    EXPECT_EQ (applied, 1);
    EXPECT_EQ (product->getFadeState(), KeloAudioProcessor::Idle);
}

TEST_F (FadedStateChange, WithoutAudioAChangeRunsAtOnceAfterAReset)
{
    // With no blocks played, the ticks bring the stall count to its threshold, and the product
    // takes the audio as stopped.
    product->tick (product->getStallThresholdTicks());
    // Read after the tick and before the change is queued, so that a higher count comes from the
    // queueing.
    const auto resets = product->drive->resets.load();

    bool applied = false;
    product->enqueueStateChangeWithFade ([&]
                                         { applied = true; });
    EXPECT_EQ (product->getFadeState(), KeloAudioProcessor::Idle);
    EXPECT_GT (product->drive->resets.load(), resets);
    EXPECT_EQ (product->getStallTicks(), 0);
    pumpMessages (20);
    EXPECT_TRUE (applied);
}

TEST (FadedStateChangeNotReady, ChangesArePostedDirectlyUntil100MsAfterPrepare)
{
    ProbeProduct product;
    product.init();
    product.prepareToPlay (48000.0, blockSize);
    EXPECT_FALSE (product.isReady());

    bool applied = false;
    // Not ready yet, so the state stays Idle and the change arrives through the message loop
    // alone.
    product.enqueueStateChangeWithFade ([&]
                                        { applied = true; });
    EXPECT_EQ (product.getFadeState(), KeloAudioProcessor::Idle);
    EXPECT_TRUE (pumpUntil ([&]
                            { return applied; },
                            50));
    EXPECT_TRUE (pumpUntil ([&]
                            { return product.isReady(); }));
}

TEST_F (ProductFixture, AChangeMadeAnyTimeBeforeTheFirstBlockIsInForceFromItsFirstSample)
{
    // Nothing has played since the prepare, so nothing is faded: however long
    // the host waits ("ready" or not), the first block plays the new mode as a
    // render that had it from the start does.
    auto setWarm = [] (ProbeProduct& p)
    { setPlain (*p.modeParameter, 1.0f); };
    // Only prepares the product; the caller plays the block. With true the mode is set before the
    // prepare, which makes the reference render.
    auto firstBlock = [this] (bool warmBeforePrepare)
    {
        product->setPlayConfigDetails (2, 2, 48000.0, blockSize);
        if (warmBeforePrepare)
            setPlain (*product->modeParameter, 1.0f);
        product->prepareToPlay (48000.0, blockSize);
        product->setNonRealtime (true);
    };

    product = std::make_unique<ProbeProduct>();
    product->init();
    firstBlock (true);
    const auto settled = run (1, blockSize);
    // Guards the comparison below: if the mode left the 0.5 level as it was, equal blocks would
    // prove nothing.
    ASSERT_GT (std::abs (settled.getSample (0, 0) - 0.5f), 0.1f) << "the mode changes the sound";

    // The 150 ms wait passes the 100 ms after which a product is ready. The second loop adds an
    // earlier prepare with four blocks played, which must not count as playing after the new
    // prepare.
    for (const int waitMs : {0, 150})
        for (const bool playedBefore : {false, true})
        {
            SCOPED_TRACE (testing::Message() << waitMs << " ms, played before " << playedBefore);
            product = std::make_unique<ProbeProduct>();
            product->init();
            if (playedBefore)
            {
                product->prepareToPlay (48000.0, blockSize);
                ASSERT_TRUE (pumpUntil ([this]
                                        { return product->isReady(); }));
                run (4, blockSize);
            }
            // Taken before the prepare, so the wait is counted from there. The unsigned difference
            // stays right even if the counter wraps.
            const auto preparedAt = juce::Time::getMillisecondCounter();
            firstBlock (false);
            if (waitMs > 0)
            {
                ASSERT_TRUE (pumpUntil ([&]
                                        { return product->isReady() && juce::Time::getMillisecondCounter() - preparedAt >= (juce::uint32) waitMs; }));
            }

            product->enqueueStateChangeWithFade ([&]
                                                 { setWarm (*product); });
            EXPECT_EQ (product->getFadeState(), KeloAudioProcessor::Idle);
            const auto first = run (1, blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (first.getSample (ch, i), settled.getSample (ch, i)) << "channel " << ch << ", sample " << i;
        }
}

TEST (FadedStateChangeLatency, ReportsNothingWhenReportingIsOff)
{
    ProbeProduct product;
    product.init();
    product.reportLatency = false;
    product.extraLatencySamples = 300;
    product.prepareToPlay (48000.0, 512);
    product.updateLatency();
    // Nothing is reported before ready, when the timer reports what is pending: wait for it,
    // then deliver what it posted.
    ASSERT_TRUE (pumpUntil ([&]
                            { return product.isReady(); }));
    deliverPendingWork();
    EXPECT_EQ (product.getLatencySamples(), 0);
}

TEST (FadedStateChangeLatency, ALatencyKnownBeforeReadyIsReportedOnceAsZeroThenTheValue)
{
    ProbeProduct product;
    product.init();
    LatencyRecorder recorder;
    // Set before the listener is added, so the 5 isn't recorded. It also makes the later 0 a real
    // change, as a processor doesn't notify for a latency it already has.
    product.setLatencySamples (5);
    product.addListener (&recorder);

    product.extraLatencySamples = 300;
    product.prepareToPlay (48000.0, 512);
    product.updateLatency();
    // Delivered first; once ready (a loaded machine) the value is due, and that is checked below.
    deliverPendingWork();
    if (!product.isReady())
        EXPECT_TRUE (recorder.reported.isEmpty()) << "not ready: the value waits";

    ASSERT_TRUE (pumpUntil ([&]
                            { return product.isReady(); }));
    deliverPendingWork();
    // Calling updateLatency() and becoming ready must not each cause a report: the list holds one
    // 0 and one 300.
    EXPECT_EQ (recorder.reported, (juce::Array<int>{0, 300}));
    // The recorder is destroyed before the product, so it has to be taken off the listener list
    // here.
    product.removeListener (&recorder);
}
