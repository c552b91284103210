/*
 * Drives a whole KeloToneAudioProcessor as a host does, through parameters, saved state and audio
 * blocks, and checks the values, presets, node graph and sound that result. Tests build their own
 * instances with makeTone(), and prepare() has to come before audio is played through one. Setting
 * a parameter reaches the filters and mappers within the call, but the report of a pushed filter
 * knob and the message for the curve wait for the message thread. Tests therefore pump the loop or
 * run the raised work before they count what HostEar and ChangeCounter heard.
 */
#include "products/tone/KeloToneAudioProcessor.h"

#include "convolution/ScopedAllocationCounter.h"
#include "dsp/Compressor.h"
#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/MessageThreadFlags.h"
#include "dsp/ParamMapper.h"
#include "fft/FFTDisplay.h"
#include "plugin/StateChunk.h"
#include "support/GraphTestSupport.h"
#include "support/PendingWork.h"
#include "support/RefusedStateTwin.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace kelotest
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

using Tone = KeloToneAudioProcessor;

std::unique_ptr<Tone> makeTone()
{
    // init() is a second step after the constructor, so a test starts from what it leaves behind:
    // the on-load preset, mode MODERN and air mode Modern, as AFreshInstance checks.
    auto tone = std::make_unique<Tone>();
    tone->init();
    return tone;
}

juce::AudioProcessorParameter* byId (juce::AudioProcessor& processor, const juce::String& id)
{
    // Parameters that carry no ID fail the cast and are skipped. An unknown ID gives null, which
    // the caller has to check.
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withId != nullptr && withId->getParameterID() == id)
            return parameter;
    return nullptr;
}

void setNormalised (juce::AudioProcessorParameter* parameter, float value)
{
    // Takes the 0 to 1 form, not the plain value: on a knob from -1 to 1, 0.7 means 0.4 and 0.5 is
    // the centre. Listeners run inside this call, even when the value is the one already set,
    // which AirModes relies on to load a preset again.
    parameter->setValueNotifyingHost (value);
}

float plainOf (juce::AudioProcessorParameter* parameter)
{
    // The parameter must be a RangedAudioParameter, as the result of the cast is used directly.
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
    return ranged->convertFrom0to1 (ranged->getValue());
}

bool isOn (const zufx::Processor* node, const char* id)
{
    // Switches are read in their 0 to 1 form, with one half and above as on. The node has to own a
    // parameter of that id.
    return node->findParameter (id)->getValue() >= 0.5f;
}

/** Counts what a host hears: parameter changes reported to the processor's listeners. */
struct HostEar : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        heard.push_back ({index, value});
        // Sticky: one report from another thread turns it false, and it stays so until a test sets
        // it back.
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    int count (const juce::AudioProcessorParameter* parameter) const
    {
        int n = 0;
        for (const auto& [index, value] : heard)
            n += index == parameter->getParameterIndex() ? 1 : 0;
        return n;
    }

    // Filled on whichever thread reports, without a lock, so a test that changes parameters on
    // another thread joins it before reading this.
    std::vector<std::pair<int, float>> heard;
    bool onMessageThread = true;
};

// Counts deliveries, not sends: a ChangeBroadcaster folds all messages sent before the next
// delivery into one callback.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** Runs numBlocks of a sine through the processor; returns the last block's output. */
juce::AudioBuffer<float> runSine (Tone& tone, double frequency, int numSamples, juce::AudioBuffer<float>* input = nullptr)
{
    // out collects each processed block at its own position, so the caller gets the whole run, as
    // long as the input and aligned with it sample by sample.
    juce::AudioBuffer<float> in (2, numSamples), out (2, numSamples), block (2, blockSize);
    juce::MidiBuffer midi;
    fillSine (in, rate, frequency, 0.25f, 0);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto n = std::min (blockSize, numSamples - start);
        // The last block may be shorter: 24000 samples make 46 blocks of 512 and one of 448. The
        // final argument lets the buffer shrink without giving up its memory.
        block.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, in, ch, start, n);
        tone.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);
    }
    // Callers that measure gain need the very input that was played; the others pass nothing and
    // skip the copy.
    if (input != nullptr)
        *input = in;
    return out;
}

void prepare (Tone& tone, double sampleRate = rate, int block = blockSize)
{
    // The channel layout and rate are set before prepareToPlay(), the order a host follows,
    // because prepareToPlay() does not store them on the processor by itself.
    tone.setPlayConfigDetails (2, 2, sampleRate, block);
    tone.prepareToPlay (sampleRate, block);
}
} // namespace

