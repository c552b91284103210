/*
 * Builds the Tone module's part of the audio graph and the tables that describe its modes. Sound
 * takes two routes from the module input, one through six filters in series and one through the
 * exciter's sub-graph, and both meet in the trim gain. Knobs do not touch the filters directly:
 * mapper nodes turn each knob's value into gain, q or cut-off targets. The build has to come
 * first, since the exciter step, the curve response and the air mode all use what it stores.
 */
#include "ToneModule.h"

#include "AddNode.h"
#include "ToneEQCurveSource.h"

#include "dsp/Compressor.h"
#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"
#include "dsp/ParameterBuilders.h"
#include "fft/FFTDisplay.h"

namespace
{
// Band gain targets bend symmetrically about the knob's centre and are clamped;
// q targets are clamped only.
constexpr int bandGainTargetFlags = zufx::ParamMapper::symmetricSkew | zufx::ParamMapper::floorAndCeiling;
constexpr int bandQTargetFlags = zufx::ParamMapper::floorAndCeiling;

// Makes the node names that carry an index, so "eqBand" with "0" gives "eqBand[0]" and
// "eqParamMapper" with "tone_low" gives "eqParamMapper[tone_low]".
juce::String indexed (const char* base, const juce::String& index)
{
    return juce::String (base) + "[" + index + "]";
}
} // namespace

// output = trim · (EQ(x) + g·x + branchA(g·x) + branchB(g·x)).
void ToneModule::build (zufx::Graph& parent, const Parameters& hostParameters, ModePresets presets,
                        ModePresets airPresets, juce::ChangeListener& eqListener)
{
    // Stored before any node is made, because buildExciter reads airAmount from the member, not
    // from the argument.
    parameters = hostParameters;
    setModePresets (std::move (presets));
    airModePresets = std::move (airPresets);

    toneGraph = addGraph (parent, "toneGraph", 1);
    auto& tone = *toneGraph;

    for (size_t i = 0; i < eqBand.size(); ++i)
    {
        // Only band 0 is given a second type and can become a high-pass; the other five are built
        // with peak alone.
        const auto types = i == 0 ? std::vector<int>{zufx::IIRFilter::peak, zufx::IIRFilter::highPassButterworth}
                                  : std::vector<int>{zufx::IIRFilter::peak};
        eqBand[i] = addNode<zufx::IIRFilter> (tone, indexed ("eqBand", juce::String ((int) i)), types);
        eqBand[i]->addChangeListener (&eqListener);
    }
    zufx::connectChain (tone, {tone.getInputNodeId(), eqBand[0], eqBand[1], eqBand[2], eqBand[3], eqBand[4], eqBand[5]});

    eqFFTDisplay = addNode<FFTDisplay> (tone, "eqFFTDisplay");
    zufx::connectChain (tone, {eqBand[5], eqFFTDisplay}); // it only listens

    const std::array<juce::AudioParameterFloat*, 3> gainKnobs{parameters.low, parameters.mid, parameters.high};
    const std::array<juce::AudioParameterFloat*, 3> frequencyKnobs{parameters.lowFrequency, parameters.midFrequency, parameters.highFrequency};

    // Knob k owns bands 2k and 2k + 1, so mid (k = 1) drives eqBand[2] and eqBand[3]. The order of
    // gainKnobs, frequencyKnobs and bandPairNames must stay the same, or a mapper would carry one
    // pair's name and move another's bands.
    for (size_t k = 0; k < 3; ++k)
    {
        auto* lower = eqBand[2 * k];
        auto* upper = eqBand[2 * k + 1];
        eqParamMapper[k] = addNode<zufx::ParamMapper> (tone, indexed ("eqParamMapper", bandPairNames[k]), gainKnobs[k],
                                                       std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                           {lower, lower->getGainParameter(), bandGainTargetFlags},
                                                           {lower, lower->getQParameter(), bandQTargetFlags},
                                                           {upper, upper->getGainParameter(), bandGainTargetFlags},
                                                           {upper, upper->getQParameter(), bandQTargetFlags}},
                                                       (int) zufx::ParamMapper::bipolarGlobalSkew);
    }

    // A frequency mapper is named after the gain knob of its band pair.
    for (size_t k = 0; k < 3; ++k)
    {
        auto* lower = eqBand[2 * k];
        auto* upper = eqBand[2 * k + 1];
        // One frequency knob moves both cut-offs of its pair. The flags are 0, so neither the
        // symmetric bend nor the clamping of the gain targets is asked for here.
        eqFreqParamMapper[k] = addNode<zufx::ParamMapper> (tone, indexed ("eqFreqParamMapper", bandPairNames[k]), frequencyKnobs[k],
                                                           std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                               {lower, lower->getCutoffParameter(), 0},
                                                               {upper, upper->getCutoffParameter(), 0}},
                                                           0);
    }

    // Has to run before the connections below, which name exciterGraph, and after toneGraph is
    // set, since the exciter is added to it.
    buildExciter();

    toneTrim = addNode<zufx::Gain> (tone, "toneTrim");

    // One hold of the mutex covers both chains, so whoever takes it finds both routes into the
    // trim or neither.
    const juce::ScopedLock graphLock (tone.getMutex());
    zufx::connectChain (tone, {eqBand[5], toneTrim, tone.getOutputNodeId()});
    // Starts again at the module input and not at eqBand[5], so the exciter works on the signal
    // before equalisation. Its output adds to the equaliser's at the trim.
    zufx::connectChain (tone, {tone.getInputNodeId(), exciterGraph, toneTrim});

    setRoot (*toneGraph, toneGraph->getBypassParameter());
    setTrim (*toneTrim, parameters.trim);
}

