/*
 * Checks the SFX part of the plugin by driving host parameters and then reading either the
 * processors' parameter values or the sound that comes out. Two tables hold the expected preset
 * texts, one column per mode: one for the processors themselves, one for the ranges the knob
 * mapper uses. Tests of values need only the fixture, while tests of sound first call prepare and
 * then push sine blocks through sfxGraph. The rest of the tests cover the wiring, reloading of
 * modes, the enhancer behind the effects, and allocation while processing.
 */
#include "ModulePresetSupport.h"

#include "convolution/ScopedAllocationCounter.h"
#include "dsp/Crossover.h"
#include "dsp/DoubleDynamics.h"
#include "dsp/Gain.h"
#include "dsp/GainDB.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"

#include <cmath>

namespace kelotest::sfxmodule
{
namespace
{
using SfxModule = ProFixture;

// At 48 kHz a block of 480 samples lasts 10 ms. Sines at multiples of 50 Hz therefore fit a whole
// number of half cycles into one block, which makes the RMS of a single block exact whatever its
// phase; gainAt is called only with such frequencies.
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

// PITCH WIDENER, CHORUS, TAPE SAT, MEGA MOD, PHASER, UNISON, AMP, ANALOG XL, TUBE XL, TAPE XL, TELEPHONE
enum SfxMode
{
    // Each enumerator is both the column index in the two tables and the number sent to
    // "sfx_mode", so the order here must match the columns and the processor's mode list. Moving
    // one entry means moving a value in every row.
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
    telephoneMode,
    // Must stay last: it gives every ModeRow its width and ends the loops over the modes.
    numSfxModes
};
using SfxRow = ModeRow<numSfxModes>;

constexpr const char* no = nullptr; // the mode's preset leaves the entry alone
// The text a level gain shows at silence. Read back with plain, the same setting is 0.0, because
// these gains are linear; sfxDryPath is a dB gain, where 0.0 means unity and the bottom is -100.
constexpr const char* ninf = "-inf";

/** A row whose entry is the same in the modes that list it (the widener's voices). */
SfxRow widenerRow (const char* node, const char* id, const char* value)
{
    // Fills the columns of the seven modes from the widener to AMP except TAPE SAT, plus
    // TELEPHONE. TAPE SAT and the three XL modes get null, so the table loop skips them there and
    // the value of the previously loaded mode stays in place.
    return {node, id, {value, value, no, value, value, value, value, no, no, no, value}};
}

// Every mode preset's settings of the module's processors. The seven level gains
// the knob mapper drives are not here: the mapper sets them after every load
// (their ranges are in sfxMapperTable).
const std::vector<SfxRow> sfxModeTable{
    {"widenerGraph", "mute", {"Off", "On", "On", "Off", "On", "Off", "On", "On", "On", "On", "On"}},
    {"widenerGraph", "bypass", {"Off", "On", "On", "Off", "On", "Off", "On", "On", "On", "On", "On"}},
    {"widenerPitch1", "delay", {"10.0", "10.0", no, "10.0", "10.0", "14.8", "14.8", no, no, no, "14.8"}},
    widenerRow ("widenerPitch1", "shiftCoarse", "0"),
    widenerRow ("widenerPitch1", "shiftFine", "-0.100"),
    widenerRow ("widenerPitch1", "grainSize", "0.750"),
    widenerRow ("widenerPitch1", "crossFade", "35.000"),
    {"widenerGain1", "gain0", {"-1.00", "-1.00", no, "-1.00", "-1.00", "-4.00", "-4.00", no, no, no, "-4.00"}},
    {"widenerGain1", "gain1", {ninf, ninf, no, ninf, ninf, "-4.00", "-4.00", no, no, no, "-4.00"}},
    {"widenerPitch2", "delay", {"20.0", "20.0", no, "20.0", "20.0", "2.7", "2.7", no, no, no, "2.7"}},
    widenerRow ("widenerPitch2", "shiftCoarse", "0"),
    widenerRow ("widenerPitch2", "shiftFine", "0.100"),
    widenerRow ("widenerPitch2", "grainSize", "0.750"),
    widenerRow ("widenerPitch2", "crossFade", "35.000"),
    {"widenerGain2", "gain0", {ninf, ninf, no, ninf, ninf, "-4.00", "-4.00", no, no, no, "-4.00"}},
    {"widenerGain2", "gain1", {"-1.00", "-1.00", no, "-1.00", "-1.00", "-4.00", "-4.00", no, no, no, "-4.00"}},
    widenerRow ("widenerLPF", "bypass", "On"),
    widenerRow ("widenerLPF", "cutoff", "4.0k"),
    widenerRow ("widenerLPF", "slope", "6"),
    {"widenerLPF", "crossFadeTime", {no, "0.010", no, "0.010", "0.010", no, "0.010", no, no, no, "0.010"}},

    {"saturationGraph", "mute", {"On", "On", "Off", "On", "On", "On", "Off", "Off", "Off", "Off", "On"}},
    {"saturationGraph", "bypass", {"Off", "On", "Off", "On", "On", "On", "Off", "Off", "Off", "Off", "On"}},
    {"saturationWaveshaper", "type", {"Off", "Off", "Tanh", "Off", "Off", "Off", "Arctan", "Tanh", "Arctan", "Hard Clip", "Arctan"}},
    {"saturationWaveshaper", "pregain", {"0.00", "0.00", "+6.00", "+6.00", "+6.00", "+6.00", "+24.00", "+24.00", "+24.00", "+24.00", "+24.00"}},
    {"saturationWaveshaper", "shape", {"1.00", "1.00", "0.60", "0.60", "0.60", "0.60", "0.76", "1.0000000", "0.6870581", "0.3424577", "0.76"}},
    {"saturationWaveshaper", "postgain", {"0.00", "0.00", "-5.00", "-5.00", "-5.00", "-5.00", "-8.88", "-18.83", "-22.41", "-12.01", "-8.88"}},
    {"saturationHPF", "bypass", {"On", "On", "Off", "On", "On", "On", "Off", "Off", "Off", "Off", "On"}},
    {"saturationHPF", "cutoff", {"1.0k", "1.0k", "82", "82", "82", "82", "120", "101", "176", "60", "120"}},
    {"saturationHPF", "slope", {"12", "12", "6", "6", "6", "6", "12", "24", "6", "12", "12"}},
    {"saturationHPF", "crossFadeTime", {"0.010", "0.010", no, "0.010", "0.010", "0.010", no, no, no, no, "0.010"}},
    {"saturationLPF", "bypass", {"On", "On", "Off", "On", "On", "On", "Off", "Off", "Off", "Off", "On"}},
    {"saturationLPF", "cutoff", {"1.0k", "1.0k", "9.2k", "9.2k", "9.2k", "9.2k", "3.0k", "10.4k", "16.8k", "1.8k", "3.0k"}},
    {"saturationLPF", "slope", {"12", "12", "6", "6", "6", "6", "12", "24", "6", "6", "12"}},
    {"saturationLPF", "crossFadeTime", {"0.010", "0.010", no, "0.010", "0.010", "0.010", no, no, no, no, "0.010"}},

    {"chorusGraph", "mute", {"On", "Off", "On", "Off", "On", "On", "On", "On", "On", "On", "On"}},
    {"chorusGraph", "bypass", {"On", "Off", no, "Off", "On", "On", no, no, no, no, "On"}},
    {"chorusHPF", "bypass", {"On", "Off", "On", "Off", "On", "On", "On", "On", "On", "On", "On"}},
    {"chorusHPF", "cutoff", {"1.0k", "320", "320", "1.7k", "1.7k", "1.7k", "1.7k", "320", "320", "320", "1.7k"}},
    {"chorusHPF", "slope", {"12", "12", "12", "6", "6", "6", "6", "12", "12", "12", "6"}},
    {"chorusHPF", "crossFadeTime", {"0.010", no, "0.010", no, "0.010", "0.010", "0.010", "0.010", "0.010", "0.010", "0.010"}},
    {"chorus", "delay", {"30.00", "15.38", "15.38", "8.74", "8.74", "8.74", "8.74", "15.38", "15.38", "15.38", "8.74"}},
    {"chorus", "depth", {"1.00", "1.02", "1.02", "1.27", "1.27", "1.27", "1.27", "1.02", "1.02", "1.02", "1.27"}},
    {"chorus", "stereoPhase", {"45.00", "110.00", "110.00", "9.11", "9.11", "9.11", "9.11", "110.00", "110.00", "110.00", "9.11"}},
    {"chorus", "lfoFreq0", {"0.500", "0.450", "0.450", "3.156", "3.156", "3.156", "3.156", "0.450", "0.450", "0.450", "3.156"}},
    {"chorus", "lfoFreq1", {"1.000", "1.250", "1.250", "4.348", "4.348", "4.348", "4.348", "1.250", "1.250", "1.250", "4.348"}},
    {"chorus", "lfoFreq2", {"1.500", "2.450", "2.450", "2.411", "2.411", "2.411", "2.411", "2.450", "2.450", "2.450", "2.411"}},

    {"phaserGraph", "mute", {"On", "On", "On", "Off", "Off", "On", "On", "On", "On", "On", "On"}},
    {"phaserGraph", "bypass", {"On", "On", no, "Off", "Off", "Off", "On", no, no, no, "On"}},
    {"phaser", "lfoFreq", {"0.500", "0.500", "0.500", "0.071", "0.231", "0.231", "0.231", "0.500", "0.500", "0.500", "0.231"}},
    {"phaser", "minCutoff", {"400", "400", "400", "73", "280", "280", "280", "400", "400", "400", "280"}},
    {"phaser", "maxCutoff", {"400", "400", "400", "899", "1.7k", "1.7k", "1.7k", "400", "400", "400", "1.7k"}},
    {"phaser", "stereoPhase", {"45.000", "45.000", "45.000", "54.755", "90.000", "90.000", "90.000", "45.000", "45.000", "45.000", "90.000"}},
    {"phaser", "numStages", {"16", "16", "16", "20", "20", "20", "20", "16", "16", "16", "20"}},
    {"phaser", "feedback", {"0.000", "0.000", "0.000", "-0.715", "0.156", "0.156", "0.156", "0.000", "0.000", "0.000", "0.156"}},
    {"phaserOutputGain", "gain", {ninf, ninf, ninf, no, "+2.53", ninf, ninf, ninf, ninf, ninf, ninf}},

    {"telephoneGraph", "mute", {"Off", "Off", "Off", "Off", "Off", "Off", "Off", "Off", "Off", "Off", "Off"}},
    {"telephoneGraph", "bypass", {"On", "On", "On", "On", "On", "On", "On", "On", "On", "On", "Off"}},
    {"telephoneHPF", "bypass", {"On", "On", "On", "On", "On", "Off", "On", "On", "On", "On", "Off"}},
    {"telephoneHPF", "cutoff", {"1.0k", "1.0k", "1.0k", "1.0k", "1.0k", "146", "146", "1.0k", "1.0k", "1.0k", "1.2k"}},
    {"telephoneHPF", "slope", {"12", "12", "12", "12", "12", "6", "6", "12", "12", "12", "12"}},
    {"telephoneHPF", "crossFadeTime", {"0.010", "0.010", "0.010", "0.010", "0.010", no, "0.010", "0.010", "0.010", "0.010", no}},
    {"telephoneLPF", "bypass", {"On", "On", "On", "On", "On", "Off", "On", "On", "On", "On", "Off"}},
    {"telephoneLPF", "cutoff", {"1.0k", "1.0k", "1.0k", "1.0k", "1.0k", "20.0k", "20.0k", "1.0k", "1.0k", "1.0k", "2.0k"}},
    {"telephoneLPF", "slope", {"12", "12", "12", "12", "12", "6", "6", "12", "12", "12", "12"}},
    {"telephoneLPF", "crossFadeTime", {"0.010", "0.010", "0.010", "0.010", "0.010", no, "0.010", "0.010", "0.010", "0.010", no}},
};

// The knob mapper's global skew and each target's range and curve, by target id.
const std::vector<SfxRow> sfxMapperTable{
    {"sfxParamMapper", "skew", {"0.900", "0.900", "0.900", "0.900", "0.900", "1.000", "0.900", "0.900", "0.900", "0.900", "0.900"}},
    {"sfxParamMapper", "widenerLevel/gain/min", {ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf}},
    {"sfxParamMapper", "widenerLevel/gain/max", {"+6.00", ninf, ninf, "+1.93", ninf, "+6.46", ninf, ninf, ninf, ninf, ninf}},
    {"sfxParamMapper", "widenerLevel/gain/skew", {"3.986", "3.986", "3.986", "3.986", "3.986", "4.000", "3.986", "3.986", "3.986", "3.986", "3.986"}},
    {"sfxParamMapper", "chorusLevel/gain/min", {ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf}},
    {"sfxParamMapper", "chorusLevel/gain/max", {ninf, "-3.00", ninf, "+0.85", ninf, ninf, ninf, ninf, ninf, ninf, ninf}},
    {"sfxParamMapper", "chorusLevel/gain/skew", {"1.000", "3.986", "3.986", "3.986", "3.986", "1.000", "3.986", "3.986", "3.986", "3.986", "3.986"}},
    {"sfxParamMapper", "phaserLevel/gain/min", {ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf}},
    {"sfxParamMapper", "phaserLevel/gain/max", {ninf, ninf, ninf, "-14.92", "+2.00", "+2.00", ninf, ninf, ninf, ninf, ninf}},
    {"sfxParamMapper", "phaserLevel/gain/skew", {"1.000", "1.000", "3.986", "3.986", "3.986", "1.000", "3.986", "3.986", "3.986", "3.986", "3.986"}},
    {"sfxParamMapper", "saturationLevel/gain/min", {ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf}},
    {"sfxParamMapper", "saturationLevel/gain/max", {ninf, ninf, "+4.46", ninf, ninf, ninf, "-1.43", "+4.46", "+7.20", "+4.46", ninf}},
    {"sfxParamMapper", "saturationLevel/gain/skew", {"1.000", "1.000", "2.449", "3.986", "3.986", "3.986", "3.986", "2.449", "3.735", "2.449", "3.986"}},
    {"sfxParamMapper", "telephoneWet/gain/min", {ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf}},
    {"sfxParamMapper", "telephoneWet/gain/max", {ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf, ninf, "+5.00"}},
    {"sfxParamMapper", "telephoneWet/gain/skew", {"1.000", "1.000", "1.000", "1.000", "1.000", "1.000", "0.412", "1.000", "1.000", "1.000", "3.986"}},
    {"sfxParamMapper", "telephoneDry/gain/min", {ninf, ninf, ninf, ninf, ninf, ninf, "0.00", ninf, ninf, ninf, "0.00"}},
    {"sfxParamMapper", "telephoneDry/gain/max", {ninf, ninf, ninf, ninf, ninf, ninf, "-13.26", ninf, ninf, ninf, ninf}},
    {"sfxParamMapper", "telephoneDry/gain/skew", {"1.000", "1.000", "1.000", "1.000", "1.000", "1.000", "4.000", "1.000", "1.000", "1.000", "3.986"}},
    {"sfxParamMapper", "sfxDryPath/gain/min", {"0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00"}},
    {"sfxParamMapper", "sfxDryPath/gain/max", {"-100.00", "0.00", "-33.41", "-91.23", "0.00", "-57.24", "-49.58", "-33.41", "-100.00", "-33.41", "0.00"}},
    {"sfxParamMapper", "sfxDryPath/gain/skew", {"0.250", "0.250", "0.250", "0.250", "0.250", "0.250", "0.250", "0.250", "0.250", "0.250", "0.250"}},
};

// Finds the expected text of a mapper entry, such as "widenerLevel/gain/max" in MEGA MOD, which
// gives "+1.93". "min" and "max" name the two ends of the knob and not the smaller and larger
// value: sfxDryPath goes from "0.00" at min down to "-100.00" at max in the widener mode.
const char* mapperText (const juce::String& id, int mode)
{
    // Only the id is compared, which is enough because every row in this table belongs to
    // sfxParamMapper. The mode indexes the row directly and has to lie between 0 and numSfxModes -
    // 1.
    for (const auto& row : sfxMapperTable)
        if (id == row.id)
            return row.values[(size_t) mode];
    // An unknown id gives null, which the caller asserts on. A target added to the mapper without
    // rows in the table thus fails the test instead of going unchecked.
    return nullptr;
}

// Sets up stereo in and out at the rate and block size that the sine helpers use. Tests that
// process audio call this before they run a block; tests that only read parameters do without it.
void prepare (KeloProAudioProcessor& pro)
{
    // The layout, rate and block size are set first so that they are already in place when
    // prepareToPlay runs.
    pro.setPlayConfigDetails (2, 2, rate, blockSize);
    pro.prepareToPlay (rate, blockSize);
}

/** Runs the SFX graph on a sine for a number of blocks; returns the last block's
    output and input. */
std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> runSine (zufx::Processor& node, double frequency, float amplitude,
                                                                       int numBlocks, int& position)
{
    // The buffers are not cleared here, so numBlocks has to be at least 1 for the returned pair to
    // hold meaningful samples.
    juce::AudioBuffer<float> buffer (2, blockSize), input (2, blockSize);
    for (int block = 0; block < numBlocks; ++block)
    {
        fillSine (input, rate, frequency, amplitude, position);
        // The node works in place on the copy, which keeps the clean input of the same block for
        // comparison.
        buffer.makeCopyOf (input);
        processNode (node, buffer);
        // The caller owns the position, so a second call carries on the sine at the right phase.
        // Starting again from 0 would put a jump into the signal, and filters and delays would
        // answer it with a transient.
        position += blockSize;
    }
    return {buffer, input};
}

/** Gain of the node for a steady sine, in dB, over the last of many blocks. */
double gainAt (zufx::Processor& node, double frequency, float amplitude = 0.1f)
{
    // Clears what an earlier measurement left in the node, so the result does not depend on the
    // order in which frequencies are tried.
    node.reset();
    int position = 0;
    // 0.3 s is 14400 samples, or 30 blocks. The first 29 let filters, envelopes and gain ramps
    // settle, and only the last 10 ms are measured.
    const auto numBlocks = (int) (0.3 * rate) / blockSize;
    const auto [output, input] = runSine (node, frequency, amplitude, numBlocks, position);
    // The floor of -200 dB replaces JUCE's default of -100 dB, so strong attenuation is still
    // reported as it is and a silent output gives a finite number. The input must not be silent,
    // since its RMS is the divisor.
    return juce::Decibels::gainToDecibels (rmsOf (output, 0) / rmsOf (input, 0), -200.0);
}

/** The magnitude of a second-order Butterworth filter made with the bilinear transform. */
double butterworthDecibels (double frequency, double cutoff, bool highPass)
{
    // The bilinear transform bends the frequency axis, so both frequencies go through the tangent
    // before they are compared. Their ratio is exactly 1 at the cutoff, where the result is -10
    // log10 (2), about -3.01 dB, as it is for an analogue filter. The frequency must lie above 0
    // and below half the sample rate.
    const auto warped = std::tan (juce::MathConstants<double>::pi * frequency / rate) / std::tan (juce::MathConstants<double>::pi * cutoff / rate);
    // A high-pass is the mirror image of the low-pass, so inverting the ratio is enough. The
    // fourth power below comes from second order: the squared magnitude is 1 / (1 + ratio^4),
    // which falls by 12 dB per octave far from the cutoff.
    const auto ratio = highPass ? 1.0 / warped : warped;
    return -10.0 * std::log10 (1.0 + std::pow (ratio, 4.0));
}
} // namespace

// Pins the structure that the other tests rely on. The dry path and four effect branches run in
// parallel and are summed at the input of telephoneGraph; that graph, the multiband enhancer and
// the trim then follow in series. The telephone filters therefore act on the whole sum and not on
// the dry input alone.
TEST_F (SfxModule, BuildsItsBranchesTheEnhancerAndTheKnobTargets)
{
    ASSERT_NE (pro->getSfx().nodes().sfxGraph, nullptr);
    // Child names are compared as one joined string, so their order counts as well as their
    // presence. Connections are compared as sets, where the order of listing does not matter.
    EXPECT_EQ (childNames (nodeNamed (pro->mainGraph, "sfxGraph")).joinIntoString (","),
               "widenerGraph,saturationGraph,chorusGraph,phaserGraph,telephoneGraph,multibandGraph,sfxDryPath,sfxTrim,sfxParamMapper");
    EXPECT_EQ (connectionsOf (*pro->getSfx().nodes().sfxGraph),
               stereoPairs ({{"in", 0, "sfxDryPath", 0},
                             {"sfxDryPath", 0, "telephoneGraph", 0},
                             {"telephoneGraph", 0, "multibandGraph", 0},
                             {"multibandGraph", 0, "sfxTrim", 0},
                             {"sfxTrim", 0, "out", 0},
                             {"in", 0, "widenerGraph", 0},
                             {"widenerGraph", 0, "telephoneGraph", 0},
                             {"in", 0, "chorusGraph", 0},
                             {"chorusGraph", 0, "telephoneGraph", 0},
                             {"in", 0, "phaserGraph", 0},
                             {"phaserGraph", 0, "telephoneGraph", 0},
                             {"in", 0, "saturationGraph", 0},
                             {"saturationGraph", 0, "telephoneGraph", 0}}));

    // Expected contents of one subgraph. The graph pointer only refers to a node of the processor;
    // nodes is the ordered, comma-separated child list, which may differ from the signal order:
    // saturationGraph lists its LPF before its HPF, yet the signal passes the HPF first.
    struct Branch
    {
        const zufx::Graph* graph;
        const char* nodes;
        std::set<Connection> connections;
    };
    const std::vector<Branch> branches{
        {pro->getSfx().nodes().widenerGraph, "widenerLevel,widenerPitch1,widenerGain1,widenerPitch2,widenerGain2,widenerLPF",
         stereoPairs ({{"in", 0, "widenerLevel", 0},
                       {"widenerLevel", 0, "widenerPitch1", 0},
                       {"widenerPitch1", 0, "widenerGain1", 0},
                       {"widenerGain1", 0, "widenerLPF", 0},
                       {"widenerLPF", 0, "out", 0},
                       {"widenerLevel", 0, "widenerPitch2", 0},
                       {"widenerPitch2", 0, "widenerGain2", 0},
                       {"widenerGain2", 0, "widenerLPF", 0}})},
        {pro->getSfx().nodes().saturationGraph, "saturationWaveshaper,saturationLPF,saturationHPF,saturationLevel",
         stereoPairs ({{"in", 0, "saturationWaveshaper", 0},
                       {"saturationWaveshaper", 0, "saturationHPF", 0},
                       {"saturationHPF", 0, "saturationLPF", 0},
                       {"saturationLPF", 0, "saturationLevel", 0},
                       {"saturationLevel", 0, "out", 0}})},
        {pro->getSfx().nodes().chorusGraph, "chorusLevel,chorusHPF,chorus",
         stereoPairs ({{"in", 0, "chorusLevel", 0}, {"chorusLevel", 0, "chorusHPF", 0}, {"chorusHPF", 0, "chorus", 0}, {"chorus", 0, "out", 0}})},
        {pro->getSfx().nodes().phaserGraph, "phaserLevel,phaser,phaserOutputGain",
         stereoPairs ({{"in", 0, "phaserLevel", 0}, {"phaserLevel", 0, "phaser", 0}, {"phaser", 0, "phaserOutputGain", 0}, {"phaserOutputGain", 0, "out", 0}})},
        {pro->getSfx().nodes().telephoneGraph, "telephoneDry,telephoneWet,telephoneHPF,telephoneLPF",
         stereoPairs ({{"in", 0, "telephoneDry", 0},
                       {"telephoneDry", 0, "out", 0},
                       {"in", 0, "telephoneWet", 0},
                       {"telephoneWet", 0, "telephoneHPF", 0},
                       {"telephoneHPF", 0, "telephoneLPF", 0},
                       {"telephoneLPF", 0, "out", 0}})},
        {pro->getSfx().nodes().multibandGraph, "crossover,dynLow,dynMid,dynHigh,enhanceParamMapper",
         stereoPairs ({{"in", 0, "crossover", 0},
                       {"crossover", 0, "dynLow", 0},
                       {"crossover", 2, "dynMid", 0},
                       {"crossover", 4, "dynHigh", 0},
                       {"dynLow", 0, "out", 0},
                       {"dynMid", 0, "out", 0},
                       {"dynHigh", 0, "out", 0}})},
    };
    for (const auto& branch : branches)
    {
        // Has to come before the trace line, which already calls getName through the pointer.
        ASSERT_NE (branch.graph, nullptr);
        SCOPED_TRACE (branch.graph->getName());
        EXPECT_EQ (childNames (nodeNamed (pro->mainGraph, branch.graph->getName())).joinIntoString (","), branch.nodes);
        EXPECT_EQ (connectionsOf (*branch.graph), branch.connections);
    }

    // The filter types are fixed properties of the nodes. Neither "type" nor "display" may be
    // found as a parameter, so a preset cannot address them; presets set only entries such as
    // cutoff, slope and bypass.
    for (const auto& [filter, type] : {std::pair{pro->getSfx().nodes().widenerLPF, zufx::IIRFilter::lowPassButterworth},
                                       std::pair{pro->getSfx().nodes().saturationLPF, zufx::IIRFilter::lowPassButterworth},
                                       std::pair{pro->getSfx().nodes().saturationHPF, zufx::IIRFilter::highPassButterworth},
                                       std::pair{pro->getSfx().nodes().chorusHPF, zufx::IIRFilter::highPassButterworth},
                                       std::pair{pro->getSfx().nodes().telephoneHPF, zufx::IIRFilter::highPassButterworth},
                                       std::pair{pro->getSfx().nodes().telephoneLPF, zufx::IIRFilter::lowPassButterworth}})
    {
        EXPECT_EQ (filter->getSelectedType(), type) << filter->getName();
        EXPECT_EQ (filter->findParameter ("type"), nullptr) << filter->getName();
        EXPECT_EQ (filter->findParameter ("display"), nullptr) << filter->getName();
    }

    // The mapper's targets in order, each with the node, its parameter and a trailing number. The
    // node names matter beyond this check, because the next test builds its table ids from them.
    EXPECT_EQ (targetsOf (pro->getSfx().nodes().sfxParamMapper), "widenerLevel/gain/0,chorusLevel/gain/0,phaserLevel/gain/0,saturationLevel/gain/0,"
                                                                 "telephoneWet/gain/0,telephoneDry/gain/0,sfxDryPath/gain/4");
    EXPECT_EQ (targetsOf (pro->getSfx().nodes().enhanceParamMapper), "dynLow/paramAmountFactor/0,dynMid/paramAmountFactor/0,dynHigh/paramAmountFactor/0");
    EXPECT_NE (pro->getSfx().nodes().enhanceParamMapper->findParameter ("dynHigh/paramAmountFactor/min"), nullptr) << "26 characters, not shortened";

    // The dry path is a dB gain from -100 to 0.
    const auto& dryRange = pro->getSfx().nodes().sfxDryPath->getGainParameter()->getNormalisableRange();
    // The ends of the range have a meaning elsewhere: 0 is unity gain, needed for the unchanged
    // signal at knob 0, and -100 is the setting at which the dry signal is expected to vanish
    // completely.
    EXPECT_EQ (dryRange.start, -100.0f);
    EXPECT_EQ (dryRange.end, 0.0f);
}

// Loads each mode, compares every non-null table entry with the node's value, then moves the knob
// to both ends to see that the mapper really applies the ranges it was given. Checking the ranges
// alone would not show that the knob reaches the gains.
TEST_F (SfxModule, EveryModeLoadsItsPresetAndTheKnobSpansItsRanges)
{
    auto& sfx = nodeNamed<zufx::Graph> (pro->mainGraph, "sfxGraph");
    for (int mode = 0; mode < numSfxModes; ++mode)
    {
        SCOPED_TRACE (pro->modeLists[KeloProAudioProcessor::sfxModule][mode].displayName);
        // The previous pass leaves the knob at 1, so it is put back to the middle before the next
        // mode loads.
        setHost ("sfx_control", 0.5f);
        setHost ("sfx_mode", (float) mode);

        for (const auto& table : {&sfxModeTable, &sfxMapperTable})
            for (const auto& row : *table)
                if (row.values[(size_t) mode] != nullptr)
                    expectPresetValue (sfx, row.node, row.id, row.values[(size_t) mode]);

        // Knob 0 gives every level its "min", knob 1 its "max".
        for (const auto& [knob, end] : {std::pair{0.0f, "min"}, std::pair{1.0f, "max"}})
        {
            setHost ("sfx_control", knob);
            for (const auto& target : pro->getSfx().nodes().sfxParamMapper->getTargets())
            {
                // Builds the table id from the target's name, for example "sfxDryPath/gain/min".
                // Going through the mapper's own target list, instead of a list written here,
                // brings new targets into the check by themselves.
                const auto* text = mapperText (target.processor->getName() + "/gain/" + end, mode);
                ASSERT_NE (text, nullptr);
                expectPresetValue (sfx, target.processor->getName(), "gain", text);
            }
        }

        // The mode's effects and nothing else: the enhancer is set by the on-load preset only.
        EXPECT_FALSE (isOn (pro->getSfx().nodes().telephoneGraph, "mute"));
        // telephoneGraph is never muted, because the dry path and all branches run through it and
        // a mute would silence the module. In the other ten modes it is bypassed instead and hands
        // the sum on.
        EXPECT_EQ (isOn (pro->getSfx().nodes().telephoneGraph, "bypass"), mode != telephoneMode);
    }
}

// Loading must give the same state whether the mode is applied twice in a row or reached again
// from its neighbour. Both knobs sit at values between their ends, so the snapshots also cover
// mapped gains that are not at an end of their range.
TEST_F (SfxModule, LoadingAModeAgainLeavesIdenticalNodeState)
{
    setHost ("sfx_control", 0.6f);
    setHost ("enhance", 0.4f);
    for (int mode = 0; mode < numSfxModes; ++mode)
    {
        SCOPED_TRACE (mode);
        setHost ("sfx_mode", (float) mode);
        const auto first = snapshot (nodeNamed (pro->mainGraph, "sfxGraph"));
        // Applies the current mode's preset once more directly, since the mode parameter itself
        // does not change here.
        pro->updateSfxMode();
        EXPECT_EQ (snapshot (nodeNamed (pro->mainGraph, "sfxGraph")), first);

        // ... and after the mode before it once more (entries a mode leaves alone
        // keep what that mode gave them both times).
        if (mode > 0)
        {
            // It has to be the mode directly before, as in the first pass. Null entries keep the
            // earlier value: MEGA MOD reached from TAPE SAT has its phaser output gain at -inf,
            // but reached from PHASER it would have +2.53 dB and the snapshots would differ.
            setHost ("sfx_mode", (float) (mode - 1));
            setHost ("sfx_mode", (float) mode);
            EXPECT_EQ (snapshot (nodeNamed (pro->mainGraph, "sfxGraph")), first);
        }
    }
}

// MEGA MOD has a null entry for phaserOutputGain, so how loud its phaser branch is depends on the
// mode loaded before it. The test fixes this behaviour from two sides: after PHASER the gain is
// +2.53 dB, after CHORUS it is silent.
TEST_F (SfxModule, MegaModKeepsThePhaserOutputGainOfTheModeBefore)
{
    setHost ("sfx_mode", (float) phaserMode);
    setHost ("sfx_mode", (float) megaMod);
    expectPresetValue (nodeNamed (pro->mainGraph, "sfxGraph"), "phaserOutputGain", "gain", "+2.53");

    setHost ("sfx_mode", (float) chorusMode);
    setHost ("sfx_mode", (float) megaMod);
    // This gain is linear, so 0.0 is the "-inf" that CHORUS has set, not 0 dB.
    EXPECT_EQ (plain (pro->getSfx().nodes().phaserOutputGain, "gain"), 0.0f);

    // Three branches run beside the dry path in MEGA MOD.
    for (auto* branch : {pro->getSfx().nodes().widenerGraph, pro->getSfx().nodes().chorusGraph, pro->getSfx().nodes().phaserGraph})
        EXPECT_FALSE (isOn (branch, "mute") || isOn (branch, "bypass")) << branch->getName();
    // The fourth parallel branch stays out of the mix.
    EXPECT_TRUE (isOn (pro->getSfx().nodes().saturationGraph, "mute"));
}

// At knob 0 the branch levels are at -inf, the dry path is at 0 dB and the enhancer is bypassed,
// so the output should equal the input. TELEPHONE gets there by its own route: its filter path is
// at -inf and telephoneDry at 0 dB.
TEST_F (SfxModule, AtKnobZeroEveryModePassesTheInputUnchanged)
{
    auto& sfxGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "sfxGraph");
    prepare (*pro);
    setHost ("enhance", 0.0f);
    setHost ("sfx_control", 0.0f);
    for (int mode = 0; mode < numSfxModes; ++mode)
    {
        SCOPED_TRACE (pro->modeLists[KeloProAudioProcessor::sfxModule][mode].displayName);
        setHost ("sfx_mode", (float) mode);
        // The dry gain counts in dB, so 0.0 is unity here.
        EXPECT_EQ (plain (pro->getSfx().nodes().sfxDryPath, "gain"), 0.0f);

        int position = 0;
        runSine (sfxGraph, 1000.0, 0.5f, 4, position); // past the mutes' fades
        // Continues at the position the settling run reached, which keeps the sine unbroken. Only
        // the last of the eight blocks comes back for the comparison.
        const auto [output, input] = runSine (sfxGraph, 1000.0, 0.5f, 8, position);
        // Comparing sample by sample also catches a delay or a phase shift, which a comparison of
        // levels would miss.
        float largestDifference = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                largestDifference = std::max (largestDifference, std::abs (output.getSample (ch, i) - input.getSample (ch, i)));
        EXPECT_LT (largestDifference, 1.0e-5f);
    }
}