//==============================================================================
TEST (KeloTone, ParameterTable)
{
    auto tone = makeTone();
    EXPECT_EQ (tone->getName(), "Kelo Tone");

    struct Row
    {
        const char* id;
        const char* name;
        float start, end, defaultValue;
        bool meta;
    };
    const Row rows[] = {
        {"tone_low", "Tone Low", -1, 1, 0, false},
        {"tone_mid", "Tone Mid", -1, 1, 0, false},
        {"tone_high", "Tone High", -1, 1, 0, false},
        {"tone_low_freq", "Tone Low Freq", -1, 1, 0, false},
        {"tone_mid_freq", "Tone Mid Freq", -1, 1, 0, false},
        {"tone_high_freq", "Tone High Freq", -1, 1, 0, false},
        {"tone_lpf", "LPF Freq", 0, 1, 1, true},
        {"tone_hpf", "HPF Freq", 0, 1, 0, true},
        {"tone_exciter_gain", "Air Amount", 0, 1, 0, false},
    };

    juce::StringArray ids;
    for (auto* parameter : tone->getParameters())
        if (parameter != tone->getBypassParameter())
            ids.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->getParameterID());
    // The comparison heeds order as well as content, so a parameter that is inserted, dropped or
    // moved fails here, not only a renamed one.
    EXPECT_EQ (ids, (juce::StringArray{"globalEnable", "input_gain", "output_gain", "mode", "tone_low", "tone_mid", "tone_high",
                                       "tone_low_freq", "tone_mid_freq", "tone_high_freq", "tone_lpf", "tone_hpf",
                                       "tone_exciter_gain", "airMode"}));

    for (const auto& row : rows)
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (byId (*tone, row.id));
        ASSERT_NE (p, nullptr) << row.id;
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (64), row.name);
        EXPECT_EQ (p->getVersionHint(), 1) << row.id;
        EXPECT_EQ (p->range.start, row.start) << row.id;
        EXPECT_EQ (p->range.end, row.end) << row.id;
        // A skew of 1 keeps the range linear, so the plain value is a straight scaling of the 0 to
        // 1 value.
        EXPECT_EQ (p->range.skew, 1.0f) << row.id;
        EXPECT_EQ (p->get(), row.defaultValue) << row.id;
        EXPECT_EQ (p->getLabel(), "%") << row.id;
        // The two filter knobs are meta parameters because moving one can move the other. The flag
        // tells the host that a change here may change more than this parameter.
        EXPECT_EQ (p->isMetaParameter(), row.meta) << row.id;
        EXPECT_TRUE (p->isAutomatable()) << row.id;
    }

    auto* air = tone->airModeParameter;
    EXPECT_EQ (air->getParameterID(), "airMode");
    EXPECT_EQ (air->getName (64), "Air Mode");
    // Higher than the 1 of the tone knobs. JUCE uses this hint to keep the order of Audio Unit
    // parameters stable when new ones join, so the two numbers are not interchangeable.
    EXPECT_EQ (air->getVersionHint(), 2);
    EXPECT_EQ (air->choices, (juce::StringArray{"Modern", "Vintage"}));
    EXPECT_EQ (air->getCurrentValueAsText(), "Modern");

    // Texts: signed percent for the tone knobs, plain integer percent for the rest.
    struct Text
    {
        juce::AudioParameterFloat* parameter;
        float value;
        const char* text;
    };
    // The rows cover both signs, a value near zero and both formats. On a tone knob 0.7 percent
    // reads as "0" without a sign, while an air amount of 35.6 percent reads as "36".
    for (const auto& t : {Text{tone->toneMidParameter, 0.25f, "+25"}, Text{tone->toneMidParameter, -0.5f, "-50"},
                          Text{tone->toneMidParameter, 0.007f, "0"}, Text{tone->toneLowFreqParameter, 1.0f, "+100"},
                          Text{tone->toneLpfParameter, 1.0f, "100"}, Text{tone->toneExciterGainParameter, 0.356f, "36"}})
    {
        // getText() takes the 0 to 1 form, so -0.5 on a knob from -1 to 1 goes in as 0.25. The
        // cast to the base class is needed because AudioParameterFloat keeps its override private.
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (t.parameter)->getText (t.parameter->convertTo0to1 (t.value), 64), t.text) << t.parameter->getParameterID() << " " << t.value;
    }
    // The way back: the parser also returns the 0 to 1 form, so "35" becomes 0.675 and only
    // convertFrom0to1() turns that into 0.35. A leading plus sign has to be accepted too.
    for (const auto& [text, value] : {std::pair{"35", 0.35f}, std::pair{"+12", 0.12f}, std::pair{"-50", -0.5f}})
        EXPECT_NEAR (tone->toneMidParameter->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (tone->toneMidParameter)->getValueForText (text)), value, 1.0e-6f) << text;
}

TEST (KeloTone, ModesAndTheModesOldStatesMeant)
{
    auto tone = makeTone();
    EXPECT_EQ (tone->modeParameter->choices,
               (juce::StringArray{"MODERN", "CLEAR", "VINTAGE", "BRIT CLEAN", "VINTAGE TUBE", "NYC", "SHAPER"}));
    EXPECT_EQ (tone->modeParameter->getIndex(), 0);

    struct Mode
    {
        const char* preset;
        int icon, legacy;
    };
    // The rows follow the order of the choices above. The last number is the one old states stored
    // for that mode, and -1 marks a mode that has none.
    const Mode modes[] = {{"Modern", 0, 0}, {"Clear", 1, 1}, {"Vintage", 2, 2}, {"KeloTone_Tone_BritClean", 6, -1}, {"KeloTone_Tone_VintageTube", 5, -1}, {"NYC", 3, 3}, {"Shaper", 4, 4}};
    ASSERT_EQ (tone->modeList.size(), 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (tone->modeList[i].presetName, modes[i].preset);
        EXPECT_EQ (tone->modeList[i].iconIndex, modes[i].icon) << i;
        EXPECT_EQ (tone->modeList[i].legacyIndex, modes[i].legacy) << i;
    }

    // A state from before version 1 stored the legacy number.
    for (const auto& [stored, expected] : {std::pair{"3", "NYC"}, std::pair{"4", "SHAPER"}, std::pair{"1", "CLEAR"}, std::pair{"0", "MODERN"}})
    {
        // Built by hand with nothing but the plug-in's name and the mode, so the state carries no
        // version and its number has to be read as a legacy one.
        juce::XmlElement state ("Kelo");
        state.setAttribute ("pluginName", "Kelo Tone");
        auto* mode = state.createNewChildElement ("PARAM");
        mode->setAttribute ("id", "mode");
        mode->setAttribute ("value", stored);
        // Through the host's state call, as a session saved then comes back.
        juce::MemoryBlock chunk;
        StateChunk::write (state, chunk);
        tone->setStateInformation (chunk.getData(), (int) chunk.getSize());
        // A legacy 3 has to give NYC, which sits at index 5 in the present list. Read as a present
        // index it would give BRIT CLEAN.
        EXPECT_EQ (tone->modeParameter->getCurrentChoiceName(), expected) << stored;
    }
}