// The air exciter: the scaled input plain, through one high-pass and
// compressor, and through another high-pass and two compressors, summed.
void ToneModule::buildExciter()
{
    exciterGraph = addGraph (*toneGraph, "exciterGraph", 1);
    auto& exciter = *exciterGraph;
    exciterGain = addNode<zufx::Gain> (exciter, "exciterGain");
    exciterFilterA = addNode<zufx::IIRFilter> (exciter, "exciterFilterA", (int) zufx::IIRFilter::highPassButterworth, 0);
    exciterFilterB = addNode<zufx::IIRFilter> (exciter, "exciterFilterB", (int) zufx::IIRFilter::highPassButterworth, 0);
    exciterCompressorC = addNode<zufx::Compressor> (exciter, "exciterCompressorC", 0);
    exciterCompressorD = addNode<zufx::Compressor> (exciter, "exciterCompressorD", 0);
    exciterCompressorE = addNode<zufx::Compressor> (exciter, "exciterCompressorE", 0);

    // The air knob sets the gain ahead of the split, the g in the formula above build. It
    // therefore changes the level that reaches the compressors too, not just how much of the
    // exciter is mixed in.
    exciterParamMapper = addNode<zufx::ParamMapper> (exciter, "exciterParamMapper", parameters.airAmount,
                                                     std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                         {exciterGain, exciterGain->getGainParameter(), 0}},
                                                     0);

    const juce::ScopedLock graphLock (exciter.getMutex());
    const auto out = exciter.getOutputNodeId();
    // The plain route adds g·x to what the equaliser passes: with flat bands, silent branches and
    // g = 0.5, the trim receives 1.5·x.
    zufx::connectChain (exciter, {exciter.getInputNodeId(), exciterGain, out});
    zufx::connectChain (exciter, {exciterGain, exciterFilterA, exciterCompressorC, out});
    zufx::connectChain (exciter, {exciterGain, exciterFilterB, exciterCompressorD, exciterCompressorE, out});
}

//==============================================================================
void ToneModule::multiplyBandResponse (const juce::Array<double>& frequencies, juce::Array<double>& magnitudes) const
{
    // The bands are in series, so their responses multiply: 2.0 from one and 0.5 from another
    // leave a magnitude at 1.0. The result goes into the values already there, so the caller must
    // fill them first, with ones for the bands alone.
    for (const auto* band : eqBand)
        ToneEQCurveSource::multiplyShownResponse (band, false, frequencies, magnitudes);
}

// The values are matched to the struct by position. Several neighbours share a type, such as
// exciterFilterA and exciterFilterB, so a swapped pair would still compile; keep this order equal
// to the declaration in Nodes.
ToneModule::Nodes ToneModule::nodes() const noexcept
{
    return {toneGraph, readOnly (eqBand), eqFFTDisplay, readOnly (eqParamMapper), readOnly (eqFreqParamMapper),
            exciterGraph, exciterGain, exciterFilterA, exciterFilterB, exciterCompressorC, exciterCompressorD,
            exciterCompressorE, exciterParamMapper, toneTrim};
}

//==============================================================================
void ToneModule::updateAirMode()
{
    airModePresets.loadCurrent();
}

//==============================================================================
std::unique_ptr<juce::AudioParameterChoice> ToneModule::makeAirModeParameter()
{
    // The order of the names is a rule: TonePanel::updateAirGlow takes index 1 for "Vintage". The
    // final 0 makes "Modern" the default.
    return std::make_unique<zufx::ChoiceParameter> (juce::ParameterID{Ids::airMode, 2}, "Air Mode",
                                                    juce::StringArray{"Modern", "Vintage"}, 0);
}

juce::Array<ModeInfo> ToneModule::modeList (const juce::String& productPrefix)
{
    // The third column does not follow the row order: "BRIT CLEAN" is fourth with 6 and "NYC"
    // sixth with 3. Moving a row must therefore leave its numbers as they are.
    return makeModeList ({{"MODERN", "Modern", 0, 0},
                          {"CLEAR", "Clear", 1, 1},
                          {"VINTAGE", "Vintage", 2, 2},
                          {"BRIT CLEAN", "Tone_BritClean", 6, -1, true},
                          {"VINTAGE TUBE", "Tone_VintageTube", 5, -1, true},
                          {"NYC", "NYC", 3, 3},
                          {"SHAPER", "Shaper", 4, 4}},
                         productPrefix);
}
