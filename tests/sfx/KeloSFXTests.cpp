/*
 * Drives the Kelo SFX processor through its host parameters and checks what follows in its node
 * graph and its sound. A test builds a fresh processor with makeSfx(), sets the mode, the SFX knob
 * or the enhancer, then either reads the inner nodes' parameters or sends a signal through play()
 * and compares output with input. Tests that process audio must call prepare() first; those that
 * only read parameters skip it. The nodes are read straight after a parameter is set, with no
 * message loop in between, so the tests also require that such changes reach the graph within the
 * setting call.
 */
#include "products/sfx/KeloSFXAudioProcessor.h"

#include "convolution/ScopedAllocationCounter.h"
#include "dsp/Crossover.h"
#include "dsp/DoubleDynamics.h"
#include "dsp/Gain.h"
#include "dsp/GainDB.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"
#include "plugin/StateChunk.h"
#include "support/GraphTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace kelotest
{
namespace
{
// sine() computes its phase from this constant, not from the rate given to prepare(), so a tone
// has its stated frequency only in a processor prepared at the default rate.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int numModes = 11;

// PITCH WIDENER, CHORUS, TAPE SAT, MEGA MOD, PHASER, UNISON, AMP, ANALOG XL, TUBE XL, TAPE XL, TELEPHONE
enum Mode
{
    // The enumerators count from 0 and serve as choice indices of the mode parameter and as column
    // numbers in the switch table below, so their order has to match the choices list checked in
    // ParametersAndModes.
    pitchWidener,
    chorusMode,
    tapeSat,
    megaMod,
    phaserMode,
    unison,
    amp,
    analogXL,
    tubeXL,
    tapeXL,
    telephone
};

using SFX = KeloSFXAudioProcessor;

// Construction and init() are separate steps; the helper joins them so that no test reads nodes or
// parameters of a processor that has not been initialised.
std::unique_ptr<SFX> makeSfx()
{
    auto sfx = std::make_unique<SFX>();
    sfx->init();
    return sfx;
}

// Does what a host does before playback: the channel layout, rate and block size are stored first,
// then prepareToPlay() runs. Two channels in and out match the stereo buffers the tests pass in.
void prepare (SFX& sfx, double sampleRate = rate, int block = blockSize)
{
    sfx.setPlayConfigDetails (2, 2, sampleRate, block);
    sfx.prepareToPlay (sampleRate, block);
}

void selectMode (SFX& sfx, int mode)
{
    // The host side of a parameter works in 0 to 1, so the index is normalised first: with eleven
    // choices mode 3 becomes 0.3 and mode 10 becomes 1.0. The notifying call also tells the
    // listeners, which a bare setValue() would not.
    sfx.modeParameter->setValueNotifyingHost (sfx.modeParameter->convertTo0to1 ((float) mode));
}

// Turns the normalised value back into the parameter's own units. The parameter has to be a
// RangedAudioParameter, because the result of the cast is used directly.
float plainOf (juce::AudioProcessorParameter* parameter)
{
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
    return ranged->convertFrom0to1 (ranged->getValue());
}

bool isOn (const zufx::Processor* node, const char* id)
{
    // Switches are read as normalised floats, with on starting at 0.5. The id has to exist on the
    // node, since the found parameter is used at once.
    return node->findParameter (id)->getValue() >= 0.5f;
}

/** A level node's gain in decibels (-inf for silence). */
float decibelsOf (const zufx::Processor* node)
{
    // A GainDB node already stores decibels and is returned as it is; another node's value is
    // taken as a linear factor and converted, so 0.5 gives about -6 dB. A factor of 0 gives
    // exactly -1000, which lets tests compare silence with EXPECT_EQ.
    const auto plain = plainOf (node->findParameter ("gain"));
    return dynamic_cast<const zufx::GainDB*> (node) != nullptr ? plain : juce::Decibels::gainToDecibels (plain, -1000.0f);
}

/** Plays a signal through; returns the input and the output. */
std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> play (SFX& sfx, int numSamples, const std::function<float (int, int)>& signal)
{
    // The whole input is generated before processing starts, channel 0 first and then channel 1. A
    // stateful signal such as noise() therefore puts different samples on the two channels.
    juce::AudioBuffer<float> in (2, numSamples), out (2, numSamples), block (2, blockSize);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            in.setSample (ch, i, signal (ch, i));
    for (int start = 0; start < numSamples; start += blockSize)
    {
        // The last block may be shorter: 48000 samples make 93 blocks of 512 and one of 384.
        const auto n = std::min (blockSize, numSamples - start);
        // The final true keeps the memory already allocated when the block shrinks. Old contents
        // need not survive, since the copy below overwrites both channels.
        block.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, in, ch, start, n);
        // Processing happens in place, so it works on a copy and the input stays intact for the
        // comparison.
        sfx.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);
    }
    return {std::move (in), std::move (out)};
}