TEST (KeloTone, AFreshInstance)
{
    auto tone = makeTone();

    // Head filters: bypassed and hidden at the ends of their travel, set up by the on-load preset.
    for (auto* filter : {tone->getToneFilters().nodes().tonePreHPF, tone->getToneFilters().nodes().tonePreLPF})
    {
        EXPECT_TRUE (isOn (filter, "bypass")) << filter->getName();
        EXPECT_FALSE (isOn (filter, "display")) << filter->getName();
        EXPECT_NEAR (plainOf (filter->getSlopeParameter()), 18.0f, 1.0e-4f);
        EXPECT_NEAR (plainOf (filter->getCrossFadeTimeParameter()), 0.05f, 1.0e-5f);
        EXPECT_TRUE (filter->delayBypassFade);
    }
    EXPECT_EQ (tone->getToneFilters().nodes().tonePreHPF->getSelectedType(), zufx::IIRFilter::highPassButterworth);
    EXPECT_EQ (tone->getToneFilters().nodes().tonePreLPF->getSelectedType(), zufx::IIRFilter::lowPassButterworth);

    EXPECT_EQ (tone->getTone().nodes().eqFFTDisplay->getFFTSize(), 1024);
    EXPECT_EQ (tone->getTone().nodes().eqFFTDisplay->findParameter ("windowingMethod")->getCurrentValueAsText(), "Kaiser");

    // Mode MODERN and air mode Modern are loaded.
    EXPECT_EQ (tone->getTone().nodes().eqBand[0]->getSelectedType(), zufx::IIRFilter::highPassButterworth);
    auto& root = tone->mainGraph;
    expectPresetValue (root, "exciterFilterA", "cutoff", "3.0k");
    expectPresetValue (root, "exciterFilterA", "slope", "12");
    expectPresetValue (root, "exciterCompressorC", "threshold", "-30.800");
    expectPresetValue (root, "exciterCompressorD", "attack", "1.400");
    expectPresetValue (root, "exciterCompressorE", "gain", "+16.100");
    expectPresetValue (root, "exciterParamMapper", "skew", "0.686");

    std::vector<juce::String> names;
    for (const auto& entry : tone->getBackgroundPresets())
        names.push_back (entry.first);
    // Sorted so that the order in which the presets are stored does not matter. The comparison is
    // case-sensitive, which puts "global" after all the capitalised names.
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, (std::vector<juce::String>{"Clear", "KeloPro_AirSlider_Modern", "KeloPro_AirSlider_Vintage",
                                                 "KeloTone_Tone_BritClean", "KeloTone_Tone_VintageTube", "KeloTone_onLoad",
                                                 "Modern", "NYC", "Shaper", "Vintage", "global"}));
}

