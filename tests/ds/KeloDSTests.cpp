/*
 * Tests the de-esser's processor from its parameters down to the samples it puts out. Some tests
 * look at what a host sees: names, texts, saved states and latency. Others follow a knob through
 * its mapper to the filter cutoffs and the compressor threshold, or send sines and noise through
 * the whole graph and compare output with input. The fixture creates and initialises a processor
 * for each test but does not prepare it, so a test that runs audio must call prepare before run.
 */
#include "products/ds/KeloDSAudioProcessor.h"

#include "dsp/Compressor.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"
#include "dsp/VolumeMeter.h"
#include "plugin/StateChunk.h"
#include "support/GraphTestSupport.h"
#include "support/PendingWork.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kelotest
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;
// 10^(-10 / 20) = 0.3162, the amplitude at -10 dB.
constexpr float minus10dB = 0.31622776f;

// Turns the normalised 0 to 1 value that JUCE stores into the parameter's own unit, such as Hz or
// dB. It may be used only on a RangedAudioParameter, as the result of the cast is not checked.
float plainOf (juce::AudioProcessorParameter* parameter)
{
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
    return ranged->convertFrom0to1 (ranged->getValue());
}

class KeloDS : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds = std::make_unique<KeloDSAudioProcessor>();
        ds->init();
    }

    void TearDown() override
    {
        ds.reset();
        // Runs the message loop for a moment after the processor is gone, so that messages still
        // queued are handled here and not during the next test.
        pumpMessages (5);
    }

    void prepare()
    {
        // The channel counts, rate and block size are set before prepareToPlay, so the processor
        // already knows its stereo layout when it sets itself up.
        ds->setPlayConfigDetails (2, 2, rate, blockSize);
        ds->prepareToPlay (rate, blockSize);
    }

    // The host-side setter expects a normalised value, so the plain one is converted first: 10 kHz
    // on the frequency knob is sent as 1.
    static void setPlain (juce::AudioParameterFloat* parameter, float plain)
    {
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    /** Runs numBlocks blocks made by fill (block, first sample) through the
        processor; returns the input and the output, joined. */
    std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> run (int numBlocks, const std::function<void (juce::AudioBuffer<float>&, int)>& fill)
    {
        juce::AudioBuffer<float> in (2, numBlocks * blockSize), out (2, numBlocks * blockSize), block (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            // The same block is used again and still holds the last output, so fill must write
            // each sample. It gets the position of the block's first sample, 480 for the second
            // block, so that a signal can continue across the blocks.
            fill (block, b * blockSize);
            // processBlock overwrites the block in place, so the input has to be copied out before
            // the call.
            for (int ch = 0; ch < 2; ++ch)
                in.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
            ds->processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }
        return {std::move (in), std::move (out)};
    }

    // The lambda captures by value because it outlives this call. Passing start on keeps the
    // sine's phase continuous from block to block.
    static std::function<void (juce::AudioBuffer<float>&, int)> sine (double frequency, float amplitude)
    {
        return [=] (juce::AudioBuffer<float>& b, int start)
        { fillSine (b, rate, frequency, amplitude, start); };
    }

    std::unique_ptr<KeloDSAudioProcessor> ds;
};
} // namespace

//==============================================================================
TEST_F (KeloDS, HasOnlyItsTwoParametersBesideGlobalEnable)
{
    juce::StringArray ids, names;
    for (auto* parameter : ds->getParameters())
    {
        // The bypass parameter for the host is in the list as well. It is left out here, and the
        // scan test at the end counts it as the fourth.
        if (parameter == ds->getBypassParameter())
            continue;
        ids.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->getParameterID());
        names.add (parameter->getName (64));
    }
    EXPECT_EQ (ids, (juce::StringArray{"globalEnable", "deesser_amount", "deesser_freq"}));
    EXPECT_EQ (names, (juce::StringArray{"Global Enable", "De-Esser Amount", "De-Esser Frequency"}));
    EXPECT_EQ (ds->getName(), "Kelo DS");

    // No meter parameters for a host to show.
    for (auto* parameter : ds->getParameters())
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter) << parameter->getName (64);

    auto state = ds->getStateAsXml (false);
    ASSERT_NE (state, nullptr);
    // The PARAM elements are globalEnable and the two knobs, so the host's bypass parameter is not
    // saved.
    EXPECT_EQ (state->getNumChildElements(), 4) << "three PARAM elements and PRESET";
    for (const auto* id : {"input_gain", "output_gain", "mode"})
        EXPECT_EQ (state->getChildByAttribute ("id", id), nullptr) << id;
}

