/*
 * Checks the equaliser, analyser and exciter behind the tone knobs: how they are wired, what each
 * mode loads, where the knobs put the bands and what happens to a signal. Expected settings come
 * from a table of values that differ by mode and a list of values shared by all modes; mapperEntry
 * turns both into normalised values, from which the knob tests predict the band parameters. The
 * fixture gives two gain readings, one measured on a processed sine and one computed from the
 * bands' responses, and the signal tests hold them against each other. Tests that process audio
 * call prepare() first; those that only read parameters do without it.
 */
#include "ModulePresetSupport.h"

#include "convolution/ScopedAllocationCounter.h"
#include "dsp/Compressor.h"
#include "dsp/Gain.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"
#include "fft/FFTDisplay.h"

#include <cmath>

namespace kelotest::tonemodule
{
namespace
{
constexpr double rate = 48000.0;
// 10 ms at 48 kHz, so the block counts in the tests read as time: 20 blocks are 0.2 s.
constexpr int blockSize = 480;
// Sizes the value list of each ToneRow, and the position in that list is the value of the
// "tone_mode" knob. A new mode needs another column in each row of the table.
constexpr int numToneModes = 7; // MODERN, CLEAR, VINTAGE, BRIT CLEAN, VINTAGE TUBE, NYC, SHAPER
using ToneRow = ModeRow<numToneModes>;

// The mode presets' entries that differ by mode. Band gains, qs and cut-offs
// are left out: the band mappers set them after every load (checked below).
const std::vector<ToneRow> toneModeTable{
    {"eqBand[0]", "bypass", {"Off", "On", "On", "On", "Off", "Off", "Off"}},
    {"eqBand[0]", "display", {"Off", "On", "On", "On", "Off", "On", "On"}},
    {"eqBand[0]", "type", {"High Pass Butterworth", "Peak", "Peak", "Peak", "Peak", "Peak", "Peak"}},
    {"eqBand[0]", "slope", {"12", "12", "12", "12", "12", "12", "6"}},
    {"eqBand[1]", "display", {"On", "On", "On", "On", "On", "Off", "On"}},
    {"eqBand[2]", "display", {"Off", "On", "Off", "On", "Off", "Off", "Off"}},
    {"eqBand[5]", "bypass", {"Off", "On", "Off", "Off", "Off", "On", "Off"}},
    {"eqBand[5]", "display", {"Off", "On", "On", "On", "Off", "On", "On"}},
    {"eqParamMapper[tone_low]", "eqBand[0]/gain/min", {"-24.00", "-24.00", "-24.00", "-24.00", "+5.30", "-24.00", "+12.00"}},
    {"eqParamMapper[tone_low]", "eqBand[0]/gain/max", {"+24.00", "+24.00", "+24.00", "+24.00", "-7.63", "+24.00", "-12.00"}},
    {"eqParamMapper[tone_low]", "eqBand[0]/gain/floor", {"-24.00", "-24.00", "-24.00", "-24.00", "-24.00", "-12.00", "-24.00"}},
    {"eqParamMapper[tone_low]", "eqBand[0]/gain/ceil", {"+24.00", "+24.00", "+24.00", "+24.00", "0.00", "+12.00", "+24.00"}},
    {"eqParamMapper[tone_low]", "eqBand[0]/q/min", {"1.000", "1.000", "1.000", "1.000", "1.000", "0.400", "0.429"}},
    {"eqParamMapper[tone_low]", "eqBand[0]/q/max", {"1.000", "1.000", "1.000", "1.000", "1.000", "0.400", "0.429"}},
    {"eqParamMapper[tone_low]", "eqBand[1]/gain/min", {"-16.43", "-12.20", "-12.40", "-12.20", "-12.40", "+2.00", "-20.00"}},
    {"eqParamMapper[tone_low]", "eqBand[1]/gain/max", {"+16.43", "+12.20", "+12.40", "+12.20", "+12.40", "-2.00", "+20.00"}},
    {"eqParamMapper[tone_low]", "eqBand[1]/q/min", {"1.165", "0.450", "0.186", "0.273", "0.186", "0.900", "0.324"}},
    {"eqParamMapper[tone_low]", "eqBand[1]/q/max", {"1.165", "0.450", "0.186", "0.273", "0.186", "0.900", "0.324"}},
    {"eqParamMapper[tone_mid]", "eqBand[2]/gain/min", {"+4.50", "-1.40", "+11.50", "-7.00", "+11.50", "+2.00", "+11.50"}},
    {"eqParamMapper[tone_mid]", "eqBand[2]/gain/max", {"-4.50", "+1.40", "-11.50", "+7.00", "-11.50", "-2.00", "-11.50"}},
    {"eqParamMapper[tone_mid]", "eqBand[2]/gain/floor", {"-24.00", "0.00", "-24.00", "0.00", "-24.00", "0.00", "-24.00"}},
    {"eqParamMapper[tone_mid]", "eqBand[2]/gain/ceil", {"0.00", "+24.00", "0.00", "+24.00", "0.00", "+24.00", "0.00"}},
    {"eqParamMapper[tone_mid]", "eqBand[2]/q/min", {"0.885", "0.570", "2.620", "0.213", "1.044", "1.500", "2.620"}},
    {"eqParamMapper[tone_mid]", "eqBand[2]/q/max", {"0.885", "0.570", "2.620", "0.208", "1.052", "1.500", "2.620"}},
    {"eqParamMapper[tone_mid]", "eqBand[3]/gain/min", {"-11.80", "-8.04", "-10.25", "-4.00", "-10.25", "-14.00", "-10.25"}},
    {"eqParamMapper[tone_mid]", "eqBand[3]/gain/max", {"+11.80", "+8.04", "+10.25", "+4.00", "+10.25", "+14.00", "+10.25"}},
    {"eqParamMapper[tone_mid]", "eqBand[3]/q/min", {"0.250", "0.150", "0.419", "0.150", "0.187", "0.700", "0.419"}},
    {"eqParamMapper[tone_mid]", "eqBand[3]/q/max", {"0.250", "0.150", "0.419", "0.150", "0.189", "0.800", "0.419"}},
    {"eqParamMapper[tone_high]", "eqBand[4]/gain/min", {"-7.50", "-9.00", "-9.50", "-9.00", "-11.00", "-16.00", "-14.00"}},
    {"eqParamMapper[tone_high]", "eqBand[4]/gain/max", {"+7.50", "+9.00", "+9.50", "+9.00", "+11.00", "+16.00", "+14.00"}},
    {"eqParamMapper[tone_high]", "eqBand[4]/gain/ceil", {"+24.00", "+24.00", "+24.00", "+24.00", "+24.00", "+21.01", "+24.00"}},
    {"eqParamMapper[tone_high]", "eqBand[4]/gain/skew", {"1.000", "1.000", "1.000", "0.742", "1.000", "1.000", "1.000"}},
    {"eqParamMapper[tone_high]", "eqBand[4]/q/min", {"0.561", "0.292", "0.375", "0.149", "0.174", "0.840", "0.375"}},
    {"eqParamMapper[tone_high]", "eqBand[4]/q/max", {"0.561", "0.292", "0.375", "0.148", "0.174", "1.015", "0.375"}},
    {"eqParamMapper[tone_high]", "eqBand[4]/q/floor", {"0.100", "0.100", "0.100", "0.100", "0.100", "0.714", "0.100"}},
    {"eqParamMapper[tone_high]", "eqBand[4]/q/ceil", {"10.000", "10.000", "10.000", "10.000", "10.000", "1.279", "10.000"}},
    {"eqParamMapper[tone_high]", "eqBand[5]/gain/min", {"-13.00", "-13.00", "+2.50", "-7.78", "+2.50", "-13.00", "+4.00"}},
    {"eqParamMapper[tone_high]", "eqBand[5]/gain/max", {"+13.00", "+13.00", "-2.50", "+7.49", "-2.50", "+13.00", "-4.00"}},
    {"eqParamMapper[tone_high]", "eqBand[5]/gain/ceil", {"+24.00", "+24.00", "0.00", "+24.00", "0.00", "+24.00", "0.00"}},
    {"eqParamMapper[tone_high]", "eqBand[5]/q/min", {"0.922", "0.922", "1.120", "0.235", "0.286", "1.148", "0.800"}},
    {"eqParamMapper[tone_high]", "eqBand[5]/q/max", {"0.922", "0.922", "1.120", "0.237", "0.284", "1.569", "0.800"}},
    {"eqFreqParamMapper[tone_low]", "eqBand[0]/cutoff/min", {"36", "36", "36", "36", "129", "120", "200"}},
    {"eqFreqParamMapper[tone_low]", "eqBand[0]/cutoff/max", {"36", "36", "36", "36", "347", "440", "360"}},
    {"eqFreqParamMapper[tone_low]", "eqBand[0]/cutoff/skew", {"1.000", "1.000", "1.000", "1.000", "1.000", "1.000", "0.500"}},
    {"eqFreqParamMapper[tone_low]", "eqBand[1]/cutoff/min", {"90", "250", "128", "113", "67", "120", "100"}},
    {"eqFreqParamMapper[tone_low]", "eqBand[1]/cutoff/max", {"400", "604", "428", "362", "164", "440", "340"}},
    {"eqFreqParamMapper[tone_low]", "eqBand[1]/cutoff/skew", {"1.016", "0.760", "0.868", "0.760", "0.868", "1.000", "0.500"}},
    {"eqFreqParamMapper[tone_mid]", "eqBand[2]/cutoff/min", {"485", "1.1k", "698", "1.7k", "988", "1.2k", "474"}},
    {"eqFreqParamMapper[tone_mid]", "eqBand[2]/cutoff/max", {"698", "3.1k", "1.2k", "6.2k", "3.6k", "2.9k", "1.6k"}},
    {"eqFreqParamMapper[tone_mid]", "eqBand[2]/cutoff/skew", {"1.453", "2.265", "1.931", "2.265", "1.931", "1.000", "1.000"}},
    {"eqFreqParamMapper[tone_mid]", "eqBand[3]/cutoff/min", {"2.7k", "1.5k", "422", "2.6k", "1.5k", "3.3k", "508"}},
    {"eqFreqParamMapper[tone_mid]", "eqBand[3]/cutoff/max", {"8.8k", "9.4k", "2.3k", "14.0k", "8.1k", "7.1k", "1.8k"}},
    {"eqFreqParamMapper[tone_mid]", "eqBand[3]/cutoff/skew", {"2.232", "2.787", "1.525", "2.787", "1.525", "1.000", "1.000"}},
    {"eqFreqParamMapper[tone_high]", "eqBand[4]/cutoff/min", {"8.0k", "6.5k", "3.6k", "11.0k", "5.0k", "7.2k", "5.6k"}},
    {"eqFreqParamMapper[tone_high]", "eqBand[4]/cutoff/max", {"11.5k", "13.7k", "7.6k", "20.0k", "16.7k", "14.5k", "11.5k"}},
    {"eqFreqParamMapper[tone_high]", "eqBand[4]/cutoff/skew", {"0.536", "0.598", "0.580", "0.598", "0.920", "1.000", "1.000"}},
    {"eqFreqParamMapper[tone_high]", "eqBand[5]/cutoff/min", {"11.0k", "13.8k", "8.6k", "17.4k", "6.5k", "13.8k", "9.0k"}},
    {"eqFreqParamMapper[tone_high]", "eqBand[5]/cutoff/max", {"17.0k", "19.9k", "17.3k", "19.9k", "7.5k", "20.0k", "11.0k"}},
    {"eqFreqParamMapper[tone_high]", "eqBand[5]/cutoff/skew", {"2.278", "0.598", "0.520", "0.598", "0.520", "1.000", "1.000"}},
};

// The order matters: entry k drives bands 2k and 2k + 1, so "tone_mid" (k = 1) moves bands 2 and
// 3. The loops below compute band numbers from this index.
const std::array<const char*, 3> pairIds{"tone_low", "tone_mid", "tone_high"};

// The counterpart of toneModeTable: entries that hold the same text in all seven modes, as node,
// entry and value. An entry that starts to differ in one mode has to move from here to the table,
// and the conditions below leave out the ones that already live there.
std::vector<std::tuple<juce::String, juce::String, juce::String>> toneCommonValues()
{
    std::vector<std::tuple<juce::String, juce::String, juce::String>> values;
    // Bands 0 and 5 are missing because some modes bypass them; their "bypass" rows are in the
    // table.
    for (int band = 1; band <= 4; ++band)
        values.push_back ({"eqBand[" + juce::String (band) + "]", "bypass", "Off"});
    // Only bands 3 and 4 are displayed in all modes. CLEAR shows bands 0, 2 and 5 as well, while
    // NYC hides band 1.
    for (int band : {3, 4})
        values.push_back ({"eqBand[" + juce::String (band) + "]", "display", "On"});
    for (int k = 0; k < 3; ++k)
    {
        const auto gainMapper = "eqParamMapper[" + juce::String (pairIds[(size_t) k]) + "]";
        values.push_back ({gainMapper, "skew", "0.715"});
        values.push_back ({"eqFreqParamMapper[" + juce::String (pairIds[(size_t) k]) + "]", "skew", "1.000"});
        // The two bands of pair k, for example 4 and 5 for "tone_high".
        for (int band : {2 * k, 2 * k + 1})
        {
            const auto prefix = "eqBand[" + juce::String (band) + "]/";
            values.push_back ({gainMapper, prefix + "q/skew", "1.000"});
            // Band 4's q limits are in the table, since NYC narrows them to 0.714 and 1.279.
            if (band != 4)
            {
                values.push_back ({gainMapper, prefix + "q/floor", "0.100"});
                values.push_back ({gainMapper, prefix + "q/ceil", "10.000"});
            }
            // The first band of the low and mid pairs has limits that depend on the mode, such as
            // a "ceil" of 0.00 for band 2 in MODERN, so only bands 1 and 3 have the full -24 to
            // +24 dB here.
            if (band == 1 || band == 3)
            {
                values.push_back ({gainMapper, prefix + "gain/floor", "-24.00"});
                values.push_back ({gainMapper, prefix + "gain/ceil", "+24.00"});
            }
            // The high pair shares only its lower gain limit. The upper one varies: band 4 stops
            // at +21.01 dB in NYC, band 5 at 0 dB in VINTAGE, VINTAGE TUBE and SHAPER.
            if (band == 4 || band == 5)
                values.push_back ({gainMapper, prefix + "gain/floor", "-24.00"});
            // Band 4's gain skew is 0.742 in BRIT CLEAN and 1.000 elsewhere, which puts it in the
            // table.
            if (band != 4)
                values.push_back ({gainMapper, prefix + "gain/skew", "1.000"});
        }
    }
    return values;
}

/** The normalised value of a mapper entry's text in the target's terms, or -1 when the mode has none. */
float mapperEntry (zufx::Processor& tone, size_t mode, const juce::String& mapper, const zufx::ParamMapper::MappedTarget& target,
                   const char* which)
{
    // Built the way the mapper names its entries, for example "eqBand[2]/gain/min", so one string
    // finds the text in either list.
    const auto id = target.processor->getName() + "/" + target.parameter->getParameterID() + "/" + which;
    // The target's own parameter converts the text, so the result is on the same normalised scale
    // as getValue() and can be compared with it directly, whether the text is in dB, Hz or a plain
    // q.
    for (const auto& row : toneModeTable)
        if (mapper == row.node && id == row.id)
            return target.parameter->getValueForText (row.values[mode]);
    for (const auto& [node, entry, text] : toneCommonValues())
        if (node == mapper && entry == id)
            return target.parameter->getValueForText (text);
    juce::ignoreUnused (tone);
    // Lies outside the 0 to 1 of normalised values, so it can't be mistaken for a real entry.
    return -1.0f;
}

// Adds audio preparation and the two gain readings to ProFixture. The tests share no state: each
// one gets a fresh fixture, and with it a clock that starts at 0.
struct ToneFixture : public ProFixture
{
    // Has to run before a test sends audio through a node or reads figures that depend on the
    // sample rate, such as the analyser's frame rate.
    void prepare()
    {
        pro->setPlayConfigDetails (2, 2, rate, blockSize);
        pro->prepareToPlay (rate, blockSize);
    }