std::function<float (int, int)> noise (int seed)
{
    // The generator sits behind a shared pointer because a std::function can be copied: copies go
    // on drawing from one sequence, and the lambda can advance it without being mutable. The same
    // seed gives the same signal on each run.
    auto random = std::make_shared<juce::Random> (seed);
    // nextFloat() lies between 0 and 1, so the samples lie between -0.25 and 0.25.
    return [random] (int, int)
    { return 0.5f * (random->nextFloat() - 0.5f); };
}

std::function<float (int, int)> sine (double frequency)
{
    // The channel is ignored, so left and right carry the same tone, with a peak of 0.25 and phase
    // 0 at the first sample.
    return [frequency] (int, int i)
    { return (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate)); };
}

/** The largest difference between output and input after a sample. */
float largestDifference (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int from)
{
    // Takes the peak over both channels together, sample against sample with no shift, so it only
    // makes sense where the processor adds no latency. Samples before the given index are ignored,
    // which lets a caller skip fades.
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < in.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (out.getSample (ch, i) - in.getSample (ch, i)));
    return largest;
}
} // namespace

//==============================================================================
TEST (KeloSFX, ParametersAndModes)
{
    auto sfx = makeSfx();
    EXPECT_EQ (sfx->getName(), "Kelo SFX");

    // The ids are compared as an ordered list, so a parameter that is added, renamed or moved
    // fails here. The bypass parameter is left out of the list.
    juce::StringArray ids;
    for (auto* parameter : sfx->getParameters())
        if (parameter != sfx->getBypassParameter())
            ids.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->getParameterID());
    EXPECT_EQ (ids, (juce::StringArray{"globalEnable", "input_gain", "output_gain", "mode", "sfx_control", "enhance"}));

    // Both knobs store 0 to 1 although their label is a percent sign; the scaling by 100 happens
    // only in the text conversion checked below.
    for (auto [p, name] : {std::pair{sfx->sfxControlParameter, "SFX Knob"}, std::pair{sfx->enhanceParameter, "Enhance"}})
    {
        EXPECT_EQ (p->getName (64), name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getLabel(), "%");
        EXPECT_EQ (p->range.start, 0.0f);
        EXPECT_EQ (p->range.end, 1.0f);
        EXPECT_EQ (p->get(), 0.0f);
    }

    auto& knob = static_cast<juce::AudioProcessorParameter&> (*sfx->sfxControlParameter);
    // 0.426 is 42.6 %, shown rounded to a whole number without the percent sign.
    EXPECT_EQ (knob.getText (0.426f, 64), "43");
    EXPECT_EQ (knob.getText (1.0f, 64), "100");
    // Typed text is read as a percentage: "42" becomes 0.42, while "150" and "-5" end at the
    // limits 1 and 0.
    for (auto [text, value] : {std::pair{"150", 1.0f}, std::pair{"-5", 0.0f}, std::pair{"42", 0.42f}})
    {
        knob.setValueNotifyingHost (knob.getValueForText (text));
        EXPECT_NEAR (sfx->sfxControlParameter->get(), value, 1.0e-6f) << text;
    }

    EXPECT_EQ (sfx->modeParameter->choices, (juce::StringArray{"PITCH WIDENER", "CHORUS", "TAPE SAT", "MEGA MOD", "PHASER", "UNISON", "AMP",
                                                               "ANALOG XL", "TUBE XL", "TAPE XL", "TELEPHONE"}));
    // One expected entry of modeList. The legacy number is the one old states stored for the mode;
    // -1 marks a mode that has none, which here are the three XL modes.
    struct Entry
    {
        const char* preset;
        int icon, legacy;
    };
    const Entry modes[] = {{"PitchWidener", 4, 0}, {"Chorus", 1, 1}, {"TapeSat", 5, 2}, {"MegaMod", 6, 3}, {"Phaser", 2, 4}, {"Unison", 7, 5}, {"Amp", 3, 6}, {"KeloSFX_SFX_AnalogXL", 8, -1}, {"KeloSFX_SFX_TubeXL", 10, -1}, {"KeloSFX_SFX_TapeXL", 9, -1}, {"Telephone", 0, 7}};
    ASSERT_EQ (sfx->modeList.size(), numModes);
    for (int i = 0; i < numModes; ++i)
    {
        EXPECT_EQ (sfx->modeList[i].presetName, modes[i].preset);
        EXPECT_EQ (sfx->modeList[i].iconIndex, modes[i].icon) << i;
        EXPECT_EQ (sfx->modeList[i].legacyIndex, modes[i].legacy) << i;
        EXPECT_NE (sfx->getBackgroundPresets().find (modes[i].preset), sfx->getBackgroundPresets().end()) << modes[i].preset;
    }
    // The eleven mode presets found above plus two further ones.
    EXPECT_EQ (sfx->getBackgroundPresets().size(), 13u);

    // A state from before version 1 stored the legacy number.
    for (auto [stored, expected] : {std::pair{"7", "TELEPHONE"}, std::pair{"2", "TAPE SAT"}, std::pair{"0", "PITCH WIDENER"}})
    {
        // The state carries a plugin name but no version. The value "7" tells the two numberings
        // apart: as a legacy number it is TELEPHONE, as a present index it would be ANALOG XL. "2"
        // and "0" mean the same mode in both.
        juce::XmlElement state ("Kelo");
        state.setAttribute ("pluginName", "Kelo SFX");
        auto* mode = state.createNewChildElement ("PARAM");
        mode->setAttribute ("id", "mode");
        mode->setAttribute ("value", stored);
        // Through the host's state call, as a session saved then comes back.
        juce::MemoryBlock chunk;
        StateChunk::write (state, chunk);
        sfx->setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (sfx->modeParameter->getCurrentChoiceName(), expected) << stored;
    }
}