// Another product's state names parameters Kelo DS does not have and neither of its
// knobs: refused as a host's chunk and as a preset, with nothing changed. A state that
// sets a knob (the suite's carries its own de-esser's), or nothing foreign, is taken.
TEST_F (KeloDS, AnotherProductsStateIsRefusedAndChangesNothing)
{
    // The flag says whether the state is to be taken. Kelo Comp's is refused although it sets
    // globalEnable, because its other parameters are foreign and neither knob is among them. Kelo
    // Pro's is taken for its deesser_amount in spite of dyn_mode, and the last two contain nothing
    // foreign.
    const std::pair<const char*, bool> documents[]{
        {R"(<Kelo pluginName="Kelo Comp" pluginVersion="66816"><PARAM id="input_gain" value="-6"/><PARAM id="output_gain" value="3"/><PARAM id="mode" value="VOCAL"/><PARAM id="globalEnable" value="1"/><PRESET group="Factory Presets" name="Default" modified="0"/></Kelo>)", false},
        {R"(<Kelo pluginName="Kelo Tone" pluginVersion="66816"><PARAM id="tone_low" value="2"/><PARAM id="tone_hpf" value="0.3"/></Kelo>)", false},
        {R"(<Kelo><PARAM id="space_reverb_level" value="40"/></Kelo>)", false},
        {R"(<Kelo pluginName="Kelo Pro" pluginVersion="66816"><PARAM id="dyn_mode" value="0"/><PARAM id="deesser_amount" value="0.25"/></Kelo>)", true},
        {R"(<Kelo><PARAM id="deesser_freq" value="5"/><PARAM id="someday" value="1"/></Kelo>)", true},
        {R"(<Kelo><PARAM id="globalEnable" value="0"/></Kelo>)", true},
        {R"(<Kelo/>)", true},
    };

    for (const auto& [text, taken] : documents)
    {
        SCOPED_TRACE (text);
        for (const bool asPreset : {false, true})
        {
            // A new processor for each route, so that a state taken in one pass cannot influence
            // the next.
            ds = std::make_unique<KeloDSAudioProcessor>();
            ds->init();
            // Both knobs are moved off their defaults, so a refusal that still reset them would
            // show up in the comparison.
            setPlain (ds->deEsserAmountParameter, 0.6f);
            setPlain (ds->deEsserFreqParameter, 7.0f);
            const auto before = ds->getStateAsXml (false)->toString();

            const auto xml = juce::parseXML (juce::String (text));
            ASSERT_NE (xml, nullptr);
            juce::MemoryBlock chunk;
            // The host's route needs the document packed as a binary chunk, while the preset route
            // takes the XML itself.
            StateChunk::write (*xml, chunk);
            EXPECT_EQ (asPreset ? ds->setStateFromXml (*xml, true) : ds->loadStateChunk (chunk.getData(), (int) chunk.getSize()), taken) << asPreset;
            if (!taken)
                EXPECT_EQ (ds->getStateAsXml (false)->toString(), before) << asPreset;
        }
    }
}