    /** Steady-state gain in dB of the tone graph (or a node) for a sine, after the
        cross-fades settle, over 0.2 s: whole cycles for multiples of 5 Hz. */
    double gainAt (double frequency, zufx::Processor* node = nullptr)
    {
        // Without a node the whole tone graph is measured, so the exciter and the trim count
        // towards the result as well as the bands.
        auto& target = node != nullptr ? *node : nodeNamed (pro->mainGraph, "toneGraph");
        juce::AudioBuffer<float> buffer (2, blockSize);
        // Sums of squared block levels, not of levels: power adds up over blocks, and the block
        // count cancels in the ratio. An output sum four times the input sum gives sqrt (4) = 2,
        // or about +6 dB.
        double in = 0.0, out = 0.0;
        for (int block = 0; block < 60; ++block)
        {
            fillSine (buffer, rate, frequency, 0.1f, clock);
            // Advances in the discarded blocks too, so that each block continues the sine's phase
            // from the one before. A jump would put a click into the reading.
            clock += blockSize;
            // Has to be taken before processNode, which writes its output over the same buffer.
            const auto inBlock = rmsOf (buffer, 0);
            processNode (target, buffer);
            // Blocks 0 to 39, the first 0.4 s, only let fades and filters settle; blocks 40 to 59
            // are measured. At 20 Hz those 0.2 s hold exactly 4 cycles, and a part cycle would
            // bias the level.
            if (block >= 40)
            {
                in += inBlock * inBlock;
                out += rmsOf (buffer, 0) * rmsOf (buffer, 0);
            }
        }
        return juce::Decibels::gainToDecibels (std::sqrt (out / in));
    }