// Shows that the dry signal is really gone at full knob in two modes whose dry range ends at -100.
// First the effect must be audible, then its branch is muted and the rest must be silent.
TEST_F (SfxModule, PitchWidenerAndTubeXlAtFullKnobHaveNoDrySignal)
{
    auto& sfxGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "sfxGraph");
    prepare (*pro);
    setHost ("enhance", 0.0f);

    for (const auto& [mode, branch] : {std::pair{pitchWidener, pro->getSfx().nodes().widenerGraph}, std::pair{tubeXL, pro->getSfx().nodes().saturationGraph}})
    {
        SCOPED_TRACE (branch->getName());
        setHost ("sfx_mode", (float) mode);
        setHost ("sfx_control", 1.0f);
        EXPECT_EQ (plain (pro->getSfx().nodes().sfxDryPath, "gain"), -100.0f);

        int position = 0;
        // 20 blocks, or 200 ms, run before the measured one ends, which gives the widener's delays
        // and grains time to fill. The input's RMS is about 0.21, so the limit of 0.01 only asks
        // for a clearly present signal.
        const auto wet = runSine (sfxGraph, 440.0, 0.3f, 20, position).first;
        EXPECT_GT (rmsOf (wet, 0), 0.01) << "the effect is heard";

        // With the mode's one effect muted, nothing is left.
        auto& mute = param (branch, "mute");
        // The value is normalised, with 1 for on. The four blocks that follow let the mute take
        // effect before silence is measured.
        mute.setValueNotifyingHost (1.0f);
        runSine (sfxGraph, 440.0, 0.3f, 4, position);
        const auto rest = runSine (sfxGraph, 440.0, 0.3f, 4, position).first;
        // Exact zero is a stricter demand than -100 dB: a plain factor of 0.00001 on an amplitude
        // of 0.3 would leave a peak of 0.000003. The bottom of the dry range therefore has to
        // switch the signal off.
        EXPECT_EQ (peak (rest), 0.0f);
        mute.setValueNotifyingHost (0.0f);
    }

    // CHORUS, PHASER and TELEPHONE keep the dry path at 0 dB all the way.
    for (const auto mode : {chorusMode, phaserMode, telephoneMode})
    {
        setHost ("sfx_mode", (float) mode);
        setHost ("sfx_control", 1.0f);
        EXPECT_EQ (plain (pro->getSfx().nodes().sfxDryPath, "gain"), 0.0f) << mode;
    }
}