TEST (KeloTone, NodeTreeTagsAndMappers)
{
    auto tone = makeTone();
    const auto t = tone->getTone().nodes();

    EXPECT_EQ (childNames (tone->mainGraph),
               (juce::StringArray{"inputGain", "inputMeter", "outputGain", "outputMeter", "tonePreHPF", "tonePreLPF",
                                  "toneHPFParamMapper", "toneLPFParamMapper", "toneGraph"}));
    EXPECT_EQ (childNames (nodeNamed (tone->mainGraph, "toneGraph")),
               (juce::StringArray{"eqBand[0]", "eqBand[1]", "eqBand[2]", "eqBand[3]", "eqBand[4]", "eqBand[5]", "eqFFTDisplay",
                                  "eqParamMapper[tone_low]", "eqParamMapper[tone_mid]", "eqParamMapper[tone_high]",
                                  "eqFreqParamMapper[tone_low]", "eqFreqParamMapper[tone_mid]", "eqFreqParamMapper[tone_high]",
                                  "exciterGraph", "toneTrim"}));
    EXPECT_EQ (childNames (nodeNamed (tone->mainGraph, "exciterGraph")),
               (juce::StringArray{"exciterGain", "exciterFilterA", "exciterFilterB", "exciterCompressorC", "exciterCompressorD",
                                  "exciterCompressorE", "exciterParamMapper"}));

    // The root is one unbranched chain: input gain and meter, the two head filters, the tone
    // graph, then output gain and meter. The head filters therefore shape what both the equaliser
    // and the exciter receive.
    EXPECT_EQ (connectionsOf (tone->mainGraph),
               stereoPairs ({{"in", 0, "inputGain", 0}, {"inputGain", 0, "inputMeter", 0}, {"inputMeter", 0, "tonePreHPF", 0}, {"tonePreHPF", 0, "tonePreLPF", 0}, {"tonePreLPF", 0, "toneGraph", 0}, {"toneGraph", 0, "outputGain", 0}, {"outputGain", 0, "outputMeter", 0}, {"outputMeter", 0, "out", 0}}));
    // The six bands run in series and the exciter runs beside them from the same input, so it does
    // not hear the equaliser. Both meet at toneTrim. The FFT display hangs off the last band with
    // no output connection, so it cannot alter the sound.
    EXPECT_EQ (connectionsOf (*t.toneGraph),
               stereoPairs ({{"in", 0, "eqBand[0]", 0}, {"eqBand[0]", 0, "eqBand[1]", 0}, {"eqBand[1]", 0, "eqBand[2]", 0}, {"eqBand[2]", 0, "eqBand[3]", 0}, {"eqBand[3]", 0, "eqBand[4]", 0}, {"eqBand[4]", 0, "eqBand[5]", 0}, {"eqBand[5]", 0, "eqFFTDisplay", 0}, {"eqBand[5]", 0, "toneTrim", 0}, {"toneTrim", 0, "out", 0}, {"in", 0, "exciterGraph", 0}, {"exciterGraph", 0, "toneTrim", 0}}));
    // Three paths leave exciterGain and are summed at the output: the direct one, one through
    // filter A and compressor C, and one through filter B and compressors D and E. As the gain
    // sits ahead of all three, turning it down silences the whole exciter.
    EXPECT_EQ (connectionsOf (*t.exciterGraph),
               stereoPairs ({{"in", 0, "exciterGain", 0}, {"exciterGain", 0, "out", 0}, {"exciterGain", 0, "exciterFilterA", 0}, {"exciterFilterA", 0, "exciterCompressorC", 0}, {"exciterCompressorC", 0, "out", 0}, {"exciterGain", 0, "exciterFilterB", 0}, {"exciterFilterB", 0, "exciterCompressorD", 0}, {"exciterCompressorD", 0, "exciterCompressorE", 0}, {"exciterCompressorE", 0, "out", 0}}));

    // Only the base's four nodes stay "Global".
    for (auto* node : tone->mainGraph.getChildren())
    {
        const juce::StringArray global{"inputGain", "inputMeter", "outputGain", "outputMeter"};
        EXPECT_EQ (node->getTag(), global.contains (node->getName()) ? "Global" : "Tone") << node->getName();
    }
    for (const auto* name : {"toneGraph", "exciterGraph"})
        for (auto* node : nodeNamed (tone->mainGraph, name).getChildren())
            EXPECT_EQ (node->getTag(), "Tone") << node->getName();

    EXPECT_EQ (targetsOf (tone->getToneFilters().nodes().toneHPFParamMapper), "tonePreHPF/cutoff/0");
    EXPECT_EQ (targetsOf (tone->getToneFilters().nodes().toneLPFParamMapper), "tonePreLPF/cutoff/0");
    // Each tone knob drives two neighbouring bands: knob k moves gain and q of bands 2k and 2k +
    // 1, so the high knob, index 2, owns bands 4 and 5. The frequency mappers below pair the bands
    // in the same way.
    EXPECT_EQ (targetsOf (t.eqParamMapper[0]), "eqBand[0]/gain/3,eqBand[0]/q/2,eqBand[1]/gain/3,eqBand[1]/q/2");
    EXPECT_EQ (targetsOf (t.eqParamMapper[1]), "eqBand[2]/gain/3,eqBand[2]/q/2,eqBand[3]/gain/3,eqBand[3]/q/2");
    EXPECT_EQ (targetsOf (t.eqParamMapper[2]), "eqBand[4]/gain/3,eqBand[4]/q/2,eqBand[5]/gain/3,eqBand[5]/q/2");
    EXPECT_EQ (targetsOf (t.eqFreqParamMapper[0]), "eqBand[0]/cutoff/0,eqBand[1]/cutoff/0");
    EXPECT_EQ (targetsOf (t.eqFreqParamMapper[1]), "eqBand[2]/cutoff/0,eqBand[3]/cutoff/0");
    EXPECT_EQ (targetsOf (t.eqFreqParamMapper[2]), "eqBand[4]/cutoff/0,eqBand[5]/cutoff/0");
    EXPECT_EQ (targetsOf (t.exciterParamMapper), "exciterGain/gain/0");
    EXPECT_EQ (t.exciterFilterA->getSelectedType(), zufx::IIRFilter::highPassButterworth);
    EXPECT_EQ (t.exciterFilterA->findParameter ("display"), nullptr);
    EXPECT_EQ (t.exciterCompressorC->getFlags(), 0);

    // The head filters' mappers keep full range: 20 x 1000^value Hz.
    setNormalised (tone->toneHpfParameter, 0.3f);
    // For the knob at 0.3 this expects about 158.9 Hz.
    EXPECT_NEAR (plainOf (tone->getToneFilters().nodes().tonePreHPF->getCutoffParameter()), 20.0 * std::pow (1000.0, 0.3), 0.1);
}

//==============================================================================
TEST (KeloTone, TheFilterKnobsKeepHalfAnOctaveApartAndTheHostHearsOfIt)
{
    struct Case
    {
        const char* what;
        float firstHpf, firstLpf; // set in this order
        bool thenHpf;             // which knob moves last
        float value;
        float expectedHpf, expectedLpf;
        int lpfReports, hpfReports; // what the host hears of the last move
    };
    // A pushed knob lands half an octave away, which on this scale is 0.5 / log2 (1000) =
    // 0.050172: from 0.5 the low-pass goes to 0.550172, and from 0.2 the high-pass goes to
    // 0.149828. In hertz the first pair is about 632 and 894, a ratio of the square root of 2.
    // With the high-pass at 0.98 the target would lie beyond 1, where the low-pass already is, so
    // nothing changes and nothing is reported.
    const Case cases[] = {
        {"hpf pushes lpf", 0.0f, 0.52f, true, 0.5f, 0.5f, 0.550172f, 1, 1},
        {"lpf pushes hpf", 0.18f, 1.0f, false, 0.2f, 0.149828f, 0.2f, 1, 1},
        {"lpf at its end cannot move", 0.0f, 1.0f, true, 0.98f, 0.98f, 1.0f, 0, 1},
        {"far enough apart", 0.0f, 0.6f, true, 0.55f, 0.55f, 0.6f, 0, 1},
    };
    for (const auto& c : cases)
    {
        auto tone = makeTone();
        setNormalised (tone->toneHpfParameter, c.firstHpf);
        setNormalised (tone->toneLpfParameter, c.firstLpf);

        HostEar ear;
        // Added after the two starting positions are set, so their reports are not counted with
        // those of the last move.
        tone->addListener (&ear);
        setNormalised (c.thenHpf ? tone->toneHpfParameter : tone->toneLpfParameter, c.value);
        // The pushed knob is announced on the message thread, outside the callback: run that now.
        zufx::MessageThreadFlags::runRaisedWork();
        tone->removeListener (&ear);

        EXPECT_NEAR (tone->toneHpfParameter->get(), c.expectedHpf, 2.0e-6f) << c.what;
        EXPECT_NEAR (tone->toneLpfParameter->get(), c.expectedLpf, 2.0e-6f) << c.what;
        // One report each: the pushed knob's notification ends the recursion.
        EXPECT_EQ (ear.count (tone->toneLpfParameter), c.lpfReports) << c.what;
        // The moved knob reports once as well: a second report would mean that the pushed knob had
        // pushed back.
        EXPECT_EQ (ear.count (tone->toneHpfParameter), c.hpfReports) << c.what;

        // The filters play what the knobs say.
        EXPECT_NEAR (plainOf (tone->getToneFilters().nodes().tonePreHPF->getCutoffParameter()), 20.0 * std::pow (1000.0, tone->toneHpfParameter->get()), 0.05) << c.what;
        EXPECT_NEAR (plainOf (tone->getToneFilters().nodes().tonePreLPF->getCutoffParameter()), 20.0 * std::pow (1000.0, tone->toneLpfParameter->get()), 0.5) << c.what;
    }
}

