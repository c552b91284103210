/*
 * Assembles the tone module from a series of filter bands, an exciter in a nested graph of its own
 * and a trim that adds the two. The bands are driven in pairs, 0 and 1, 2 and 3, 4 and 5: a gain
 * knob and a frequency knob per pair reach the filter parameters through separate mappers. The
 * bands have to be created first, since the analyser, the mappers and the final connections all
 * take pointers or ids from eqBand.
 */
#include "KeloProAudioProcessor.h"

#include "dsp/FFTDisplay.h"
#include "dsp/Compressor.h"
#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"

namespace
{
// Band gain targets bend symmetrically about the knob's centre and are clamped;
// q targets are clamped only.
constexpr int bandGainTargetFlags = zufx::ParamMapper::symmetricSkew | zufx::ParamMapper::floorAndCeiling;
constexpr int bandQTargetFlags = zufx::ParamMapper::floorAndCeiling;

// Builds names in the style of an array element: the base "eqBand" with index "3" gives
// "eqBand[3]". The pair mappers put a parameter id between the brackets instead of a number.
juce::String indexed (const char* base, const juce::String& index)
{
    return juce::String (base) + "[" + index + "]";
}
} // namespace

// Six equaliser bands in series with the analyser tapped after them, and the air
// exciter beside them on the module input; both are summed into the trim:
// output = trim · (EQ(x) + g·x + branchA(g·x) + branchB(g·x)).
void KeloProAudioProcessor::buildToneGraph()
{
    toneGraph = addNode<zufx::Graph> (mainGraph, "toneGraph", 1);
    auto& tone = *toneGraph;

    for (size_t i = 0; i < eqBand.size(); ++i)
    {
        // Band 0 is created with two filter types, peak and high-pass, while bands 1 to 5 get peak
        // alone. Both arms are written as vectors because the conditional needs one common type.
        const auto types = i == 0 ? std::vector<int>{zufx::IIRFilter::peak, zufx::IIRFilter::highPassButterworth}
                                  : std::vector<int>{zufx::IIRFilter::peak};
        auto* band = addNode<zufx::IIRFilter> (tone, indexed ("eqBand", juce::String ((int) i)), types);
        // The same listener is registered on every band, so a change callback can tell the bands
        // apart only by the broadcaster it is given.
        band->addChangeListener (this);
        eqBand[i] = band;

        // Band 0 reads the module input and band i reads band i - 1; band 3, for instance, is fed
        // by eqBand[2]. This relies on the ascending loop and on the previous pass having stored
        // its pointer.
        const auto source = i == 0 ? tone.getInputNodeId() : eqBand[i - 1]->getNodeId();
        tone.connect (source, band->getNodeId(), 0, 0);
    }

    // Fed from the last band, ahead of the trim, so neither the exciter's contribution nor the
    // trim shows up in the analyser.
    eqFFTDisplay = addNode<FFTDisplay> (tone, "eqFFTDisplay");
    tone.connect (eqBand[5]->getNodeId(), eqFFTDisplay->getNodeId(), 0, 0); // it only listens

    // These three arrays are read with the same index k, 0 for low, 1 for mid and 2 for high, so a
    // change of order has to be made in all of them.
    const std::array<juce::AudioParameterFloat*, 3> gainKnobs{toneLowParam, toneMidParam, toneHighParam};
    const std::array<juce::AudioParameterFloat*, 3> frequencyKnobs{toneLowFreqParam, toneMidFreqParam, toneHighFreqParam};
    const std::array<const char*, 3> pairIds{Ids::toneLow, Ids::toneMid, Ids::toneHigh};

    // Knob k owns bands 2k and 2k + 1, so the mid knob at k = 1 drives bands 2 and 3. Gain and Q
    // of both bands hang on the gain knob, which means that the width of the curve can change
    // along with its height.
    for (size_t k = 0; k < 3; ++k)
    {
        auto* lower = eqBand[2 * k];
        auto* upper = eqBand[2 * k + 1];
        eqParamMapper[k] = addNode<zufx::ParamMapper> (tone, indexed ("eqParamMapper", pairIds[k]), gainKnobs[k],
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
        // Moves both cutoffs of a pair from one frequency knob. Its targets carry no flags, so the
        // clamping and the symmetric bend chosen for the gains do not apply here.
        eqFreqParamMapper[k] = addNode<zufx::ParamMapper> (tone, indexed ("eqFreqParamMapper", pairIds[k]), frequencyKnobs[k],
                                                           std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                               {lower, lower->getCutoffParameter(), 0},
                                                               {upper, upper->getCutoffParameter(), 0}},
                                                           0);
    }

    exciterGraph = addNode<zufx::Graph> (tone, "exciterGraph", 1);
    auto& exciter = *exciterGraph;
    // Stands before the split, so it scales the direct path and both filtered branches together
    // and is the only target the exciter's mapper needs.
    exciterGain = addNode<zufx::Gain> (exciter, "exciterGain");
    exciterFilterA = addNode<zufx::IIRFilter> (exciter, "exciterFilterA", (int) zufx::IIRFilter::highPassButterworth, 0);
    exciterFilterB = addNode<zufx::IIRFilter> (exciter, "exciterFilterB", (int) zufx::IIRFilter::highPassButterworth, 0);
    exciterCompressorC = addNode<zufx::Compressor> (exciter, "exciterCompressorC", 0);
    exciterCompressorD = addNode<zufx::Compressor> (exciter, "exciterCompressorD", 0);
    exciterCompressorE = addNode<zufx::Compressor> (exciter, "exciterCompressorE", 0);

    exciterParamMapper = addNode<zufx::ParamMapper> (exciter, "exciterParamMapper", toneExciterGainParam,
                                                     std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                         {exciterGain, exciterGain->getGainParameter(), 0}},
                                                     0);

    {
        // The block limits this lock to the exciter's own wiring; it is released before the lock
        // of the enclosing tone graph is taken further down.
        const juce::ScopedLock graphLock (exciter.getMutex());
        const auto out = exciter.getOutputNodeId();
        auto id = [] (zufx::Processor* p)
        { return p->getNodeId(); };

        exciter.connect (exciter.getInputNodeId(), id (exciterGain), 0, 0);
        // The direct path, the g·x term of the formula above. With a flat equaliser and g = 0.5
        // the plain signal alone reaches the trim as 1.5x, before the two branches add to it; with
        // g = 0 only the equaliser is left.
        exciter.connect (id (exciterGain), out, 0, 0);
        // Branch A: one high-pass into one compressor.
        exciter.connect (id (exciterGain), id (exciterFilterA), 0, 0);
        exciter.connect (id (exciterFilterA), id (exciterCompressorC), 0, 0);
        exciter.connect (id (exciterCompressorC), out, 0, 0);
        // Branch B: its own high-pass, then two compressors in series. Compression depends on
        // level, so swapping D and E would change the sound.
        exciter.connect (id (exciterGain), id (exciterFilterB), 0, 0);
        exciter.connect (id (exciterFilterB), id (exciterCompressorD), 0, 0);
        exciter.connect (id (exciterCompressorD), id (exciterCompressorE), 0, 0);
        exciter.connect (id (exciterCompressorE), out, 0, 0);
    }

    toneTrim = addNode<zufx::Gain> (tone, "toneTrim");

    // Held to the end of the function, so the four closing connections are made under one hold of
    // the lock.
    const juce::ScopedLock graphLock (tone.getMutex());
    // The trim receives two sources, the last band here and the exciter below, and this is where
    // they are summed.
    tone.connect (eqBand[5]->getNodeId(), toneTrim->getNodeId(), 0, 0);
    tone.connect (toneTrim->getNodeId(), tone.getOutputNodeId(), 0, 0);
    // Taken from the module input rather than from the bands, so an equaliser cut does not reduce
    // what the exciter adds.
    tone.connect (tone.getInputNodeId(), exciterGraph->getNodeId(), 0, 0);
    tone.connect (exciterGraph->getNodeId(), toneTrim->getNodeId(), 0, 0);
}