    /** The equaliser's magnitude at a frequency, from the six bands' own responses. */
    double bandsGainAt (double frequency)
    {
        // The bands run in series, so their linear magnitudes multiply, which is the same as
        // adding their dB values. Exciter and trim are left out, so this equals gainAt() only
        // while the exciter adds nothing and the trim is at 0 dB.
        double magnitude = 1.0;
        for (auto* band : pro->getTone().nodes().eqBand)
        {
            juce::Array<double> magnitudes;
            band->getMagnitudeResponse ({frequency}, magnitudes, false);
            magnitude *= magnitudes[0];
        }
        return juce::Decibels::gainToDecibels (magnitude);
    }

    // Samples generated so far. It carries on from one gainAt() call to the next, so a new
    // frequency starts at a later sample position and not at 0.
    int clock = 0;
};

using ToneModule = ToneFixture;

// Lists a mapper's targets in order as "node/parameter:flags", for example "eqBand[0]/gain:3", so
// that one string comparison covers the targets, their order and their flags.
juce::String joinTargets (const zufx::ParamMapper* mapper)
{
    juce::StringArray names;
    for (const auto& t : mapper->getTargets())
        names.add (t.processor->getName() + "/" + t.parameter->getParameterID() + ":" + juce::String (t.flags));
    return names.joinIntoString (",");
}
} // namespace

TEST_F (ToneModule, BuildsTheEqualiserAnalyserAndExciter)
{
    // Stops the test here when the graph wasn't built, since the checks below dereference the
    // pointer.
    ASSERT_NE (pro->getTone().nodes().toneGraph, nullptr);
    EXPECT_EQ (childNames (nodeNamed (pro->mainGraph, "toneGraph")).joinIntoString (","),
               "eqBand[0],eqBand[1],eqBand[2],eqBand[3],eqBand[4],eqBand[5],eqFFTDisplay,eqParamMapper[tone_low],"
               "eqParamMapper[tone_mid],eqParamMapper[tone_high],eqFreqParamMapper[tone_low],eqFreqParamMapper[tone_mid],"
               "eqFreqParamMapper[tone_high],exciterGraph,toneTrim");
    EXPECT_EQ (childNames (nodeNamed (pro->mainGraph, "exciterGraph")).joinIntoString (","),
               "exciterGain,exciterFilterA,exciterFilterB,exciterCompressorC,exciterCompressorD,exciterCompressorE,exciterParamMapper");

    // Two parallel paths meet at toneTrim: the six bands in series, and the exciter fed from the
    // unequalised input. The trim therefore scales both. The analyser hangs off band 5 as a side
    // branch with no output of its own, so it sees neither exciter nor trim.
    EXPECT_EQ (connectionsOf (*pro->getTone().nodes().toneGraph),
               stereoPairs ({{"in", 0, "eqBand[0]", 0},
                             {"eqBand[0]", 0, "eqBand[1]", 0},
                             {"eqBand[1]", 0, "eqBand[2]", 0},
                             {"eqBand[2]", 0, "eqBand[3]", 0},
                             {"eqBand[3]", 0, "eqBand[4]", 0},
                             {"eqBand[4]", 0, "eqBand[5]", 0},
                             {"eqBand[5]", 0, "eqFFTDisplay", 0},
                             {"eqBand[5]", 0, "toneTrim", 0},
                             {"toneTrim", 0, "out", 0},
                             {"in", 0, "exciterGraph", 0},
                             {"exciterGraph", 0, "toneTrim", 0}}));
    // Three paths add up at the output: the plain scaled signal, filter A into compressor C, and
    // filter B into compressors D and E in turn. All of them start at exciterGain, so a gain of
    // zero silences the whole exciter.
    EXPECT_EQ (connectionsOf (*pro->getTone().nodes().exciterGraph),
               stereoPairs ({{"in", 0, "exciterGain", 0},
                             {"exciterGain", 0, "out", 0},
                             {"exciterGain", 0, "exciterFilterA", 0},
                             {"exciterFilterA", 0, "exciterCompressorC", 0},
                             {"exciterCompressorC", 0, "out", 0},
                             {"exciterGain", 0, "exciterFilterB", 0},
                             {"exciterFilterB", 0, "exciterCompressorD", 0},
                             {"exciterCompressorD", 0, "exciterCompressorE", 0},
                             {"exciterCompressorE", 0, "out", 0}}));

    // Band 0 offers Peak and High Pass Butterworth, the others Peak alone; all have "display".
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (pro->getTone().nodes().eqBand[0]->findParameter ("type"))->choices.joinIntoString (","),
               "Peak,High Pass Butterworth");
    EXPECT_NE (pro->getTone().nodes().eqBand[0]->findParameter ("slope"), nullptr);
    // The outer five bands have no type to choose, so they have to be peak filters from
    // construction; no preset could set that right later.
    for (size_t i = 1; i < 6; ++i)
    {
        EXPECT_EQ (pro->getTone().nodes().eqBand[i]->findParameter ("type"), nullptr);
        EXPECT_EQ (pro->getTone().nodes().eqBand[i]->findParameter ("slope"), nullptr);
        EXPECT_EQ (pro->getTone().nodes().eqBand[i]->getSelectedType(), zufx::IIRFilter::peak);
    }
    for (auto* band : pro->getTone().nodes().eqBand)
        EXPECT_NE (band->findParameter ("display"), nullptr);