TEST (KeloSFX, NodeTreeAndMappers)
{
    auto sfx = makeSfx();
    // The returned struct holds pointers to the processor's nodes, so it may be used only while
    // sfx is alive.
    const auto m = sfx->getSfx().nodes();

    EXPECT_EQ (childNames (sfx->mainGraph), (juce::StringArray{"inputGain", "inputMeter", "outputGain", "outputMeter", "sfxGraph"}));
    EXPECT_EQ (childNames (nodeNamed (sfx->mainGraph, "sfxGraph")), (juce::StringArray{"widenerGraph", "saturationGraph", "chorusGraph", "phaserGraph", "telephoneGraph",
                                                                                       "multibandGraph", "sfxDryPath", "sfxParamMapper"}));
    EXPECT_EQ (childNames (nodeNamed (sfx->mainGraph, "widenerGraph")), (juce::StringArray{"widenerLevel", "widenerPitch1", "widenerGain1", "widenerPitch2", "widenerGain2", "widenerLPF"}));
    EXPECT_EQ (childNames (nodeNamed (sfx->mainGraph, "saturationGraph")), (juce::StringArray{"saturationWaveshaper", "saturationLPF", "saturationHPF", "saturationLevel"}));
    EXPECT_EQ (childNames (nodeNamed (sfx->mainGraph, "chorusGraph")), (juce::StringArray{"chorusLevel", "chorusHPF", "chorus"}));
    EXPECT_EQ (childNames (nodeNamed (sfx->mainGraph, "phaserGraph")), (juce::StringArray{"phaserLevel", "phaser", "phaserOutputGain"}));
    EXPECT_EQ (childNames (nodeNamed (sfx->mainGraph, "telephoneGraph")), (juce::StringArray{"telephoneDry", "telephoneWet", "telephoneHPF", "telephoneLPF"}));
    EXPECT_EQ (childNames (nodeNamed (sfx->mainGraph, "multibandGraph")), (juce::StringArray{"crossover", "dynLow", "dynMid", "dynHigh", "enhanceParamMapper"}));
    // The struct has a field for this node, but the graph of this product contains none, so the
    // pointer must stay null.
    EXPECT_EQ (m.sfxTrim, nullptr);

    // Each row names the first channel of a stereo pair on either side, so a 0 covers channels 0
    // and 1.
    EXPECT_EQ (connectionsOf (sfx->mainGraph),
               stereoPairs ({{"in", 0, "inputGain", 0}, {"inputGain", 0, "inputMeter", 0}, {"inputMeter", 0, "sfxGraph", 0}, {"sfxGraph", 0, "outputGain", 0}, {"outputGain", 0, "outputMeter", 0}, {"outputMeter", 0, "out", 0}}));
    // The dry path and the four effects run side by side from the input and are summed where they
    // enter telephoneGraph. That graph and multibandGraph come after the sum, in series, so
    // whatever is heard passes through both.
    EXPECT_EQ (connectionsOf (*m.sfxGraph),
               stereoPairs ({{"in", 0, "sfxDryPath", 0}, {"sfxDryPath", 0, "telephoneGraph", 0}, {"telephoneGraph", 0, "multibandGraph", 0}, {"multibandGraph", 0, "out", 0}, {"in", 0, "widenerGraph", 0}, {"widenerGraph", 0, "telephoneGraph", 0}, {"in", 0, "chorusGraph", 0}, {"chorusGraph", 0, "telephoneGraph", 0}, {"in", 0, "phaserGraph", 0}, {"phaserGraph", 0, "telephoneGraph", 0}, {"in", 0, "saturationGraph", 0}, {"saturationGraph", 0, "telephoneGraph", 0}}));
    // One level feeds two pitch voices, each with a gain of its own, and they meet again in a
    // shared low-pass.
    EXPECT_EQ (connectionsOf (*m.widenerGraph),
               stereoPairs ({{"in", 0, "widenerLevel", 0}, {"widenerLevel", 0, "widenerPitch1", 0}, {"widenerPitch1", 0, "widenerGain1", 0}, {"widenerGain1", 0, "widenerLPF", 0}, {"widenerLPF", 0, "out", 0}, {"widenerLevel", 0, "widenerPitch2", 0}, {"widenerPitch2", 0, "widenerGain2", 0}, {"widenerGain2", 0, "widenerLPF", 0}}));
    // Here the level comes last, after the waveshaper and the filters, so changing it does not
    // alter how hard the waveshaper is driven. In the widener, chorus and phaser graphs the level
    // comes first.
    EXPECT_EQ (connectionsOf (*m.saturationGraph),
               stereoPairs ({{"in", 0, "saturationWaveshaper", 0}, {"saturationWaveshaper", 0, "saturationHPF", 0}, {"saturationHPF", 0, "saturationLPF", 0}, {"saturationLPF", 0, "saturationLevel", 0}, {"saturationLevel", 0, "out", 0}}));
    EXPECT_EQ (connectionsOf (*m.chorusGraph),
               stereoPairs ({{"in", 0, "chorusLevel", 0}, {"chorusLevel", 0, "chorusHPF", 0}, {"chorusHPF", 0, "chorus", 0}, {"chorus", 0, "out", 0}}));
    EXPECT_EQ (connectionsOf (*m.phaserGraph),
               stereoPairs ({{"in", 0, "phaserLevel", 0}, {"phaserLevel", 0, "phaser", 0}, {"phaser", 0, "phaserOutputGain", 0}, {"phaserOutputGain", 0, "out", 0}}));
    // The dry and wet copies split at the graph's input and add at its output; only the wet one
    // goes through the filters.
    EXPECT_EQ (connectionsOf (*m.telephoneGraph),
               stereoPairs ({{"in", 0, "telephoneDry", 0}, {"telephoneDry", 0, "out", 0}, {"in", 0, "telephoneWet", 0}, {"telephoneWet", 0, "telephoneHPF", 0}, {"telephoneHPF", 0, "telephoneLPF", 0}, {"telephoneLPF", 0, "out", 0}}));
    // The mid band leaves the crossover on channels 2-3 and enters its dynamics on 0-1.
    EXPECT_EQ (connectionsOf (*m.multibandGraph),
               stereoPairs ({{"in", 0, "crossover", 0}, {"crossover", 0, "dynLow", 0}, {"crossover", 2, "dynMid", 0}, {"crossover", 4, "dynHigh", 0}, {"dynLow", 0, "out", 0}, {"dynMid", 0, "out", 0}, {"dynHigh", 0, "out", 0}}));

    // This one mapper moves the levels of every effect as well as both dry gains. What the SFX
    // knob does in a mode therefore depends on how the mode sets up these seven targets.
    EXPECT_EQ (targetsOf (m.sfxParamMapper), "widenerLevel/gain/0,chorusLevel/gain/0,phaserLevel/gain/0,saturationLevel/gain/0,"
                                             "telephoneWet/gain/0,telephoneDry/gain/0,sfxDryPath/gain/4");
    EXPECT_EQ (targetsOf (m.enhanceParamMapper), "dynLow/paramAmountFactor/0,dynMid/paramAmountFactor/0,dynHigh/paramAmountFactor/0");

    for (auto* node : sfx->mainGraph.getChildren())
        EXPECT_EQ (node->getTag(), node == m.sfxGraph ? "Sfx" : "Global") << node->getName();
    // A std::function rather than auto, because the lambda calls itself by name to go down through
    // nested graphs.
    std::function<void (zufx::Processor&)> expectSfx = [&] (zufx::Processor& graph)
    {
        for (auto* node : graph.getChildren())
        {
            EXPECT_EQ (node->getTag(), "Sfx") << node->getName();
            expectSfx (*node);
        }
    };
    expectSfx (nodeNamed (sfx->mainGraph, "sfxGraph"));

    EXPECT_EQ (m.widenerLPF->getSelectedType(), zufx::IIRFilter::lowPassButterworth);
    EXPECT_EQ (m.saturationHPF->getSelectedType(), zufx::IIRFilter::highPassButterworth);
    EXPECT_EQ (m.telephoneLPF->getSelectedType(), zufx::IIRFilter::lowPassButterworth);
    // findParameter() answers null for an id the node lacks, so this checks that the filter has no
    // such parameter.
    EXPECT_EQ (m.widenerLPF->findParameter ("display"), nullptr);
}

