/*
 * Tests the de-esser's graph apart from the rest of the chain: its nodes and wiring, the values
 * its preset sets, its sound at zero and full amount, and that processing allocates no memory. The
 * host knobs act through two mappers, one from the amount to the compressor's threshold and one
 * from the frequency to the filter cutoffs. Audio tests first call setAmountAndRun, which sets the
 * amount and switches the bypass off, and then send blocks straight into the graph and compare
 * output with input.
 */
#include "ModulePresetSupport.h"

#include "convolution/ScopedAllocationCounter.h"
#include "dsp/Compressor.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"
#include "dsp/VolumeMeter.h"

#include <cmath>

namespace kelotest::deessermodule
{
namespace
{
constexpr double rate = 48000.0;
// 10 ms at 48 kHz, so block counts read as time: 20 blocks are 200 ms.
constexpr int blockSize = 480;

/** The de-esser graph run by itself with its bypass off, whatever the amount. */
class DeEsserModule : public ProFixture
{
protected:
    void SetUp() override
    {
        ProFixture::SetUp();
        pro->setPlayConfigDetails (2, 2, rate, blockSize);
        pro->prepareToPlay (rate, blockSize);
    }

    // Writes the bypass after the amount, so it ends up off whatever the amount change did to it,
    // and then lets messages run. No audio is processed here.
    void setAmountAndRun (float amount)
    {
        setHost ("deesser_amount", amount);
        auto& bypass = param (pro->getDeEsser().nodes().deEsserGraph, "bypass");
        bypass.setValueNotifyingHost (0.0f);
        pumpMessages (1);
    }

    /** Runs a signal made by fill(block buffer, first sample) through the graph;
        returns input and output, block by block joined. */
    std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> run (int numBlocks,
                                                                       const std::function<void (juce::AudioBuffer<float>&, int)>& fill)
    {
        auto& deEsserGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "deEsserGraph");
        juce::AudioBuffer<float> in (2, numBlocks * blockSize), out (2, numBlocks * blockSize), block (2, blockSize);
        for (int b = 0; b < numBlocks; ++b)
        {
            // The start position grows with each block, so a sine carries on in phase across block
            // borders instead of clicking there.
            fill (block, b * blockSize);
            // Copied before processNode, which overwrites the block in place.
            for (int ch = 0; ch < 2; ++ch)
                in.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
            processNode (deEsserGraph, block);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }
        return {std::move (in), std::move (out)};
    }

    static std::function<void (juce::AudioBuffer<float>&, int)> sine (double frequency, float amplitude)
    {
        // Captures by value, because the returned function is called after frequency and amplitude
        // have gone out of scope.
        return [=] (juce::AudioBuffer<float>& b, int start)
        { fillSine (b, rate, frequency, amplitude, start); };
    }

    // 10 to the power of -10/20, a peak amplitude.
    static constexpr float minus10dB = 0.31622776f;
};
} // namespace