TEST_F (KeloDS, ParameterTexts)
{
    auto* amount = ds->deEsserAmountParameter;
    auto* frequency = ds->deEsserFreqParameter;
    // The first four checks read the processor untouched, so they also fix the defaults: 5.2 kHz
    // and an amount of 0.
    EXPECT_EQ (frequency->getCurrentValueAsText(), "5.2");
    EXPECT_EQ (frequency->getLabel(), "kHz");
    EXPECT_EQ (amount->getLabel(), "%");
    EXPECT_EQ (amount->getCurrentValueAsText(), "0");

    struct Case
    {
        float value;
        const char* text;
    };
    for (const auto& c : {Case{10.0f, "10"}, Case{1.0f, "1.0"}, Case{5.2f, "5.2"}, Case{7.0f, "7.0"}})
    {
        setPlain (frequency, c.value);
        EXPECT_EQ (frequency->getCurrentValueAsText(), c.text) << c.value;
    }
    // The amount is stored as a fraction and shown as a percentage: 0.25 reads "25", and typing 40
    // further down gives 0.4.
    setPlain (amount, 0.25f);
    EXPECT_EQ (amount->getCurrentValueAsText(), "25");

    // Typed text: the number, converted by the parameter.
    auto& freq = static_cast<juce::AudioProcessorParameter&> (*frequency);
    // getValueForText returns a normalised value, which can go straight to setValueNotifyingHost.
    // The reference to the base class is needed because AudioParameterFloat overrides
    // getValueForText privately.
    freq.setValueNotifyingHost (freq.getValueForText ("7"));
    EXPECT_NEAR (frequency->get(), 7.0f, 1.0e-4f);
    EXPECT_EQ (frequency->getCurrentValueAsText(), "7.0");
    auto& amt = static_cast<juce::AudioProcessorParameter&> (*amount);
    amt.setValueNotifyingHost (amt.getValueForText ("40"));
    EXPECT_NEAR (amount->get(), 0.4f, 1.0e-6f);

    // The range is 1 x 10^t.
    EXPECT_NEAR (frequency->convertFrom0to1 (0.5f), std::sqrt (10.0f), 1.0e-4f);
    // Here t is the normalised value: 0.5 gives 10^0.5 = 3.162 kHz, and 5.2 kHz lies at log10
    // (5.2) = 0.716.
    EXPECT_NEAR (frequency->convertTo0to1 (5.2f), std::log10 (5.2f), 1.0e-5f);
}

TEST_F (KeloDS, NodeTreeAndMappers)
{
    EXPECT_EQ (ds->mainGraph.getName(), "graph");
    EXPECT_EQ (childNames (ds->mainGraph), (juce::StringArray{"deEsserGraph"}));
    ASSERT_NE (ds->getDeEsser().nodes().deEsserGraph, nullptr);
    EXPECT_EQ (childNames (nodeNamed (ds->mainGraph, "deEsserGraph")),
               (juce::StringArray{"deEsserSplitFilter", "deEsserSidechainFilter", "deEsserCompressor", "deEsserMeter",
                                  "deEsserInverter", "deEsserParamMapper", "deEsserFreqParamMapper"}));
    EXPECT_EQ (ds->mainGraph.getTag(), "Global");
    for (auto* node : nodeNamed (ds->mainGraph, "deEsserGraph").getChildren())
        EXPECT_EQ (node->getTag(), "Dyn") << node->getName();
    EXPECT_EQ (ds->getDeEsser().nodes().deEsserCompressor->getFlags(), 3);

    EXPECT_EQ (connectionsOf (ds->mainGraph), stereoPairs ({{"in", 0, "deEsserGraph", 0}, {"deEsserGraph", 0, "out", 0}}));
    // The input reaches the compressor twice, once directly and once through the split filter and
    // inverter, so the compressor works on the input minus the split signal. The split signal also
    // goes straight to the output. Without gain reduction the two paths add up to the input again,
    // which the test at amount zero relies on. The sidechain filter feeds the compressor's input 2
    // and only steers it.
    EXPECT_EQ (connectionsOf (*ds->getDeEsser().nodes().deEsserGraph),
               stereoPairs ({{"in", 0, "deEsserCompressor", 0},
                             {"deEsserCompressor", 0, "out", 0},
                             {"in", 0, "deEsserSplitFilter", 0},
                             {"deEsserSplitFilter", 0, "deEsserInverter", 0},
                             {"deEsserInverter", 0, "deEsserCompressor", 0},
                             {"deEsserSplitFilter", 0, "out", 0},
                             {"in", 0, "deEsserSidechainFilter", 0},
                             {"deEsserSidechainFilter", 0, "deEsserCompressor", 2},
                             {"deEsserCompressor", 2, "deEsserMeter", 0}}));
    // Each target is written as node, parameter and index. The amount knob drives one threshold,
    // the frequency knob two cutoffs.
    EXPECT_EQ (targetsOf (ds->getDeEsser().nodes().deEsserParamMapper), "deEsserCompressor/threshold/0");
    EXPECT_EQ (targetsOf (ds->getDeEsser().nodes().deEsserFreqParamMapper), "deEsserSplitFilter/cutoff/0,deEsserSidechainFilter/cutoff/0");

    // Mapper ids cut to 26 characters, as the "ds" preset addresses them.
    const juce::StringArray amountIds{"enable", "skew", "deEsserCompress/threshold/min", "deEsserCompress/threshold/max",
                                      "deEsserCompress/threshold/skew"};
    // The 26 characters include both slashes: deEsserSplitFilter (18) and /cutoff/ (8) just fit,
    // while deEsserSidechainFilter is cut to 18. With the longer /threshold/ (11), only 15
    // characters of the compressor's name remain. Renaming a node or parameter therefore changes
    // these ids and breaks presets that use them.
    const juce::StringArray freqIds{"enable", "skew", "deEsserSplitFilter/cutoff/min", "deEsserSplitFilter/cutoff/max",
                                    "deEsserSplitFilter/cutoff/skew", "deEsserSidechainFi/cutoff/min",
                                    "deEsserSidechainFi/cutoff/max", "deEsserSidechainFi/cutoff/skew"};
    for (const auto& id : amountIds)
        EXPECT_NE (ds->getDeEsser().nodes().deEsserParamMapper->findParameter (id), nullptr) << id;
    for (const auto& id : freqIds)
        EXPECT_NE (ds->getDeEsser().nodes().deEsserFreqParamMapper->findParameter (id), nullptr) << id;
    // Equal sizes show that the mappers have no parameters beyond the ids just looked up.
    EXPECT_EQ (ds->getDeEsser().nodes().deEsserParamMapper->getParameters().size(), amountIds.size());
    EXPECT_EQ (ds->getDeEsser().nodes().deEsserFreqParamMapper->getParameters().size(), freqIds.size());
}