TEST (KeloSFX, StartsInPitchWidenerPassingTheInput)
{
    auto sfx = makeSfx();
    const auto m = sfx->getSfx().nodes();
    EXPECT_EQ (sfx->modeParameter->getIndex(), pitchWidener);
    expectPresetValue (sfx->mainGraph, "widenerPitch1", "delay", "10.0");
    expectPresetValue (sfx->mainGraph, "widenerGain2", "gain1", "-1.00");
    // Both graphs that sit in series after the sum are bypassed. With the widener's level silent
    // and the dry path at unity, the output can equal the input.
    EXPECT_TRUE (isOn (m.telephoneGraph, "bypass"));
    EXPECT_TRUE (isOn (m.multibandGraph, "bypass"));
    EXPECT_EQ (decibelsOf (m.widenerLevel), -1000.0f);
    EXPECT_NEAR (decibelsOf (m.sfxDryPath), 0.0f, 1.0e-4f);

    // The on-load preset's crossover, not the class's defaults.
    EXPECT_NEAR (plainOf (m.crossover->findParameter ("paramLowCrossoverFreq")), 203.0f, 0.05f);
    EXPECT_NEAR (plainOf (m.crossover->findParameter ("paramHighCrossoverFreq")), 3350.7f, 0.05f);

    prepare (*sfx);
    const auto [in, out] = play (*sfx, 48000, noise (3));
    // Zero latency is what allows the comparison below to match sample n of the output with sample
    // n of the input.
    EXPECT_EQ (sfx->getLatencySamples(), 0);
    // Checked from the very first sample: nothing was changed after prepare(), so no fade is
    // expected at the start.
    EXPECT_LT (largestDifference (in, out, 0), 1.0e-5f);
}