TEST_F (DeEsserModule, BuildsTheSplitBandGraph)
{
    ASSERT_NE (pro->getDeEsser().nodes().deEsserGraph, nullptr);
    EXPECT_EQ (childNames (nodeNamed (pro->mainGraph, "deEsserGraph")).joinIntoString (","),
               "deEsserSplitFilter,deEsserSidechainFilter,deEsserCompressor,deEsserMeter,deEsserInverter,deEsserParamMapper,"
               "deEsserFreqParamMapper");
    // The compressor receives the input plus the inverted low band, which leaves the high band.
    // The low band goes around it to the output, so the two add up to the input again while the
    // compressor does nothing. Compressor inputs from 2 on take the key signal, and outputs from 2
    // on carry the gain reduction to the meter.
    EXPECT_EQ (connectionsOf (*pro->getDeEsser().nodes().deEsserGraph),
               stereoPairs ({{"in", 0, "deEsserCompressor", 0},
                             {"deEsserCompressor", 0, "out", 0},
                             {"in", 0, "deEsserSplitFilter", 0},
                             {"deEsserSplitFilter", 0, "deEsserInverter", 0},
                             {"deEsserInverter", 0, "deEsserCompressor", 0},
                             {"deEsserSplitFilter", 0, "out", 0},
                             {"in", 0, "deEsserSidechainFilter", 0},
                             {"deEsserSidechainFilter", 0, "deEsserCompressor", 2},
                             {"deEsserCompressor", 2, "deEsserMeter", 0}}));

    EXPECT_EQ (pro->getDeEsser().nodes().deEsserSplitFilter->getSelectedType(), zufx::IIRFilter::lowPassButterworth);
    EXPECT_EQ (pro->getDeEsser().nodes().deEsserSidechainFilter->getSelectedType(), zufx::IIRFilter::highPass);
    // A Butterworth filter has a fixed shape, so the split offers no q, while the key filter does.
    EXPECT_EQ (pro->getDeEsser().nodes().deEsserSplitFilter->findParameter ("q"), nullptr);
    EXPECT_NE (pro->getDeEsser().nodes().deEsserSidechainFilter->findParameter ("q"), nullptr);
    EXPECT_EQ (pro->getDeEsser().nodes().deEsserCompressor->getFlags(), zufx::Compressor::flagSidechain | zufx::Compressor::flagGainReductionOutput);
    EXPECT_EQ (pro->getDeEsser().nodes().deEsserCompressor->findParameter ("mix"), nullptr);
    EXPECT_EQ (pro->getDeEsser().nodes().deEsserMeter->getKind(), zufx::VolumeMeter::gainReductionMeter);
    EXPECT_EQ (pro->getDeEsser().nodes().deEsserMeter->getScaleTable(), pro->getDynamics().nodes().compMeter->getScaleTable());

    // Ids cut to 26 characters; a preset id with the full node name matches nothing.
    auto mapperHas = [this] (const char* id)
    { return pro->getDeEsser().nodes().deEsserParamMapper->findParameter (id) != nullptr || pro->getDeEsser().nodes().deEsserFreqParamMapper->findParameter (id) != nullptr; };
    // The node name is shortened until it makes 26 characters together with the parameter name and
    // both slashes. "threshold" and two slashes take 11, leaving 15 for "deEsserCompress";
    // "cutoff" and two slashes take 8, leaving 18, which "deEsserSplitFilter" just fills and
    // "deEsserSidechainFilter" exceeds.
    for (const auto* id : {"deEsserCompress/threshold/min", "deEsserSplitFilter/cutoff/max", "deEsserSidechainFi/cutoff/skew"})
        EXPECT_TRUE (mapperHas (id)) << id;
    EXPECT_EQ (pro->getDeEsser().nodes().deEsserParamMapper->findParameter ("deEsserCompressor/threshold/min"), nullptr);
    EXPECT_EQ (pro->getDeEsser().nodes().deEsserFreqParamMapper->findParameter ("deEsserSidechainFilter/cutoff/min"), nullptr);

    // The amount moves the threshold alone. The frequency mapper's targets are read by position,
    // so the split filter has to be added before the key filter.
    EXPECT_EQ (pro->getDeEsser().nodes().deEsserParamMapper->getTargets().size(), 1);
    EXPECT_EQ (pro->getDeEsser().nodes().deEsserParamMapper->getTargets()[0].parameter, pro->getDeEsser().nodes().deEsserCompressor->findParameter ("threshold"));
    EXPECT_EQ (pro->getDeEsser().nodes().deEsserFreqParamMapper->getTargets().size(), 2);
    EXPECT_EQ (pro->getDeEsser().nodes().deEsserFreqParamMapper->getTargets()[0].processor, pro->getDeEsser().nodes().deEsserSplitFilter);
    EXPECT_EQ (pro->getDeEsser().nodes().deEsserFreqParamMapper->getTargets()[1].processor, pro->getDeEsser().nodes().deEsserSidechainFilter);
}