TEST (KeloTone, AKnobPushedOffTheMessageThreadHoldsItsValueAtOnceAndReachesTheHostOnTheMessageThread)
{
    auto tone = makeTone();
    setNormalised (tone->toneLpfParameter, 0.52f);
    HostEar ear;
    tone->addListener (&ear);

    std::thread automation ([&]
                            {
                                // As a host's automation does: the value, then the listeners.
                                auto& hpf = static_cast<juce::AudioProcessorParameter&> (*tone->toneHpfParameter);
                                // setValue() stores the value without telling anyone. The next
                                // call runs the listeners on this same thread, so the push of the
                                // low-pass knob happens off the message thread.
                                hpf.setValue (0.5f);
                                hpf.sendValueChangedMessageToListeners (0.5f); });
    // Joined before anything is checked, so the values and the ear's list are complete and no
    // longer being written.
    automation.join();

    // The pushed knob and its filter hold the value before the host hears of it.
    EXPECT_NEAR (plainOf (tone->getToneFilters().nodes().tonePreLPF->getCutoffParameter()), 20.0 * std::pow (1000.0, 0.550172), 0.5);
    EXPECT_NEAR (tone->toneLpfParameter->get(), 0.550172f, 2.0e-6f);
    // The high-pass knob's own report came from the automation thread and turned the flag false.
    // It is set back here so that it speaks for the pushed knob's report alone.
    ear.onMessageThread = true;
    const auto before = ear.count (tone->toneLpfParameter);
    // The message loop has not run since the push, so a report heard by now would have come from
    // the automation thread.
    EXPECT_EQ (before, 0);

    EXPECT_TRUE (pumpUntil ([&]
                            { return ear.count (tone->toneLpfParameter) > 0; }));
    EXPECT_EQ (ear.count (tone->toneLpfParameter), 1);
    EXPECT_TRUE (ear.onMessageThread);
    // The late report must not move the knob again: the value is still the one it took during the
    // push.
    EXPECT_NEAR (tone->toneLpfParameter->get(), 0.550172f, 2.0e-6f);
    tone->removeListener (&ear);
}

TEST (KeloTone, HeadFiltersLeaveTheSignalStrictlyPastTheirThresholds)
{
    auto tone = makeTone();
    struct Case
    {
        float hpf, lpf;
        bool hpfBypassed, lpfBypassed;
    };
    // The rows sit on both sides of each limit: 0.0099 leaves the high-pass bypassed and 0.01
    // switches it in, mirrored by 0.9901 and 0.99 for the low-pass. One instance goes through all
    // rows, so the last one also checks that the high-pass drops out again. The knobs stay far
    // enough apart that neither pushes the other.
    for (const auto& c : {Case{0.0f, 1.0f, true, true}, Case{0.0099f, 0.9901f, true, true}, Case{0.01f, 0.99f, false, false},
                          Case{0.3f, 0.9f, false, false}, Case{0.0f, 0.99f, true, false}})
    {
        setNormalised (tone->toneHpfParameter, c.hpf);
        setNormalised (tone->toneLpfParameter, c.lpf);
        EXPECT_EQ (isOn (tone->getToneFilters().nodes().tonePreHPF, "bypass"), c.hpfBypassed) << c.hpf;
        EXPECT_EQ (isOn (tone->getToneFilters().nodes().tonePreHPF, "display"), !c.hpfBypassed) << c.hpf;
        EXPECT_EQ (isOn (tone->getToneFilters().nodes().tonePreLPF, "bypass"), c.lpfBypassed) << c.lpf;
        EXPECT_EQ (isOn (tone->getToneFilters().nodes().tonePreLPF, "display"), !c.lpfBypassed) << c.lpf;
    }
}

// What the curve hears of the changes so far, whatever the load: work raised off the
// message thread is run, then the broadcaster's pending message delivered.
void deliverCurveMessages (Tone& tone)
{
    // The order matters: the raised work can itself send a change message, which is pending only
    // afterwards. The other way round, that message would be counted for the next change.
    zufx::MessageThreadFlags::runRaisedWork();
    tone.eqChangeBroadcaster.dispatchPendingMessages();
}