    for (auto* filter : {pro->getTone().nodes().exciterFilterA, pro->getTone().nodes().exciterFilterB})
    {
        EXPECT_EQ (filter->getSelectedType(), zufx::IIRFilter::highPassButterworth);
        EXPECT_EQ (filter->findParameter ("display"), nullptr);
    }
    for (auto* c : {pro->getTone().nodes().exciterCompressorC, pro->getTone().nodes().exciterCompressorD, pro->getTone().nodes().exciterCompressorE})
        EXPECT_EQ (c->getFlags(), 0);

    // Each gain knob moves the gain and q of its two bands, each frequency knob their cut-offs.
    // The order of the targets is part of the check.
    for (size_t k = 0; k < 3; ++k)
    {
        const auto lower = "eqBand[" + juce::String ((int) (2 * k)) + "]";
        const auto upper = "eqBand[" + juce::String ((int) (2 * k + 1)) + "]";
        EXPECT_EQ (joinTargets (pro->getTone().nodes().eqParamMapper[k]), lower + "/gain:3," + lower + "/q:2," + upper + "/gain:3," + upper + "/q:2");
        EXPECT_EQ (joinTargets (pro->getTone().nodes().eqFreqParamMapper[k]), lower + "/cutoff:0," + upper + "/cutoff:0");
    }
    EXPECT_EQ (joinTargets (pro->getTone().nodes().exciterParamMapper), "exciterGain/gain:0");