TEST_F (KeloDS, ItsTwoBackgroundPresetsSetUpTheGraph)
{
    std::vector<juce::String> names;
    for (const auto& entry : ds->getBackgroundPresets())
        names.push_back (entry.first);
    // Sorting makes the comparison independent of the order in which the presets are stored.
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, (std::vector<juce::String>{"ds", "global"}));

    struct Case
    {
        const zufx::Processor* node;
        const char* id;
        const char* text;
    };
    // The expected values are texts, so the number of decimals and the plus sign are part of the
    // check.
    const Case cases[] = {
        {ds->getDeEsser().nodes().deEsserSplitFilter, "slope", "6"},
        {ds->getDeEsser().nodes().deEsserSidechainFilter, "slope", "36"},
        {ds->getDeEsser().nodes().deEsserSidechainFilter, "q", "0.733"},
        {ds->getDeEsser().nodes().deEsserCompressor, "attack", "0.300"},
        {ds->getDeEsser().nodes().deEsserCompressor, "release", "20.000"},
        {ds->getDeEsser().nodes().deEsserCompressor, "ratio", "8.000"},
        {ds->getDeEsser().nodes().deEsserCompressor, "knee", "0.00"},
        {ds->getDeEsser().nodes().deEsserMeter, "max", "+48.00"},
        {ds->getDeEsser().nodes().deEsserMeter, "hold", "1.000"},
        {ds->getDeEsser().nodes().deEsserParamMapper, "skew", "0.651"},
    };
    for (const auto& c : cases)
        expectPresetValue (nodeNamed (ds->mainGraph, "deEsserGraph"), c.node->getName(), c.id, c.text);
    // A normalised value below 0.5 means that bypass is off, so both filters take part in the
    // sound.
    for (auto* filter : {ds->getDeEsser().nodes().deEsserSplitFilter, ds->getDeEsser().nodes().deEsserSidechainFilter})
        EXPECT_LT (filter->findParameter ("bypass")->getValue(), 0.5f) << filter->getName();
}