// Compares the measured response with the theoretical one at points below, between and above the
// two cutoffs. Both the dry path and telephoneWet are needed: the dry path feeds telephoneGraph at
// 0 dB, while telephoneDry inside it is closed at full knob, so what comes out has passed both
// filters.
TEST_F (SfxModule, TelephoneBandLimitsToItsFilters)
{
    auto& sfxGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "sfxGraph");
    prepare (*pro);
    setHost ("enhance", 0.0f);
    setHost ("sfx_mode", (float) telephoneMode);
    setHost ("sfx_control", 1.0f);

    // Only the wet branch is left: +5 dB through a 1.2 kHz high-pass and a 2.0 kHz
    // low-pass filter, 12 dB/oct each.
    EXPECT_EQ (plain (pro->getSfx().nodes().telephoneDry, "gain"), 0.0f);
    for (const auto frequency : {100.0, 300.0, 800.0, 1550.0, 3000.0, 6000.0})
    {
        // The filters are in series, so their decibels add up. At 1550 Hz each takes away about
        // 1.33 dB, which leaves 5.0 - 2.65, or about +2.35 dB.
        const auto expected = 5.0 + butterworthDecibels (frequency, 1200.0, true) + butterworthDecibels (frequency, 2000.0, false);
        EXPECT_NEAR (gainAt (sfxGraph, frequency), expected, 0.05) << frequency << " Hz";
    }

    // At knob 0 the dry sum passes the whole band.
    setHost ("sfx_control", 0.0f);
    for (const auto frequency : {100.0, 6000.0})
        EXPECT_NEAR (gainAt (sfxGraph, frequency), 0.0, 0.01) << frequency << " Hz";
}