TEST (KeloTone, ChangeMessagesForTheCurve)
{
    auto tone = makeTone();
    // The dispatch's own messages: the filters' broadcasts (heard through
    // changeListenerCallback, checked below) are kept out.
    for (int band = 0; band < 6; ++band)
        nodeNamed<zufx::IIRFilter> (tone->mainGraph, "eqBand[" + juce::String (band) + "]").removeChangeListener (tone.get());
    ChangeCounter counter;
    tone->eqChangeBroadcaster.addChangeListener (&counter);
    pumpMessages (30);
    // What building the processor left pending has been delivered by now and does not belong to
    // any case.
    counter.count = 0;

    struct Case
    {
        const char* what;
        std::function<void()> change;
        int messages;
    };
    juce::ChangeBroadcaster other;
    // The first three rows count what the parameter change itself sends. The frequency knob shows
    // 0 because the processor no longer listens to the bands here. The last three call the
    // callback directly: it has to ignore null and any source that is not a filter, and pass a
    // filter's change on.
    const Case cases[] = {
        {"tone_low", [&]
         { setNormalised (tone->toneLowParameter, 0.7f); },
         1},
        {"tone_low_freq", [&]
         { setNormalised (tone->toneLowFreqParameter, 0.7f); },
         0},
        {"air amount", [&]
         { setNormalised (tone->toneExciterGainParameter, 0.7f); },
         0},
        {"null source", [&]
         { tone->changeListenerCallback (nullptr); },
         0},
        {"not a filter", [&]
         { tone->changeListenerCallback (&other); },
         0},
        {"a filter", [&]
         { tone->changeListenerCallback (&nodeNamed<zufx::IIRFilter> (tone->mainGraph, "eqBand[2]")); },
         1},
    };
    for (const auto& c : cases)
    {
        // Earlier changes' messages are delivered first; then this change's, whatever the load.
        deliverCurveMessages (*tone);
        counter.count = 0;
        c.change();
        deliverCurveMessages (*tone);
        EXPECT_EQ (counter.count, c.messages) << c.what;
    }
    tone->eqChangeBroadcaster.removeChangeListener (&counter);
}

//==============================================================================
TEST (KeloTone, ModeSwitches)
{
    auto tone = makeTone();
    auto* band0 = tone->getTone().nodes().eqBand[0];

    // The choice's index is turned into the 0 to 1 form: with seven modes, index 1 becomes 1/6 and
    // index 4 becomes 4/6.
    setNormalised (tone->modeParameter, tone->modeParameter->convertTo0to1 (1.0f)); // CLEAR
    EXPECT_EQ (band0->getSelectedType(), zufx::IIRFilter::peak);
    EXPECT_TRUE (isOn (band0, "bypass"));

    setNormalised (tone->modeParameter, tone->modeParameter->convertTo0to1 (0.0f)); // MODERN
    EXPECT_EQ (band0->getSelectedType(), zufx::IIRFilter::highPassButterworth);
    EXPECT_NEAR (plainOf (band0->getSlopeParameter()), 12.0f, 1.0e-4f);
    // Band 0 was a bypassed peak in CLEAR, so returning to MODERN has to restore its type, slope,
    // cutoff and bypass together.
    EXPECT_NEAR (plainOf (band0->getCutoffParameter()), 36.0f, 0.2f);
    EXPECT_FALSE (isOn (band0, "bypass"));
    EXPECT_FALSE (isOn (band0, "display"));

    // VINTAGE TUBE: band 0 follows the low-frequency knob, 129 to 347 Hz, geometric in between.
    setNormalised (tone->modeParameter, tone->modeParameter->convertTo0to1 (4.0f));
    EXPECT_EQ (band0->getSelectedType(), zufx::IIRFilter::peak);
    // The centre is the geometric mean of the two ends: the square root of 129 x 347 is 211.57,
    // where a linear mapping would give 238.
    for (const auto& [knob, hz] : {std::pair{0.0f, 211.57f}, std::pair{-1.0f, 129.0f}, std::pair{1.0f, 347.0f}})
    {
        setNormalised (tone->toneLowFreqParameter, tone->toneLowFreqParameter->convertTo0to1 (knob));
        // The tolerance is one percent of the target, since a fixed number of hertz would be
        // stricter at the top than at the bottom.
        EXPECT_NEAR (plainOf (band0->getCutoffParameter()), hz, hz * 0.01f) << knob;
    }

    // Changing modes never touches the head filters' automatic bypass.
    EXPECT_TRUE (isOn (tone->getToneFilters().nodes().tonePreHPF, "bypass"));
    EXPECT_TRUE (isOn (tone->getToneFilters().nodes().tonePreLPF, "bypass"));
}

TEST (KeloTone, AirModes)
{
    auto tone = makeTone();
    auto& root = tone->mainGraph;

    setNormalised (tone->airModeParameter, 1.0f);
    expectPresetValue (root, "exciterFilterA", "cutoff", "3.5k");
    expectPresetValue (root, "exciterFilterA", "slope", "6");
    expectPresetValue (root, "exciterFilterB", "cutoff", "7.5k");
    expectPresetValue (root, "exciterCompressorC", "ratio", "5.244");
    expectPresetValue (root, "exciterCompressorC", "knee", "25.75");
    expectPresetValue (root, "exciterCompressorE", "ratio", "7.215");

    // Selecting it again loads it again.
    setNormalised (tone->getTone().nodes().exciterFilterA->getSlopeParameter(), 1.0f);
    setNormalised (tone->airModeParameter, 1.0f);
    expectPresetValue (root, "exciterFilterA", "slope", "6");

    setNormalised (tone->airModeParameter, 0.0f);
    expectPresetValue (root, "exciterFilterA", "cutoff", "3.0k");
    expectPresetValue (root, "exciterCompressorC", "ratio", "4.000");

    // The state keeps the air mode by name.
    setNormalised (tone->airModeParameter, 1.0f);
    auto state = tone->getStateAsXml (false);
    ASSERT_NE (state, nullptr);
    auto* air = state->getChildByAttribute ("id", "airMode");
    ASSERT_NE (air, nullptr);
    // Stored as text, so the meaning of a saved state does not depend on the position of the
    // choice in its list.
    EXPECT_EQ (air->getStringAttribute ("value"), "Vintage");
    auto other = makeTone();
    other->setStateFromXml (*state, false);
    EXPECT_EQ (other->airModeParameter->getIndex(), 1);
    // Restoring has to load the preset too: the index alone would leave the exciter at the 3.0k of
    // the Modern air mode.
    expectPresetValue (other->mainGraph, "exciterFilterA", "cutoff", "3.5k");
}