TEST_F (KeloDS, KnobsMapOntoTheGraph)
{
    auto* split = ds->getDeEsser().nodes().deEsserSplitFilter->getCutoffParameter();
    auto* key = ds->getDeEsser().nodes().deEsserSidechainFilter->getCutoffParameter();
    auto* threshold = ds->getDeEsser().nodes().deEsserCompressor->findParameter ("threshold");

    // The key filter moves geometrically from 1 to 12 kHz over the knob's
    // normalised travel (log10 of its kHz); the split never moves.
    for (auto kHz : {1.0f, 5.2f, 10.0f})
    {
        setPlain (ds->deEsserFreqParameter, kHz);
        // At 1 kHz the logarithm is 0 and the key cutoff 1000 Hz, at 10 kHz it is 1 and the cutoff
        // 12000 Hz. The default 5.2 gives 12^0.716, about 5.93 kHz.
        const auto expectedKey = 1000.0 * std::pow (12.0, std::log10 ((double) kHz));
        EXPECT_NEAR (plainOf (key), expectedKey, expectedKey * 1.0e-3) << kHz;
        // The split cutoff is a target of the frequency mapper too, yet it must stay at the same
        // value for each knob position.
        EXPECT_NEAR (plainOf (split), 1638.0f, 1.0f) << kHz;
    }

    // The ends of the knob's travel are exact: no amount puts the threshold at 0 dB, the full
    // amount at -80 dB.
    for (auto [amount, dB] : {std::pair{0.0f, 0.0f}, std::pair{1.0f, -80.0f}})
    {
        setPlain (ds->deEsserAmountParameter, amount);
        EXPECT_NEAR (plainOf (threshold), dB, 1.0e-3f) << amount;
    }
    setPlain (ds->deEsserAmountParameter, 0.5f);
    // Halfway, only the bounds are checked, because the mapper's skew bends the curve and the
    // value need not be -40 dB.
    EXPECT_LT (plainOf (threshold), 0.0f);
    EXPECT_GT (plainOf (threshold), -80.0f);
}

TEST_F (KeloDS, AmountZeroPassesTheInputAtEveryFrequency)
{
    prepare();
    // A fixed seed gives the same noise in each run of the test, so a failure can be repeated.
    juce::Random random (3);
    for (auto kHz : {1.0f, 5.2f, 10.0f})
    {
        setPlain (ds->deEsserFreqParameter, kHz);
        // Adds noise between -0.1 and 0.1 to an 8 kHz sine, so the comparison covers a wide band
        // and not a single frequency. The sine is written first because the noise is added to what
        // the block holds.
        const auto [in, out] = run (20, [&random] (juce::AudioBuffer<float>& b, int start)
                                    {
                                        fillSine (b, rate, 8000.0, minus10dB, start);
                                        for (int ch = 0; ch < 2; ++ch)
                                            for (int i = 0; i < b.getNumSamples(); ++i)
                                                b.addSample (ch, i, 0.2f * (random.nextFloat() - 0.5f)); });
        // The largest difference of any sample in both channels. Comparing equal positions works
        // only because the processor adds no delay, which the latency check below also expects.
        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < in.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (out.getSample (ch, i) - in.getSample (ch, i)));
        EXPECT_LT (largest, 1.0e-5f) << kHz;
    }
    EXPECT_EQ (ds->getLatencySamples(), 0);
}

TEST_F (KeloDS, FullAmountTurnsSibilanceDownAndLetsTheVoiceThrough)
{
    prepare();
    setPlain (ds->deEsserAmountParameter, 1.0f);

    // 10 blocks of 480 samples are 0.1 s at 48 kHz. Leaving them out keeps the start of each tone,
    // before the gain has settled, out of the measurement.
    const auto from = 10 * blockSize; // after the onsets
    {
        // The 200 Hz tone stands for the voice and has to keep its level within 0.2 %, even with
        // the knob fully up.
        const auto [in, out] = run (30, sine (200.0, minus10dB));
        EXPECT_NEAR (rmsOf (out, 0, from) / rmsOf (in, 0, from), 1.0, 0.002);
    }
    {
        const auto [in, out] = run (30, sine (8000.0, minus10dB));
        const auto ratio = rmsOf (out, 0, from) / rmsOf (in, 0, from);
        // A ratio below 0.5 means more than 6 dB of reduction.
        EXPECT_LT (ratio, 0.5) << "the burst is turned down by " << juce::Decibels::gainToDecibels (ratio) << " dB";
    }
}