//==============================================================================
TEST (KeloSFX, SubGraphSwitchesOfEveryMode)
{
    constexpr const char* no = nullptr; // the mode leaves the switch alone
    // One switch of one sub-graph with its expected value per mode, in the order of the Mode enum;
    // null means the mode does not write it. telephoneGraph stays unmuted in each column because
    // the summed signal passes through it; the modes that do not use it bypass it instead.
    struct Row
    {
        const char* node;
        const char* id;
        std::array<const char*, numModes> values;
    };
    // PW CH TS MM PH UN AM AX TU TX TE
    const Row rows[] = {
        {"widenerGraph", "mute", {"Off", "On", "On", "Off", "On", "Off", "On", "On", "On", "On", "On"}},
        {"widenerGraph", "bypass", {"Off", "On", "On", "Off", "On", "Off", "On", "On", "On", "On", "On"}},
        {"saturationGraph", "mute", {"On", "On", "Off", "On", "On", "On", "Off", "Off", "Off", "Off", "On"}},
        {"saturationGraph", "bypass", {"Off", "On", "Off", "On", "On", "On", "Off", "Off", "Off", "Off", "On"}},
        {"chorusGraph", "mute", {"On", "Off", "On", "Off", "On", "On", "On", "On", "On", "On", "On"}},
        {"chorusGraph", "bypass", {"On", "Off", no, "Off", "On", "On", no, no, no, no, "On"}},
        {"phaserGraph", "mute", {"On", "On", "On", "Off", "Off", "On", "On", "On", "On", "On", "On"}},
        {"phaserGraph", "bypass", {"On", "On", no, "Off", "Off", "Off", "On", no, no, no, "On"}},
        {"telephoneGraph", "mute", {"Off", "Off", "Off", "Off", "Off", "Off", "Off", "Off", "Off", "Off", "Off"}},
        {"telephoneGraph", "bypass", {"On", "On", "On", "On", "On", "On", "On", "On", "On", "On", "Off"}},
    };

    // Each mode from each of two different predecessors: a switch a mode leaves alone keeps the one before.
    for (int from : {chorusMode, telephone})
        for (int mode = 0; mode < numModes; ++mode)
        {
            // A fresh processor for each pair, so that a switch left alone can only hold what the
            // chosen predecessor or the start state gave it.
            auto sfx = makeSfx();
            selectMode (*sfx, from);
            // Keyed by node name and switch id joined, for example "chorusGraphbypass". It is
            // filled after the predecessor and before the mode under test.
            std::map<std::string, bool> before;
            for (const auto& row : rows)
                before[std::string (row.node) + row.id] = isOn (findNode (sfx->mainGraph, row.node), row.id);
            selectMode (*sfx, mode);
            for (const auto& row : rows)
            {
                const auto* value = row.values[(size_t) mode];
                // For a null entry the recorded value counts. TAPE SAT does not write the chorus
                // bypass, so it must still be off after CHORUS and on after TELEPHONE.
                const auto expected = value != nullptr ? juce::String (value) == "On" : before[std::string (row.node) + row.id];
                EXPECT_EQ (isOn (findNode (sfx->mainGraph, row.node), row.id), expected)
                    << row.node << " " << row.id << " in mode " << mode << " after " << from;
            }
        }
}