// The preset values are read before any parameter is moved, so they show the state after loading.
// paramAmountFactor is missing from the list of band values because the "enhance" knob drives it
// through its own mapper; it is checked at the end.
TEST_F (SfxModule, OnLoadPresetSetsTheEnhancerAndTheEnhanceKnobScalesAllThreeBands)
{
    auto& sfx = nodeNamed<zufx::Graph> (pro->mainGraph, "sfxGraph");
    for (const auto& [id, text] : std::vector<std::pair<const char*, const char*>>{
             {"paramLowCrossoverFreq", "203.0"}, {"paramHighCrossoverFreq", "3350.7"}, {"paramSlope", "24"}, {"paramLowEnable", "On"}, {"paramHighEnable", "On"}, {"paramSoloBand", "None"}})
        expectPresetValue (sfx, "crossover", id, text);

    // The three texts of each entry are in the order low, mid, high, the same order as bandNames
    // below, since one index is used for both.
    const std::vector<std::tuple<const char*, std::array<const char*, 3>>> bands{
        {"paramBypass", {"On", "Off", "Off"}},
        {"paramPreGain", {"7.81", "4.32", "5.78"}},
        {"paramPostGain", {"-0.90", "4.71", "8.00"}},
        {"paramWetMix", {"100.0", "100.0", "100.0"}},
        {"paramAboveThreshold", {"-28.24", "-27.16", "-30.00"}},
        {"paramAboveRatio", {"5.331 : 1", "1.993 : 1", "16.641 : 1"}},
        {"paramBelowThreshold", {"-24.00", "-25.01", "-47.07"}},
        {"paramBelowRatio", {"1.000 : 1", "1.207 : 1", "1.000 : 1"}},
        {"paramMaxGain", {"+31.13", "+7.35", "0.00"}},
        {"paramKnee", {"0.00", "0.00", "0.00"}},
        {"paramTimeParamMode", {"Ableton", "Ableton", "Ableton"}},
        {"paramEnvelopeMode", {"Peak", "Peak", "Peak"}},
        {"paramPFAttack", {"0.000", "0.000", "0.000"}},
        {"paramPFRelease", {"50.000", "50.000", "50.000"}},
        {"paramAttack", {"0.000", "0.000", "0.000"}},
        {"paramRelease", {"10.000", "85.003", "87.527"}},
        {"paramTimeFactor", {"100.0", "100.0", "100.0"}},
    };
    const std::array<const char*, 3> bandNames{"dynLow", "dynMid", "dynHigh"};
    for (const auto& [id, values] : bands)
        for (size_t b = 0; b < 3; ++b)
            expectPresetValue (sfx, bandNames[b], id, values[b]);

    expectPresetValue (sfx, "enhanceParamMapper", "skew", "1.000");
    for (const auto* band : bandNames)
        for (const auto& [end, text] : {std::pair{"min", "0.0"}, std::pair{"max", "100.0"}, std::pair{"skew", "1.000"}})
            expectPresetValue (sfx, "enhanceParamMapper", juce::String (band) + "/paramAmountFactor/" + end, text);

    // No mode touches the enhancer.
    const auto enhancer = snapshot (nodeNamed (pro->mainGraph, "multibandGraph"));
    // Visits every mode once; the snapshot taken before must still match afterwards, or changing
    // the effect would also change the enhancer's sound.
    for (int mode = 0; mode < numSfxModes; ++mode)
        setHost ("sfx_mode", (float) mode);
    EXPECT_EQ (snapshot (nodeNamed (pro->mainGraph, "multibandGraph")), enhancer);

    // The values surround the switching point: 0.0099 still bypasses the enhancer and 0.01 already
    // runs it. The amount follows the knob on both sides of that point, also while bypassed. Its
    // plain value runs from 0 to 1, although the mapper's ends read as "0.0" and "100.0".
    for (const auto& [value, bypassed] : {std::pair{0.0f, true}, std::pair{0.0099f, true}, std::pair{0.01f, false}, std::pair{0.5f, false}, std::pair{1.0f, false}})
    {
        setHost ("enhance", value);
        EXPECT_EQ (isOn (pro->getSfx().nodes().multibandGraph, "bypass"), bypassed) << value;
        for (auto* band : {pro->getSfx().nodes().dynLow, pro->getSfx().nodes().dynMid, pro->getSfx().nodes().dynHigh})
            EXPECT_NEAR (plain (band, "paramAmountFactor"), value, 1.0e-6f) << band->getName();
    }
}