TEST_F (DeEsserModule, OnLoadPresetHoldsWhateverDynamicsModeIsLoaded)
{
    const std::vector<std::tuple<const char*, const char*, const char*>> values{
        {"deEsserSplitFilter", "bypass", "Off"},
        {"deEsserSplitFilter", "slope", "6"},
        {"deEsserSidechainFilter", "bypass", "Off"},
        {"deEsserSidechainFilter", "slope", "36"},
        {"deEsserSidechainFilter", "q", "0.733"},
        {"deEsserCompressor", "attack", "0.300"},
        {"deEsserCompressor", "release", "20.000"},
        {"deEsserCompressor", "pf_release", "0.000"},
        {"deEsserCompressor", "ratio", "8.000"},
        {"deEsserCompressor", "knee", "0.00"},
        {"deEsserCompressor", "gain", "0.000"},
        {"deEsserMeter", "calcMode", "Peak"},
        {"deEsserMeter", "rmsWindow", "10.00"},
        {"deEsserMeter", "scaleMode", "Decibel"},
        {"deEsserMeter", "min", "0.00"},
        {"deEsserMeter", "max", "+48.00"},
        {"deEsserMeter", "skew", "0.520"},
        {"deEsserMeter", "attack", "0.000"},
        {"deEsserMeter", "hold", "1.000"},
        {"deEsserMeter", "release", "1.000"},
        {"deEsserParamMapper", "skew", "0.651"},
        {"deEsserParamMapper", "deEsserCompress/threshold/min", "0.000"},
        {"deEsserParamMapper", "deEsserCompress/threshold/max", "-80.000"},
        {"deEsserParamMapper", "deEsserCompress/threshold/skew", "1.000"},
        {"deEsserFreqParamMapper", "skew", "1.000"},
        {"deEsserFreqParamMapper", "deEsserSplitFilter/cutoff/min", "1.6k"},
        {"deEsserFreqParamMapper", "deEsserSplitFilter/cutoff/max", "1.6k"},
        {"deEsserFreqParamMapper", "deEsserSidechainFi/cutoff/min", "1.0k"},
        {"deEsserFreqParamMapper", "deEsserSidechainFi/cutoff/max", "12.0k"},
        {"deEsserFreqParamMapper", "deEsserSidechainFi/cutoff/skew", "1.000"},
    };
    for (const auto& [node, id, text] : values)
        expectPresetValue (nodeNamed (pro->mainGraph, "deEsserGraph"), node, id, text);

    // The knobs: amount 0 to 1 takes the threshold from 0 dB to -80 dB; the
    // frequency knob moves the key filter from 1 kHz to 12 kHz, the split stays at 1.6 kHz.
    for (const auto& [amount, threshold] : {std::pair{0.0f, "0.000"}, std::pair{1.0f, "-80.000"}})
    {
        // The mapper's min of 0 lies above its max of -80, so the threshold falls as the amount
        // rises. Only the two ends are checked, not the curve between them.
        setHost ("deesser_amount", amount);
        expectPresetValue (nodeNamed (pro->mainGraph, "deEsserGraph"), "deEsserCompressor", "threshold", threshold);
    }
    for (const auto& [frequency, key] : {std::pair{1.0f, "1.0k"}, std::pair{10.0f, "12.0k"}})
    {
        // The split's min and max are both 1.6k, so the mapper writes the same cutoff wherever the
        // knob stands.
        setHost ("deesser_freq", frequency);
        expectPresetValue (nodeNamed (pro->mainGraph, "deEsserGraph"), "deEsserSidechainFilter", "cutoff", key);
        expectPresetValue (nodeNamed (pro->mainGraph, "deEsserGraph"), "deEsserSplitFilter", "cutoff", "1.6k");
    }

    // No Dynamics mode preset touches the de-esser.
    const auto before = snapshot (nodeNamed (pro->mainGraph, "deEsserGraph"));
    // Goes through modes 1 to 6 and back to 0 before comparing, so a de-esser value that one of
    // them changed and nothing put back shows up as a difference.
    for (int mode = 1; mode < 7; ++mode)
        setHost ("dyn_mode", (float) mode);
    setHost ("dyn_mode", 0.0f);
    EXPECT_EQ (snapshot (nodeNamed (pro->mainGraph, "deEsserGraph")), before);
}

TEST_F (DeEsserModule, AmountZeroPassesTheInputWithinFilterRounding)
{
    // Amount 0 puts the threshold at 0 dB. The sine peaks at 0.316 and the noise adds at most 0.1,
    // so the input stays under 0.42, about -7.6 dB, and the compressor has nothing to reduce.
    setAmountAndRun (0.0f);
    // A fixed seed gives the same noise in every run; the noise brings in frequencies on both
    // sides of the split.
    juce::Random random (7);
    const auto [in, out] = run (20, [&random] (juce::AudioBuffer<float>& b, int start)
                                {
                                    fillSine (b, rate, 8000.0, minus10dB, start);
                                    for (int ch = 0; ch < 2; ++ch)
                                        for (int i = 0; i < b.getNumSamples(); ++i)
                                            b.addSample (ch, i, 0.2f * (random.nextFloat() - 0.5f)); });
    // The largest single difference is taken, since an average could hide a short error. The limit
    // of 1.0e-5 is -100 dB, room for the rounding left when the low band is subtracted and added
    // back.
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < in.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (out.getSample (ch, i) - in.getSample (ch, i)));
    EXPECT_LT (largest, 1.0e-5f);
    EXPECT_LT (pro->getDeEsser().nodes().deEsserMeter->getLevel (0), 0.01f) << "the meter shows no reduction";
}