TEST (KeloSFX, KnobAtZeroPassesOnlyTheDryPathInEveryMode)
{
    for (int mode = 0; mode < numModes; ++mode)
    {
        auto sfx = makeSfx();
        // Prepared before the mode is chosen, so the change reaches a processor that is ready to
        // play and may fade; the comparison below leaves time for that.
        prepare (*sfx);
        selectMode (*sfx, mode);
        const auto m = sfx->getSfx().nodes();
        // telephoneDry is not in this list. In TELEPHONE its graph is active and the wet copy is
        // silent at zero, so the dry signal can only get out through telephoneDry.
        for (auto* level : std::initializer_list<const zufx::Processor*>{m.widenerLevel, m.chorusLevel, m.phaserLevel, m.saturationLevel, m.telephoneWet})
            EXPECT_EQ (decibelsOf (level), -1000.0f) << level->getName() << " in mode " << mode;
        EXPECT_NEAR (decibelsOf (m.sfxDryPath), 0.0f, 1.0e-4f) << mode;

        const auto [in, out] = play (*sfx, 24000, noise (mode));
        // 4800 samples are 0.1 s at 48 kHz.
        EXPECT_LT (largestDifference (in, out, 4800), 1.0e-5f) << "mode " << mode; // after the mode's fades
    }
}

TEST (KeloSFX, KnobAtOneRaisesEachModesLevels)
{
    constexpr float inf = -1000.0f; // silence, as decibelsOf reports it
    struct Case
    {
        int mode;
        // widenerLevel, chorusLevel, phaserLevel, saturationLevel, telephoneWet, telephoneDry, sfxDryPath
        std::array<float, 7> decibels;
    };
    // CHORUS and PHASER add their effect to a dry path left at 0 dB, while PITCH WIDENER takes the
    // dry path down to -100 dB. TELEPHONE also keeps it at 0 dB, for another reason: the dry path
    // feeds telephoneGraph, so lowering it would starve the wet copy. The removal of the dry tone
    // happens inside, at telephoneDry.
    const Case cases[] = {
        {pitchWidener, {6.0f, inf, inf, inf, inf, inf, -100.0f}},
        {chorusMode, {inf, -3.0f, inf, inf, inf, inf, 0.0f}},
        {tapeSat, {inf, inf, inf, 4.46f, inf, inf, -33.41f}},
        {megaMod, {1.93f, 0.85f, -14.92f, inf, inf, inf, -91.23f}},
        {phaserMode, {inf, inf, 2.0f, inf, inf, inf, 0.0f}},
        {unison, {6.46f, inf, 2.0f, inf, inf, inf, -57.24f}},
        {amp, {inf, inf, inf, -1.43f, inf, -13.26f, -49.58f}},
        {analogXL, {inf, inf, inf, 4.46f, inf, inf, -33.41f}},
        {tubeXL, {inf, inf, inf, 7.2f, inf, inf, -100.0f}},
        {tapeXL, {inf, inf, inf, 4.46f, inf, inf, -33.41f}},
        {telephone, {inf, inf, inf, inf, 5.0f, inf, 0.0f}},
    };
    for (const auto& c : cases)
    {
        auto sfx = makeSfx();
        selectMode (*sfx, c.mode);
        sfx->sfxControlParameter->setValueNotifyingHost (1.0f);
        const auto m = sfx->getSfx().nodes();
        // The order has to match the decibels array of Case, since the loop pairs the two by
        // position.
        const std::array<const zufx::Processor*, 7> targets{m.widenerLevel, m.chorusLevel, m.phaserLevel, m.saturationLevel, m.telephoneWet, m.telephoneDry, m.sfxDryPath};
        for (size_t k = 0; k < targets.size(); ++k)
            EXPECT_NEAR (decibelsOf (targets[k]), c.decibels[k], 0.01f) << targets[k]->getName() << " in mode " << c.mode;
    }
}