//==============================================================================
TEST (KeloTone, AirAmountZeroEqualsTheExciterMuted)
{
    for (int airMode : {0, 1})
    {
        auto atZero = makeTone();
        auto muted = makeTone();
        for (auto* t : {atZero.get(), muted.get()})
        {
            setNormalised (t->airModeParameter, (float) airMode);
            prepare (*t);
        }
        // The first instance keeps the air amount's default of 0. The second gets a clearly
        // audible 0.8 and is then muted, so equal outputs show that an amount of zero leaves no
        // residue, not even through the compressors.
        setNormalised (muted->toneExciterGainParameter, 0.8f);
        setNormalised (muted->getTone().nodes().exciterGraph->getMuteParameter(), 1.0f);

        const auto a = runSine (*atZero, 3000.0, 24000);
        const auto b = runSine (*muted, 3000.0, 24000);
        float largest = 0.0f;
        // 12000 samples are a quarter of a second at this rate, half of the run.
        for (int i = 12000; i < a.getNumSamples(); ++i) // after the mute's fade
            largest = std::max (largest, std::abs (a.getSample (0, i) - b.getSample (0, i)));
        EXPECT_LT (largest, 1.0e-6f) << airMode;
        // Guards against a hollow pass: two silent outputs would be equal as well. The input's RMS
        // is 0.25 / sqrt (2), about 0.177, so 0.1 shows that the dry signal comes through.
        EXPECT_GT (rmsOf (a, 0, 12000), 0.1) << airMode;
    }
}

TEST (KeloTone, TheEqualiserPlaysItsBandsDesigns)
{
    struct Setting
    {
        int mode;
        float low, mid, high, lowFreq, midFreq, highFreq;
    };
    // The values are plain knob positions from -1 to 1. The modes are given by index and include
    // the one whose band 0 is a high-pass, which needs a different reference design below.
    const Setting settings[] = {
        {0, 0.6f, -0.4f, 0.8f, 0.0f, 0.3f, -0.5f}, // MODERN: band 0 a high-pass
        {1, -0.7f, 0.5f, -0.3f, 0.5f, -0.2f, 0.9f},
        {4, 0.9f, -0.9f, 0.5f, -0.6f, 0.6f, 0.0f},
        {6, -0.5f, 1.0f, -1.0f, 1.0f, -1.0f, 0.4f},
    };
    const double frequencies[] = {50, 120, 300, 700, 1500, 3000, 6000, 10000, 16000};

    for (const auto& s : settings)
    {
        auto tone = makeTone();
        prepare (*tone);
        // Converts the plain value first: 0.6 on a knob from -1 to 1 is set as 0.8.
        auto set = [&] (juce::AudioParameterFloat* p, float v)
        { setNormalised (p, p->convertTo0to1 (v)); };
        setNormalised (tone->modeParameter, tone->modeParameter->convertTo0to1 ((float) s.mode));
        set (tone->toneLowParameter, s.low);
        set (tone->toneMidParameter, s.mid);
        set (tone->toneHighParameter, s.high);
        set (tone->toneLowFreqParameter, s.lowFreq);
        set (tone->toneMidFreqParameter, s.midFreq);
        set (tone->toneHighFreqParameter, s.highFreq);

        for (auto f : frequencies)
        {
            // Each band from its own settings, through JUCE's designs of its type.
            double expected = 1.0;
            // The bands are in series, so their magnitudes multiply. The air amount stays at 0 and
            // the head filters stay bypassed, which keeps both out of the expected value.
            for (auto* band : tone->getTone().nodes().eqBand)
            {
                // A bypassed band passes the signal unchanged and counts as a factor of 1,
                // whatever its other settings say.
                if (band->getBypassParameter()->get())
                    continue;
                const auto cutoff = (double) band->getCutoffParameter()->get();
                if (band->getSelectedType() == zufx::IIRFilter::highPassButterworth)
                {
                    // Each order of a Butterworth filter adds 6 dB per octave, so a slope of 12
                    // gives order 2. The design returns second-order sections, whose magnitudes
                    // multiply like those of the bands.
                    const auto order = juce::roundToInt (band->getSlopeParameter()->get() / 6.0f);
                    for (auto& section : juce::dsp::FilterDesign<double>::designIIRHighpassHighOrderButterworthMethod (cutoff, rate, order))
                        expected *= section->getMagnitudeForFrequency (f, rate);
                }
                else
                {
                    // The gain parameter is in decibels while makePeakFilter() wants a linear
                    // factor, so 6 dB would go in as about 1.995.
                    const auto gain = juce::Decibels::decibelsToGain ((double) band->getGainParameter()->get(), -200.0);
                    expected *= juce::dsp::IIR::Coefficients<double>::makePeakFilter (rate, cutoff, band->getQParameter()->get(), gain)
                                    ->getMagnitudeForFrequency (f, rate);
                }
            }

            juce::AudioBuffer<float> in;
            const auto out = runSine (*tone, f, 48000, &in);
            // Whole periods after the bands have settled.
            const auto periods = std::floor (0.4 * f);
            const auto length = juce::roundToInt (periods * rate / f);
            const auto from = 48000 - length;
            // Both levels are taken over the same window, so the sine's own amplitude cancels and
            // only the gain remains.
            const auto measured = rmsOf (out, 0, from) / rmsOf (in, 0, from);
            // Compared in decibels, so that a cut is held to the same relative accuracy as a
            // boost.
            EXPECT_NEAR (juce::Decibels::gainToDecibels (measured), juce::Decibels::gainToDecibels (expected), 0.05)
                << "mode " << s.mode << " at " << f << " Hz";
        }
    }
}