TEST_F (DeEsserModule, FullAmountTurnsDownSibilanceAndLeavesTheVoiceAlone)
{
    setAmountAndRun (1.0f);

    // A 200 Hz tone: the key filter (36 dB/oct near 6 kHz) hears nothing of it.
    {
        // 200 Hz lies almost five octaves below 6 kHz, so 36 dB per octave lowers the key by well
        // over 150 dB, far under even the -80 dB threshold.
        const auto [in, out] = run (30, sine (200.0, minus10dB));
        // Ten blocks are 100 ms, five times the compressor's 20 ms release, so reduction from the
        // onset has faded.
        const auto from = 10 * blockSize; // after the onset's click has left the key
        EXPECT_NEAR (rmsOf (out, 0, from) / rmsOf (in, 0, from), 1.0, 0.002);
        // Equal RMS alone would miss a shift in phase, so the samples are compared too; 0.003 is
        // about 1 % of the tone's peak.
        float largest = 0.0f;
        for (int i = from; i < in.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (out.getSample (0, i) - in.getSample (0, i)));
        EXPECT_LT (largest, 0.003f);
    }

    // An 8 kHz burst at -10 dBFS: only its low band (the 6 dB/oct split at 1.6 kHz,
    // about -14 dB at 8 kHz) gets through unreduced.
    {
        // Blocks 5 to 14 carry the tone and the rest are silent. At -10 dB the tone is 70 dB over
        // the threshold; a ratio of 8 leaves 8.75 dB of that, so the high band drops by roughly 61
        // dB and the low band dominates the output.
        const auto [in, out] = run (20, [] (juce::AudioBuffer<float>& b, int start)
                                    { fillSine (b, rate, 8000.0, start >= 5 * blockSize && start < 15 * blockSize ? minus10dB : 0.0f, start); });
        // Starts two blocks into the burst, so its first 20 ms, with the attack and the settling
        // filters, are left out.
        const auto burstIn = rmsOf (in, 0, 7 * blockSize, 15 * blockSize);
        const auto burstOut = rmsOf (out, 0, 7 * blockSize, 15 * blockSize);
        // The two limits enclose the expected -14 dB: above -10 the high band would not be reduced
        // enough, and below -20 the low band would be reduced as well.
        EXPECT_LT (juce::Decibels::gainToDecibels (burstOut / burstIn), -10.0);
        EXPECT_GT (juce::Decibels::gainToDecibels (burstOut / burstIn), -20.0);
        // Read after five silent blocks, so the meter must still show the burst's reduction 50 ms
        // after it ended.
        EXPECT_GT (pro->getDeEsser().nodes().deEsserMeter->getLevel (0), 0.1f);
    }
}

TEST_F (DeEsserModule, ProcessingAllocatesNothing)
{
    // Looked up before counting starts, so the search by name is not part of the measurement.
    auto& deEsserGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "deEsserGraph");
    // A high amount and a loud 7 kHz tone give the compressor gain to reduce, so its working path
    // is measured and not only an idle one.
    setAmountAndRun (0.8f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    // Three blocks run uncounted, so set-up done on first use is over before the counter exists.
    for (int block = 0; block < 3; ++block)
    {
        fillSine (buffer, rate, 7000.0, 0.5f, block * blockSize);
        processNode (deEsserGraph, buffer);
    }

    // Counts from here on; the buffer already exists, so the 37 blocks below should need no new
    // memory.
    ScopedAllocationCounter counter;
    for (int block = 3; block < 40; ++block)
    {
        fillSine (buffer, rate, 7000.0, 0.5f, block * blockSize);
        processNode (deEsserGraph, buffer);
    }
    EXPECT_EQ (counter.getCount(), 0u);
}
} // namespace kelotest::deessermodule