    // The processor hears every band's changes and passes them on to the EQ curve.
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;
    pro->eqChangeBroadcaster.addChangeListener (&counter);
    // Change messages arrive asynchronously on the message thread. Running the loop first delivers
    // those left over from building the processor, so they aren't counted for the first band.
    pumpMessages (20);
    for (auto* band : pro->getTone().nodes().eqBand)
    {
        // Cleared for each band, so that a band whose changes aren't passed on can't be covered by
        // a message from the one before.
        counter.count = 0;
        param (band, "cutoff").setValueNotifyingHost (0.3f);
        EXPECT_TRUE (pumpUntil ([&counter]
                                { return counter.count > 0; }))
            << band->getName();
    }
    // The processor outlives this local listener, so it has to be taken off before the function
    // ends; otherwise a later message would go to a dead object.
    pro->eqChangeBroadcaster.removeChangeListener (&counter);
}

TEST_F (ToneModule, OnLoadPresetSetsTheAnalyser)
{
    for (const auto& [id, text] : std::vector<std::pair<const char*, const char*>>{
             {"fftSize", "1024"},
             {"windowingMethod", "Kaiser"},
             {"windowingBeta", "0"},
             {"ampMin", "-96.00"},
             {"ampMax", "+24.00"},
             {"ampSkew", "0.800"},
             {"attack", "0.000"},
             {"hold", "100.000"},
             {"release", "150.000"},
             {"targetFPS", "10"},
             {"minPixelsPerBand", "1.00"},
             {"curveFactorX", "0.5000"},
             {"curveFactorY", "0.5000"},
         })
        expectPresetValue (nodeNamed (pro->mainGraph, "toneGraph"), "eqFFTDisplay", id, text);

    // The settings above are held as soon as the preset is loaded, but the frame rate needs the
    // sample rate. With a hop as long as the FFT, frames don't overlap: 48000 / 1024 = 46.875
    // frames a second.
    prepare();
    EXPECT_EQ (pro->getTone().nodes().eqFFTDisplay->getFFTSize(), 1024);
    EXPECT_EQ (pro->getTone().nodes().eqFFTDisplay->getHopSize(), 1024);
    EXPECT_NEAR (pro->getTone().nodes().eqFFTDisplay->getFrameRate(), 46.875, 1.0e-9);
}

TEST_F (ToneModule, EveryModeLoadsItsPresetAndTheKnobsMoveTheBands)
{
    auto& tone = nodeNamed<zufx::Graph> (pro->mainGraph, "toneGraph");
    for (const auto mode : {1, 2, 3, 4, 5, 6, 0}) // every step is a change
    {
        SCOPED_TRACE (pro->modeLists[1][mode].displayName);
        // Centres the knobs before the mode changes, so each mode is loaded from the same knob
        // positions.
        for (const auto* knob : {"tone_low", "tone_mid", "tone_high", "tone_low_freq", "tone_mid_freq", "tone_high_freq"})
            setHost (knob, 0.0f);
        setHost ("tone_mode", (float) mode);

        for (const auto& row : toneModeTable)
            expectPresetValue (tone, row.node, row.id, row.values[(size_t) mode]);
        for (const auto& [node, id, text] : toneCommonValues())
            expectPresetValue (tone, node, id, text);

        // Knob ends give the ends of each range, the centre its middle; "floor" and "ceil" clamp.
        std::vector<std::pair<const zufx::ParamMapper*, const char*>> mappers;
        for (size_t k = 0; k < 3; ++k)
        {
            mappers.push_back ({pro->getTone().nodes().eqParamMapper[k], std::array{"tone_low", "tone_mid", "tone_high"}[k]});
            // The frequency mapper's node is named after the pair ("tone_low"), but the knob that
            // moves it has its own id ("tone_low_freq"). Both are kept side by side here because
            // neither can be used for the other.
            mappers.push_back ({pro->getTone().nodes().eqFreqParamMapper[k], std::array{"tone_low_freq", "tone_mid_freq", "tone_high_freq"}[k]});
        }
        for (const auto& [mapper, knob] : mappers)
        {
            // The middle is only where the curve leaves it: the band gain mappers bend symmetrically.
            const auto bendsSymmetrically = mapper->getName().startsWith ("eqParamMapper");
            for (const auto knobValue : {-1.0f, 0.0f, 1.0f})
            {
                // The frequency mappers' skews, such as 2.232 for band 3 in MODERN, shift the
                // centre away from the average of the two ends, so for them only the ends can be
                // predicted this simply.
                if (knobValue == 0.0f && !bendsSymmetrically)
                    continue;
                setHost (knob, knobValue);
                for (const auto& target : mapper->getTargets())
                {
                    // "min" is the value at knob -1 and "max" the one at +1, so "min" may be the
                    // larger: band 2 in MODERN runs from +4.50 down to -4.50 dB.
                    const auto lo = mapperEntry (tone, (size_t) mode, mapper->getName(), target, "min");
                    const auto hi = mapperEntry (tone, (size_t) mode, mapper->getName(), target, "max");
                    auto expected = knobValue < 0.0f ? lo : (knobValue > 0.0f ? hi : 0.5f * (lo + hi));
                    // Clamping comes after the range is applied, as a second step. In CLEAR,
                    // "tone_mid" at -1 asks band 2 for -1.40 dB, but its "floor" of 0.00 holds it
                    // at 0 dB. Targets without limits, the cut-offs among them, skip this.
                    if (target.floor != nullptr)
                        expected = juce::jlimit (mapperEntry (tone, (size_t) mode, mapper->getName(), target, "floor"),
                                                 mapperEntry (tone, (size_t) mode, mapper->getName(), target, "ceil"), expected);
                    // Compared on the normalised scale, so one tolerance serves dB, q and Hz
                    // alike.
                    EXPECT_NEAR (target.parameter->getValue(), expected, 2.0e-5f)
                        << knob << " at " << knobValue << ": " << target.processor->getName() << " " << target.parameter->getParameterID()
                        << " holds " << target.parameter->getCurrentValueAsText();
                }
            }
            // Back to the centre, so the next mapper is tested with this knob out of the way.
            setHost (knob, 0.0f);
        }
    }
}