// The knob's curve uses a logarithm, which has no finite result for 0 or for negative numbers.
// Such values are sent in by three routes: typed text, a restored state and a normalised value
// from the host.
TEST_F (KeloDS, FrequenciesThatTheLogCannotTakeStayFinite)
{
    prepare();
    setPlain (ds->deEsserAmountParameter, 1.0f);
    auto& frequency = static_cast<juce::AudioProcessorParameter&> (*ds->deEsserFreqParameter);
    auto* key = ds->getDeEsser().nodes().deEsserSidechainFilter->getCutoffParameter();

    // Follows the value through the whole chain after each bad input: the normalised and plain
    // parameter, the key cutoff mapped from it, and the audio of four blocks.
    auto expectFinite = [&] (const juce::String& what)
    {
        EXPECT_TRUE (std::isfinite (frequency.getValue())) << what;
        EXPECT_TRUE (std::isfinite (ds->deEsserFreqParameter->get())) << what;
        EXPECT_GE (ds->deEsserFreqParameter->get(), 1.0f) << what;
        EXPECT_LE (ds->deEsserFreqParameter->get(), 10.0f) << what;
        EXPECT_TRUE (std::isfinite (plainOf (key))) << what;
        const auto [in, out] = run (4, sine (8000.0, minus10dB));
        EXPECT_TRUE (std::isfinite (out.getMagnitude (0, out.getNumSamples()))) << what;
        // Silence would pass the finite check as well, so the output must also carry some signal.
        EXPECT_GT (out.getRMSLevel (0, 0, out.getNumSamples()), 0.0f) << what;
    };

    for (const auto* text : {"-5", "0", "nan", "inf", "-inf"})
    {
        // Typed.
        frequency.setValueNotifyingHost (frequency.getValueForText (text));
        expectFinite (juce::String ("typed ") + text);

        // Restored from a state.
        juce::XmlElement state ("Kelo");
        state.setAttribute ("pluginName", "Kelo DS");
        state.setAttribute ("pluginVersion", "66816");
        auto* param = state.createNewChildElement ("PARAM");
        param->setAttribute ("id", "deesser_freq");
        // The value is stored as text, so words such as "nan" reach the state loader just as they
        // would from a saved document.
        param->setAttribute ("value", text);
        ds->setStateFromXml (state, false);
        expectFinite (juce::String ("restored ") + text);
    }

    // From a host, as a normalised value.
    for (auto value : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f})
    {
        // Nothing converts or parses the value on this route, so the parameter itself receives the
        // NaN, the infinity or the -1.
        frequency.setValueNotifyingHost (value);
        expectFinite ("hosted " + juce::String (value));
    }
}

TEST_F (KeloDS, ReportsNoLatency)
{
    EXPECT_FALSE (ds->reportLatency);
    prepare();
    // Nothing is reported before ready, when the timer reports what is pending: wait for it,
    // then deliver what it posted.
    ASSERT_TRUE (pumpUntil ([&]
                            { return ds->isReady(); }));
    // Being ready does not mean that the posted latency report has arrived, so the 0 is read only
    // after the delivery.
    deliverPendingWork();
    EXPECT_EQ (ds->getLatencySamples(), 0);
}

// A host's scan: create, read what it lists, destroy, no editor and no prepare. In the
// sanitizer tree LeakSanitizer and JUCE's leak detector check that nothing stays behind;
// here the processor must at least come and go many times with the same answers.
TEST (KeloDSScan, CreatesListsAndDestroysWithoutAnEditor)
{
    // Repeating the cycle shows whether anything left by one instance changes the answers of the
    // next.
    for (int round = 0; round < 20; ++round)
    {
        auto scanned = std::make_unique<KeloDSAudioProcessor>();
        scanned->init();
        EXPECT_EQ (scanned->getName(), "Kelo DS");
        EXPECT_EQ (scanned->getParameters().size(), 4) << "globalEnable, the two knobs and the host bypass";
        for (auto* parameter : scanned->getParameters())
            EXPECT_FALSE (parameter->getName (64).isEmpty());
        EXPECT_EQ (scanned->getBusCount (true), 1);
        EXPECT_EQ (scanned->getBusCount (false), 1);
        EXPECT_TRUE (scanned->checkBusesLayoutSupported (scanned->getBusesLayout()));
        // Destroyed before the messages are pumped, so that whatever the processor had posted is
        // handled once it no longer exists.
        scanned.reset();
        pumpMessages (2);
    }
}
} // namespace kelotest