// The three test tones fall into different bands, given crossover points of 203 Hz and 3350.7 Hz.
// With the effect knob at 0 the part before the enhancer passes the signal unchanged, so the
// measured gain belongs to the enhancer.
TEST_F (SfxModule, TheEnhancerWorksOnTheMidAndHighBandsAndLeavesTheLowBandAlone)
{
    auto& sfxGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "sfxGraph");
    prepare (*pro);
    setHost ("sfx_control", 0.0f);

    setHost ("enhance", 1.0f);
    // An amplitude of 0.01 is a peak of -40 dB, below the mid and high bands' above thresholds of
    // -27.16 and -30.00 dB, so the tones count as quiet there.
    const auto low = gainAt (sfxGraph, 50.0, 0.01f);
    const auto mid = gainAt (sfxGraph, 1000.0, 0.01f);
    const auto high = gainAt (sfxGraph, 8000.0, 0.01f);
    // The tolerance is wider than in the bypassed check below because the signal still goes
    // through the crossover and the sum of the bands.
    EXPECT_NEAR (low, 0.0, 0.5) << "the low band's processor is bypassed";
    EXPECT_GT (mid, 3.0) << "a quiet mid band is brought up";
    EXPECT_GT (high, 3.0) << "a quiet high band is brought up";

    // Bypassed below 0.01: the input passes unchanged.
    setHost ("enhance", 0.0f);
    for (const auto frequency : {50.0, 1000.0, 8000.0})
        EXPECT_NEAR (gainAt (sfxGraph, frequency, 0.01f), 0.0, 0.01) << frequency;
}