// Depends on MODERN being the mode a new processor starts in, as no mode is set before the last
// step.
TEST_F (ToneModule, ModernKnobsAsSpecified)
{
    // MODERN's mid pair: band 2 runs +4.5 dB to -4.5 dB but never above 0 dB, band 3 -11.8 to +11.8 dB.
    auto gainOf = [] (const zufx::IIRFilter* band)
    { return band->getGainParameter()->get(); };
    setHost ("tone_mid", 1.0f);
    EXPECT_NEAR (gainOf (pro->getTone().nodes().eqBand[2]), -4.5f, 1.0e-3f);
    EXPECT_NEAR (gainOf (pro->getTone().nodes().eqBand[3]), 11.8f, 1.0e-3f);
    setHost ("tone_mid", -1.0f);
    // At this end the range asks for +4.5 dB and the "ceil" of 0.00 cuts it off, so band 2 stays
    // flat while band 3 takes the full -11.8 dB.
    EXPECT_NEAR (gainOf (pro->getTone().nodes().eqBand[2]), 0.0f, 1.0e-3f);
    EXPECT_NEAR (gainOf (pro->getTone().nodes().eqBand[3]), -11.8f, 1.0e-3f);

    setHost ("tone_mid_freq", -1.0f);
    EXPECT_NEAR (pro->getTone().nodes().eqBand[2]->getCutoffParameter()->get(), 485.0f, 1.0f);
    // The tolerances grow with the frequency, because the expected figures come from preset texts
    // rounded to values such as "2.7k".
    EXPECT_NEAR (pro->getTone().nodes().eqBand[3]->getCutoffParameter()->get(), 2700.0f, 3.0f);
    setHost ("tone_mid_freq", 1.0f);
    EXPECT_NEAR (pro->getTone().nodes().eqBand[2]->getCutoffParameter()->get(), 698.0f, 1.0f);
    EXPECT_NEAR (pro->getTone().nodes().eqBand[3]->getCutoffParameter()->get(), 8800.0f, 10.0f);

    // Band 0 is a 36 Hz high-pass, whatever the low frequency knob.
    EXPECT_EQ (pro->getTone().nodes().eqBand[0]->getSelectedType(), zufx::IIRFilter::highPassButterworth);
    // Both ends of band 0's cut-off range are 36 in this mode, so the knob has nothing to move.
    for (const auto knob : {-1.0f, 1.0f})
    {
        setHost ("tone_low_freq", knob);
        EXPECT_NEAR (pro->getTone().nodes().eqBand[0]->getCutoffParameter()->get(), 36.0f, 0.05f);
    }
    setHost ("tone_mode", 1.0f);
    EXPECT_EQ (pro->getTone().nodes().eqBand[0]->getSelectedType(), zufx::IIRFilter::peak) << "the other modes set it back to Peak";
}

TEST_F (ToneModule, CentredKnobsLeaveTheEqualiserFlat)
{
    auto& toneGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "toneGraph");
    prepare();

    // CLEAR: both outer bands out, the inner ones at 0 dB; the exciter adds nothing at 0.
    setHost ("tone_mode", 1.0f);
    juce::AudioBuffer<float> buffer (2, blockSize), original;
    // A fixed seed gives the same noise in each run. Noise reaches all frequencies at once, so a
    // band that isn't flat shows up wherever it sits.
    juce::Random random (11);
    for (int block = 0; block < 20; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);
        // processNode overwrites the buffer, so the input has to be copied to compare against.
        original.makeCopyOf (buffer);
        processNode (toneGraph, buffer);
        if (block < 10)
            continue; // band fades
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), original.getSample (ch, i), 1.0e-4f) << block << " " << i;
    }

    // MODERN: flat apart from band 0's 36 Hz high-pass.
    setHost ("tone_mode", 0.0f);
    EXPECT_NEAR (gainAt (1000.0), 0.0, 0.02);
    EXPECT_NEAR (gainAt (5000.0), 0.0, 0.02);
    // A second-order Butterworth high-pass at 36 Hz passes 1 / sqrt (1 + (36 / 20)^4), about 0.29
    // or -10.6 dB, at 20 Hz. The limit of -6 dB shows that the filter works, and the next check
    // holds the measured gain to the computed one.
    EXPECT_LT (bandsGainAt (20.0), -6.0);
    EXPECT_NEAR (gainAt (20.0), bandsGainAt (20.0), 0.05);
}