TEST (KeloTone, FiniteAtEveryRateAndBlockSize)
{
    for (double sampleRate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
        for (int block : {1, 31, 512, 4096})
        {
            // A new instance for each pair of rate and block size: a bad value caught in a
            // filter's memory would otherwise carry over and blame the wrong combination.
            auto tone = makeTone();
            prepare (*tone, sampleRate, block);
            // Extremes everywhere: full boosts, filters close together, air at full.
            for (auto* p : {tone->toneLowParameter, tone->toneMidParameter, tone->toneHighParameter, tone->toneExciterGainParameter,
                            tone->toneHighFreqParameter})
                setNormalised (p, 1.0f);
            setNormalised (tone->toneLowFreqParameter, 0.0f);
            setNormalised (tone->toneHpfParameter, 0.6f);
            // Only 0.01 above the high-pass knob, so this also pushes that knob down, to about
            // 0.56, and the two filters end up as close as the processor lets them.
            setNormalised (tone->toneLpfParameter, 0.61f);
            setNormalised (tone->airModeParameter, 1.0f);

            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            // A fixed seed repeats the same noise on each run, so a failure can be reproduced.
            juce::Random random (7);
            bool finite = true;
            for (int done = 0, n = 0; done < (int) sampleRate / 4; done += block, ++n)
            {
                // The mode changes while sound is running, every 16 blocks, and wraps after the
                // seventh. Dividing by 6 turns the index into the 0 to 1 form: n = 32 gives mode
                // 2, set as 2/6.
                if (n % 16 == 0)
                    setNormalised (tone->modeParameter, (float) ((n / 16) % 7) / 6.0f);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
                tone->processBlock (buffer, midi);
                // The result is gathered in one flag, so a failure gives one message per
                // combination and not one per sample.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        finite = finite && std::isfinite (buffer.getSample (ch, i));
            }
            EXPECT_TRUE (finite) << sampleRate << " Hz, " << block;
        }
}

TEST (KeloTone, AutomationOnTheAudioThreadAllocatesNothing)
{
    auto tone = makeTone();
    prepare (*tone);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Both filter knobs are in the list so that pushing happens too, and both choices so that
    // whole presets are loaded. The list and the buffers are made before the counter starts, so
    // they do not count.
    std::vector<juce::AudioProcessorParameter*> automated{tone->toneHpfParameter, tone->toneLpfParameter, tone->modeParameter,
                                                          tone->airModeParameter, tone->toneLowParameter, tone->toneMidFreqParameter,
                                                          tone->toneExciterGainParameter};
    size_t allocations = 0;
    // A thread of its own, because the processor treats changes on the message thread differently
    // from those that arrive on another one.
    std::thread audio ([&]
                       {
                           // A first pass lets the blocks settle into their buffers.
                           for (int pass = 0; pass < 2; ++pass)
                           {
                               ScopedAllocationCounter counter;
                               for (int n = 0; n < 64; ++n)
                               {
                                   for (size_t k = 0; k < automated.size(); ++k)
                                   {
                                       auto& p = *automated[k];
                                       // Steps through tenths from 0 to 1: block 1 gives parameter
                                       // 2 the value (7 + 6) % 11 / 10 = 0.2. As 7 and 11 share no
                                       // factor, a parameter takes a new value in each block and
                                       // meets all eleven within eleven blocks.
                                       const auto v = (float) ((n * 7 + (int) k * 3) % 11) / 10.0f;
                                       // The same two steps as a host's automation, with the
                                       // listeners, and so the preset loads and pushes, running
                                       // inside the counted stretch.
                                       p.setValue (v);
                                       p.sendValueChangedMessageToListeners (v);
                                   }
                                   // The start sample moves on by one block each time, so the sine
                                   // continues without a jump. It is filled while the counter
                                   // runs, so this helper may not allocate either.
                                   fillSine (buffer, rate, 440.0, 0.5f, n * blockSize);
                                   tone->processBlock (buffer, midi);
                               }
                               // The second pass overwrites the count of the first, so only the
                               // settled pass is judged.
                               allocations = counter.getCount();
                           } });
    audio.join();
    EXPECT_EQ (allocations, 0u);
    // Lets work that the audio thread handed to the message thread run while the processor still
    // exists.
    pumpMessages (50);
}

TEST (KeloTone, ARefusedStateLeavesTheSoundAsATwinsThatNeverGotIt)
{
    // makeTone is passed as a function, not called here, so that the helper can build the
    // instances it compares.
    expectARefusedStateToLeaveTheSound<Tone> (makeTone);
}

TEST (KeloTone, ReportsNoLatency)
{
    auto tone = makeTone();
    EXPECT_FALSE (tone->reportLatency);
    prepare (*tone);
    // Nothing is reported before ready, when the timer reports what is pending: wait for it,
    // then deliver what it posted.
    ASSERT_TRUE (pumpUntil ([&]
                            { return tone->isReady(); }));
    deliverPendingWork();
    // A processor starts with a latency of 0 anyway, so this check says something only after the
    // pending report has been delivered.
    EXPECT_EQ (tone->getLatencySamples(), 0);
}
} // namespace kelotest