TEST (KeloSFX, PitchWidenerAtOneHasNoDrySignalAndTelephoneBandLimits)
{
    // PITCH WIDENER: the widener's voices only; a tone's own phase-locked copy is gone.
    {
        auto sfx = makeSfx();
        prepare (*sfx);
        sfx->sfxControlParameter->setValueNotifyingHost (1.0f);
        const auto [in, out] = play (*sfx, 48000, sine (440.0));
        // Voice 1 is on the left only: with the dry path silent, the right channel holds voice 2 alone.
        const auto correlationFree = [&] (int ch)
        {
            // Projects the output onto the input and divides by the input's energy. A copy in
            // phase at full level gives 1, a copy at half level 0.5, and a tone shifted in pitch
            // averages out towards 0.
            double dot = 0.0, energyIn = 0.0;
            // Only the second half is used, which leaves out the start. Half a second of 440 Hz is
            // 220 whole cycles.
            for (int i = 24000; i < 48000; ++i)
            {
                dot += (double) in.getSample (ch, i) * out.getSample (ch, i);
                energyIn += (double) in.getSample (ch, i) * in.getSample (ch, i);
            }
            return std::abs (dot) / energyIn;
        };
        // Guards the next check: a silent output would have no correlation either and would pass
        // it.
        EXPECT_GT (rmsOf (out, 0, 24000), 0.05);
        EXPECT_LT (correlationFree (0), 0.5) << "the dry tone would add a correlation of 1";
        EXPECT_NEAR (decibelsOf (sfx->getSfx().nodes().sfxDryPath), -100.0f, 0.01f);
    }

    // TELEPHONE: the wet copy at +5 dB through a 1.2 kHz high-pass and a 2 kHz
    // low-pass (second-order Butterworth each); the dry copy silent.
    for (double f : {100.0, 500.0, 1550.0, 3000.0, 12000.0})
    {
        auto sfx = makeSfx();
        prepare (*sfx);
        selectMode (*sfx, telephone);
        sfx->sfxControlParameter->setValueNotifyingHost (1.0f);
        const auto [in, out] = play (*sfx, 24000, sine (f));

        using Design = juce::dsp::FilterDesign<double>;
        // The expected gain starts at +5 dB, a factor of about 1.78, and is multiplied by the
        // magnitude of each filter section, since sections in series multiply. At 100 Hz the
        // high-pass takes off about 43 dB, leaving roughly -38 dB.
        double expected = juce::Decibels::decibelsToGain (5.0);
        for (auto& section : Design::designIIRHighpassHighOrderButterworthMethod (1200.0, rate, 2))
            expected *= section->getMagnitudeForFrequency (f, rate);
        for (auto& section : Design::designIIRLowpassHighOrderButterworthMethod (2000.0, rate, 2))
            expected *= section->getMagnitudeForFrequency (f, rate);

        // Dividing by the input's level cancels the level of the tone. Comparing in decibels then
        // gives the same relative tolerance in the passband and far down the slopes.
        const auto measured = rmsOf (out, 0, 12000) / rmsOf (in, 0, 12000);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (measured), juce::Decibels::gainToDecibels (expected), 0.2) << f;
    }
}

//==============================================================================
TEST (KeloSFX, TheEnhancerFollowsItsKnob)
{
    auto sfx = makeSfx();
    const auto m = sfx->getSfx().nodes();
    auto* bypass = m.multibandGraph->getBypassParameter();

    // Counts how often the bypass parameter announces a value, which shows whether the enhancer
    // writes it on each knob move or only when the state changes.
    struct Notifications : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++count; }
        void parameterGestureChanged (int, bool) override {}
        int count = 0;
    } heard;
    bypass->addListener (&heard);

    struct Step
    {
        float enhance;
        bool bypassed;
        int notifications;
    };
    // The steps depend on each other. At 0 the graph is already bypassed, so nothing is announced;
    // 0.01 switches it on once and the same value again stays quiet; 0.005 is low enough to bypass
    // it again.
    for (const auto& s : {Step{0.0f, true, 0}, Step{0.01f, false, 1}, Step{0.01f, false, 0}, Step{0.005f, true, 1}, Step{0.5f, false, 1}})
    {
        heard.count = 0;
        sfx->enhanceParameter->setValueNotifyingHost (s.enhance);
        EXPECT_EQ (isOn (m.multibandGraph, "bypass"), s.bypassed) << s.enhance;
        EXPECT_EQ (heard.count, s.notifications) << s.enhance;
    }
    // The listener is a local that is destroyed before sfx, so it has to be taken off the
    // parameter first.
    bypass->removeListener (&heard);

    // Linear from 0 to 100 % with the on-load preset.
    for (auto* band : {m.dynLow, m.dynMid, m.dynHigh})
        EXPECT_NEAR (band->findParameter ("paramAmountFactor")->getValue(), 0.5f, 1.0e-4f) << band->getName();
    sfx->enhanceParameter->setValueNotifyingHost (1.0f);
    for (auto* band : {m.dynLow, m.dynMid, m.dynHigh})
        EXPECT_NEAR (band->findParameter ("paramAmountFactor")->getValue(), 1.0f, 1.0e-4f) << band->getName();
    // The low band's amount follows the knob like the others, but its dynamics are bypassed, so
    // only the mid and high bands are processed.
    EXPECT_TRUE (isOn (m.dynLow, "paramBypass"));
    EXPECT_FALSE (isOn (m.dynMid, "paramBypass"));
    EXPECT_FALSE (isOn (m.dynHigh, "paramBypass"));

    // A mode change leaves the enhancer where its knob put it.
    selectMode (*sfx, telephone);
    EXPECT_FALSE (isOn (m.multibandGraph, "bypass"));
}