// Compares the measured sine with the product of the band responses, with the knobs well off
// centre so that several bands overlap. CLEAR bypasses bands 0 and 5, which leaves the four inner
// bands to shape the signal.
TEST_F (ToneModule, BandsRunInSeriesAsTheirResponsesMultiply)
{
    prepare();
    setHost ("tone_mode", 1.0f); // CLEAR
    setHost ("tone_low", -0.6f);
    setHost ("tone_mid", 1.0f);
    setHost ("tone_high", 0.8f);
    setHost ("tone_mid_freq", 0.3f);

    // All of these are multiples of 5 Hz, as gainAt() needs for whole cycles.
    for (const auto frequency : {150.0, 400.0, 1500.0, 3000.0, 6000.0, 12000.0})
    {
        const auto measured = gainAt (frequency);
        EXPECT_NEAR (measured, bandsGainAt (frequency), 0.05) << frequency;
    }
    // Guards against a comparison of two flat curves: the bands really do boost here. The limit is
    // below +8.04 dB because the neighbouring bands add their own share at this frequency.
    EXPECT_GT (bandsGainAt (pro->getTone().nodes().eqBand[3]->getCutoffParameter()->get()), 7.0) << "band 3 boosts by +8.04 dB at its cut-off";
}

TEST_F (ToneModule, AirExciterIsAddedBesideTheEqualiser)
{
    prepare();
    // With the gain knobs centred the equaliser passes the signal unchanged, so a gain measured
    // below comes from the exciter alone.
    setHost ("tone_mode", 1.0f); // flat
    setHost ("airMode", 0.0f);

    setHost ("tone_exciter_gain", 0.0f);
    // The gain parameter holds a linear factor, so minus infinity dB reads as exactly 0.
    EXPECT_EQ (pro->getTone().nodes().exciterGain->getGainParameter()->get(), 0.0f) << "minus infinity: nothing added";
    setHost ("tone_exciter_gain", 1.0f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (pro->getTone().nodes().exciterGain->getGainParameter()->get()), -18.0f, 0.01f);

    // Far below both high-pass branches the exciter adds g·x to the equalised x.
    EXPECT_NEAR (gainAt (100.0), juce::Decibels::gainToDecibels (1.0 + std::pow (10.0, -18.0 / 20.0)), 0.1);

    // Above them the compressed branches make the air: a clear lift at 12 kHz.
    EXPECT_GT (gainAt (12000.0), 3.0);
    // Turning the knob back has to bring 12 kHz back to flat, which shows that the lift came from
    // the exciter and that nothing of it stays behind.
    setHost ("tone_exciter_gain", 0.0f);
    EXPECT_NEAR (gainAt (12000.0), 0.0, 0.02);
}

TEST_F (ToneModule, AirModesSetOnlyTheExciter)
{
    struct AirRow
    {
        const char* node;
        const char* id;
        const char* modern;
        const char* vintage;
    };
    // The first eleven rows hold the same text in both air modes and still belong here: they pin
    // what a load has to leave in place. The rest differ between the two.
    const std::vector<AirRow> rows{
        {"exciterFilterA", "bypass", "Off", "Off"},
        {"exciterFilterB", "bypass", "Off", "Off"},
        {"exciterFilterA", "crossFadeTime", "0.010", "0.010"},
        {"exciterFilterB", "crossFadeTime", "0.010", "0.010"},
        {"exciterFilterB", "slope", "12", "12"},
        {"exciterCompressorC", "attack", "0.000", "0.000"},
        {"exciterCompressorC", "gain", "+28.000", "+28.000"},
        {"exciterParamMapper", "skew", "0.686", "0.686"},
        {"exciterParamMapper", "exciterGain/gain/min", "-inf", "-inf"},
        {"exciterParamMapper", "exciterGain/gain/max", "-18.00", "-18.00"},
        {"exciterParamMapper", "exciterGain/gain/skew", "3.986", "3.986"},
        {"exciterFilterA", "cutoff", "3.0k", "3.5k"},
        {"exciterFilterA", "slope", "12", "6"},
        {"exciterFilterB", "cutoff", "9.0k", "7.5k"},
        {"exciterCompressorC", "release", "22.000", "11.487"},
        {"exciterCompressorC", "pf_release", "100.000", "3.095"},
        {"exciterCompressorC", "threshold", "-30.800", "-27.972"},
        {"exciterCompressorC", "ratio", "4.000", "5.244"},
        {"exciterCompressorC", "knee", "0.00", "25.75"},
        {"exciterCompressorD", "attack", "1.400", "0.000"},
        {"exciterCompressorD", "release", "25.000", "13.469"},
        {"exciterCompressorD", "pf_release", "100.000", "13.321"},
        {"exciterCompressorD", "threshold", "-40.900", "-52.559"},
        {"exciterCompressorD", "ratio", "4.000", "3.962"},
        {"exciterCompressorD", "knee", "0.00", "11.70"},
        {"exciterCompressorD", "gain", "+22.800", "+26.761"},
        {"exciterCompressorE", "attack", "23.900", "0.000"},
        {"exciterCompressorE", "release", "3.000", "46.026"},
        {"exciterCompressorE", "pf_release", "100.000", "0.219"},
        {"exciterCompressorE", "threshold", "-15.600", "-31.363"},
        {"exciterCompressorE", "ratio", "4.000", "7.215"},
        {"exciterCompressorE", "knee", "0.00", "41.35"},
        {"exciterCompressorE", "gain", "+16.100", "+16.248"},
    };

    // Moves the equaliser off its defaults first. If it were centred, an air mode that wrongly
    // reset the bands would go unnoticed.
    setHost ("tone_low", 0.4f);
    setHost ("tone_high_freq", -0.3f);
    // A snapshot of the tone graph without the entries of nodes whose names start with "exciter",
    // that is, the part an air mode must not touch.
    auto equaliser = [this]
    {
        auto state = snapshot (nodeNamed (pro->mainGraph, "toneGraph"));
        // The loop header doesn't advance the iterator, because erase() already returns the next
        // one; advancing again would skip an entry or run past the end.
        for (auto it = state.begin(); it != state.end();)
            it = juce::String (it->first).startsWith ("exciter") ? state.erase (it) : std::next (it);
        return state;
    };
    const auto before = equaliser();

    // Goes to the second mode, back and there again, so that both directions are loaded and one of
    // them twice.
    for (const auto air : {1, 0, 1})
    {
        setHost ("airMode", (float) air);
        for (const auto& row : rows)
            expectPresetValue (nodeNamed (pro->mainGraph, "toneGraph"), row.node, row.id, air == 0 ? row.modern : row.vintage);
        EXPECT_EQ (equaliser(), before);
    }
}