// Processing must not touch the heap in any mode, since an allocation on the audio thread can
// block and cause dropouts. The knobs are set so that the enhancer is running and the effect knob
// is away from both ends.
TEST_F (SfxModule, ProcessingAllocatesNothing)
{
    auto& sfxGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "sfxGraph");
    prepare (*pro);
    setHost ("enhance", 0.5f);
    setHost ("sfx_control", 0.7f);
    for (int mode = 0; mode < numSfxModes; ++mode)
    {
        SCOPED_TRACE (mode);
        setHost ("sfx_mode", (float) mode);
        int position = 0;
        // Takes the first blocks after the mode change out of the count. The mode change itself is
        // not counted either, only the steady processing below.
        runSine (sfxGraph, 440.0, 0.5f, 2, position);

        juce::AudioBuffer<float> buffer (2, blockSize);
        // Created after the buffer, whose own allocation would otherwise be counted. For the same
        // reason the loop fills and processes this one buffer by hand instead of calling runSine,
        // which creates new buffers on each call.
        ScopedAllocationCounter counter;
        for (int block = 0; block < 20; ++block)
        {
            fillSine (buffer, rate, 440.0, 0.5f, position);
            position += blockSize;
            processNode (sfxGraph, buffer);
        }
        EXPECT_EQ (counter.getCount(), 0u);
    }
}
} // namespace kelotest::sfxmodule