TEST (KeloSFX, MegaModKeepsThePhaserOutputOfTheModeBefore)
{
    auto sfx = makeSfx();
    // This gain is not a target of sfxParamMapper, so the SFX knob does not move it; its value
    // depends on which modes have been selected.
    auto* output = sfx->getSfx().nodes().phaserOutputGain;

    selectMode (*sfx, megaMod); // after PITCH WIDENER
    // MEGA MOD switches the phaser graph on but does not write this gain. Coming from PITCH
    // WIDENER it is still silent, so the phaser is not heard.
    EXPECT_EQ (decibelsOf (output), -1000.0f);

    selectMode (*sfx, phaserMode);
    selectMode (*sfx, megaMod);
    // PHASER in between has set the gain, and MEGA MOD now keeps that value.
    EXPECT_NEAR (decibelsOf (output), 2.53f, 0.01f);
}

TEST (KeloSFX, AModeAppliedTwiceLeavesTheSameState)
{
    for (int mode = 0; mode < numModes; ++mode)
    {
        auto sfx = makeSfx();
        // A position between the ends, so that the mapped levels take part in the comparison with
        // values in mid-range.
        sfx->sfxControlParameter->setValueNotifyingHost (0.37f);
        // Five steps on, wrapping round at eleven, is a different mode each time: mode 8 is
        // preceded by mode 2.
        selectMode (*sfx, (mode + 5) % numModes);
        selectMode (*sfx, mode);
        const auto once = snapshot (sfx->mainGraph);
        selectMode (*sfx, mode);
        EXPECT_EQ (snapshot (sfx->mainGraph), once) << mode;
    }
}

//==============================================================================
TEST (KeloSFX, FiniteInEveryModeAtEveryRateAndBlockSize)
{
    for (double sampleRate : {22050.0, 44100.0, 96000.0, 192000.0})
        for (int block : {1, 64, 512, 4096})
        {
            auto sfx = makeSfx();
            // Full knobs and noise at full scale put the most load on the effects, and the modes
            // change while audio is running.
            prepare (*sfx, sampleRate, block);
            sfx->sfxControlParameter->setValueNotifyingHost (1.0f);
            sfx->enhanceParameter->setValueNotifyingHost (1.0f);
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            juce::Random random (5);
            bool finite = true;
            // About 50 ms per mode, counted in whole blocks: at 44100 Hz and 512 samples that is
            // 2205 / 512 = 4 blocks. At 22050 Hz a block of 4096 is longer than 50 ms and the
            // division gives 0, so at least one block is forced.
            const int perMode = std::max (1, (int) (sampleRate * 0.05) / block);
            for (int n = 0; n < perMode * numModes; ++n)
            {
                if (n % perMode == 0)
                    selectMode (*sfx, n / perMode);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);
                sfx->processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        finite = finite && std::isfinite (buffer.getSample (ch, i));
            }
            EXPECT_TRUE (finite) << sampleRate << " Hz, " << block;
        }
}

TEST (KeloSFX, AutomationOnTheAudioThreadAllocatesNothing)
{
    auto sfx = makeSfx();
    prepare (*sfx);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    size_t allocations = 0;
    // The changes are made on a thread of their own, as a host may deliver automation on its audio
    // thread and not on the message thread.
    std::thread audio ([&]
                       {
                           // The first pass may allocate while things are set up for the first
                           // time. Its count is overwritten, so only the second pass is judged.
                           for (int pass = 0; pass < 2; ++pass)
                           {
                               ScopedAllocationCounter counter;
                               for (int n = 0; n < 3 * numModes; ++n)
                               {
                                   // The three values repeat after 11, 7 and 3 blocks, so the
                                   // modes meet different knob positions in the 33 blocks of a
                                   // pass. The divisors 10, 6 and 2 make each run from 0 to 1.
                                   for (auto [p, v] : {std::pair<juce::AudioProcessorParameter*, float>{sfx->modeParameter, (float) (n % numModes) / 10.0f},
                                                       std::pair<juce::AudioProcessorParameter*, float>{sfx->sfxControlParameter, (float) (n % 7) / 6.0f},
                                                       std::pair<juce::AudioProcessorParameter*, float>{sfx->enhanceParameter, (float) (n % 3) / 2.0f}})
                                   {
                                       // setValue() only stores the value; the second call tells
                                       // the listeners, so the work they do is counted too.
                                       p->setValue (v);
                                       p->sendValueChangedMessageToListeners (v);
                                   }
                                   // The phase goes on from block to block through n * blockSize.
                                   // Filling the buffer allocates nothing, so it can stay inside
                                   // the counted region.
                                   for (int ch = 0; ch < 2; ++ch)
                                       for (int i = 0; i < blockSize; ++i)
                                           buffer.setSample (ch, i, 0.3f * std::sin (0.05f * (float) (i + n * blockSize)));
                                   sfx->processBlock (buffer, midi);
                               }
                               allocations = counter.getCount();
                           } });
    // Joining first makes the thread's last write to allocations visible here.
    audio.join();
    EXPECT_EQ (allocations, 0u);
    // Gives work queued for the message thread a chance to run while sfx still exists.
    pumpMessages (50);
}
} // namespace kelotest