// A mode's state may depend on the knobs and the mode alone, not on what was loaded before. The
// knobs are off centre, so the mapped band values have to come back exactly too.
TEST_F (ToneModule, LoadingAModeAgainLeavesIdenticalNodeState)
{
    setHost ("tone_low", 0.3f);
    setHost ("tone_mid", -0.7f);
    setHost ("tone_high_freq", 0.5f);
    setHost ("tone_exciter_gain", 0.4f);
    for (int mode = 0; mode < numToneModes; ++mode)
    {
        SCOPED_TRACE (mode);
        setHost ("tone_mode", (float) mode);
        const auto first = snapshot (nodeNamed (pro->mainGraph, "toneGraph"));
        // Loads the current mode again directly, without a change of the knob.
        pro->updateToneMode();
        EXPECT_EQ (snapshot (nodeNamed (pro->mainGraph, "toneGraph")), first);

        // Four steps on, wrapping round, is a different mode for each of the seven: mode 5 goes to
        // 2 and back. Values that the other mode set and this one fails to set again would show in
        // the last comparison.
        setHost ("tone_mode", (float) ((mode + 4) % numToneModes));
        setHost ("tone_mode", (float) mode);
        EXPECT_EQ (snapshot (nodeNamed (pro->mainGraph, "toneGraph")), first);
    }
}

TEST_F (ToneModule, AnalyserSeesTheEqualisedSignalBeforeExciterAndTrim)
{
    auto& toneGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "toneGraph");
    prepare();
    setHost ("tone_mode", 1.0f); // CLEAR
    // In CLEAR this takes band 3 to -8.04 dB, while band 2 is held at 0 dB by its "floor", so the
    // cut at 3 kHz is band 3's.
    setHost ("tone_mid", -1.0f);
    // Trim and exciter are set far from neutral on purpose: if the analyser were fed after them,
    // the level would be clearly wrong, as -12 dB alone is a factor of about 0.25.
    setHost ("tone_trim", -12.0f);
    setHost ("tone_exciter_gain", 1.0f);
    auto& analyser = *pro->getTone().getAnalyser();
    analyser.setDisplayArea ({0.0f, 24000.0f}, 1024.0f, 200.0f); // one band per bin

    // A sine on bin 64 (3 kHz, inside band 3's cut): Kaiser with beta 0 is rectangular.
    constexpr int bin = 64;
    // 64 x 48000 / 1024 = 3000 Hz, so each FFT frame holds exactly 64 cycles. With a rectangular
    // window all of the sine then falls into one bin and none leaks into its neighbours.
    const auto frequency = bin * rate / 1024.0;
    const auto equaliser = juce::Decibels::decibelsToGain (bandsGainAt (frequency));
    // Makes sure there is a cut to see; otherwise the final check could not tell the equalised
    // signal from the input.
    ASSERT_LT (equaliser, 0.8);

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int block = 0; block < 30; ++block)
    {
        fillSine (buffer, rate, frequency, 0.5f, clock);
        clock += blockSize;
        processNode (toneGraph, buffer);
    }
    analyser.reset(); // forget the onset
    // Three blocks are 1440 samples, enough for one full frame of 1024 taken from the settled sine
    // only.
    for (int block = 0; block < 3; ++block)
    {
        fillSine (buffer, rate, frequency, 0.5f, clock);
        clock += blockSize;
        processNode (toneGraph, buffer);
    }

    // Held while the bands are read, so that they can't change in the middle of the checks.
    const juce::ScopedLock sl (analyser.getLock());
    ASSERT_EQ (analyser.getFrameCounter() > 0, true);
    const auto& bands = analyser.getBands();
    ASSERT_GT (bands.size(), (size_t) bin);
    EXPECT_EQ (bands[bin].firstBin, bin);
    // A real sine of amplitude A splits between a positive and a negative frequency, so its bin
    // holds A / 2: 0.5 x 0.5 = 0.25, times the equaliser's gain at 3 kHz.
    EXPECT_NEAR (bands[bin].level, 0.5 * 0.5 * equaliser, 0.002);
}

TEST_F (ToneModule, ProcessingAllocatesNothing)
{
    auto& toneGraph = nodeNamed<zufx::Graph> (pro->mainGraph, "toneGraph");
    prepare();
    setHost ("tone_mode", 4.0f);
    setHost ("tone_mid", 0.6f);
    setHost ("tone_exciter_gain", 0.8f);
    // Gives the analyser an area to draw for, and does so before counting starts, since setting it
    // up is not part of processing.
    pro->getTone().getAnalyser()->setDisplayArea ({20.0f, 20000.0f}, 700.0f, 300.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    // Lets whatever is set up on first use happen before the count begins.
    for (int block = 0; block < 3; ++block)
    {
        fillSine (buffer, rate, 3000.0, 0.5f, block * blockSize);
        processNode (toneGraph, buffer);
    }

    // Counts from here to the check below, so the loop may contain nothing that allocates, the
    // sine generator included.
    ScopedAllocationCounter counter;
    for (int block = 3; block < 40; ++block)
    {
        fillSine (buffer, rate, 3000.0, 0.5f, block * blockSize);
        processNode (toneGraph, buffer);
    }
    EXPECT_EQ (counter.getCount(), 0u);
    // Shows that the analyser was at work during the count: 40 blocks are 19200 samples, or 18
    // full frames of 1024, and the three blocks before counting make up only one of them.
    EXPECT_GT (pro->getTone().nodes().eqFFTDisplay->getFrameCounter(), 10);
}
} // namespace kelotest::tonemodule
