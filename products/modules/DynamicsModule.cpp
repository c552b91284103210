/*
 * Runs the signal through a gate, two filters, a nested graph of two compressors in series, a soft
 * clipper and a trim gain. build() makes and wires these nodes and keeps pointers to the
 * parameters that updateCompressorBypass() and lookaheadLatency() use; before it, the first has no
 * effect and the second returns 0. The gate, comp and compColor host parameters each reach their
 * nodes through a mapper, which can move several node parameters at once. The compressor graph can
 * be bypassed on its own.
 */
#include "DynamicsModule.h"

#include "AddNode.h"
#include "ParameterReads.h"

#include "dsp/Compressor.h"
#include "dsp/DelayLine.h"
#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/Multiplier.h"
#include "dsp/ParamMapper.h"
#include "dsp/ParameterWrites.h"
#include "dsp/VolumeMeter.h"
#include "dsp/Waveshaper.h"

#include <cmath>

namespace
{
// Look-ahead delays hold up to 100 ms.
constexpr float lookaheadMaximumMs = 100.0f;

constexpr int gateExpanderFlags = zufx::Compressor::flagMix | zufx::Compressor::flagExpander;
constexpr int branchCompressorFlags = zufx::Compressor::flagSidechain | zufx::Compressor::flagGainReductionOutput | zufx::Compressor::flagMix;

// An id the node does not know stops a debug build here; a release build passes the null on to the
// caller.
juce::RangedAudioParameter* parameterOf (zufx::Processor* node, const char* id)
{
    auto* parameter = node->findParameter (id);
    jassert (parameter != nullptr);
    return parameter;
}
} // namespace

void DynamicsModule::build (zufx::Graph& parent, const Parameters& hostParameters, ModePresets presets)
{
    // Stored first, because buildCompressors() reads comp and compColor from it.
    parameters = hostParameters;
    setModePresets (std::move (presets));

    dynamicsGraph = addGraph (parent, "dynamicsGraph", 1);
    auto& dyn = *dynamicsGraph;

    gateMeter = addNode<zufx::VolumeMeter> (dyn, "gateMeter", zufx::VolumeMeter::levelMeter, zufx::VolumeMeter::ScaleTable{});
    gateExpander = addNode<zufx::Compressor> (dyn, "gateExpander", gateExpanderFlags);
    gateParamMapper = addNode<zufx::ParamMapper> (dyn, "gateParamMapper", parameters.gate,
                                                  std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                      {gateExpander, parameterOf (gateExpander, zufx::Compressor::Ids::threshold), 0},
                                                      {gateExpander, parameterOf (gateExpander, zufx::Compressor::Ids::ratio), 0},
                                                      {gateExpander, parameterOf (gateExpander, zufx::Compressor::Ids::mix), 0}},
                                                  0);

    dynamicsHPF = addNode<zufx::IIRFilter> (dyn, "dynamicsHPF", (int) zufx::IIRFilter::highPassButterworth, 0);
    dynamicsPeak = addNode<zufx::IIRFilter> (dyn, "dynamicsPeak", (int) zufx::IIRFilter::peak, 0);

    buildCompressors();

    dynamicsSoftClip = addNode<zufx::Waveshaper> (dyn, "dynamicsSoftClip");
    dynamicsTrim = addNode<zufx::Gain> (dyn, "dynamicsTrim");

    zufx::connectChain (dyn, {dyn.getInputNodeId(), gateMeter, gateExpander, dynamicsHPF, dynamicsPeak,
                              compressorGraph, dynamicsSoftClip, dynamicsTrim, dyn.getOutputNodeId()});

    setRoot (*dynamicsGraph, dynamicsGraph->getBypassParameter());
    setTrim (*dynamicsTrim, parameters.trim);
    addMeter (*dynamicsGraph, *gateMeter);
    addMeter (*compressorGraph, *compMeter);
    compressorBypass = compressorGraph->getBypassParameter();
    for (size_t i = 0; i < compLookahead.size(); ++i)
        lookaheadTimes[i] = compLookahead[i]->findParameter (zufx::DelayLine::delayTimeId);
}

// Two branches in series, each a look-ahead delay into a compressor keyed by
// two side-chain equalisers on the branch input; the meter shows the product
// of both reduction factors.
void DynamicsModule::buildCompressors()
{
    compressorGraph = addGraph (*dynamicsGraph, "compressorGraph", 1);
    auto& comp = *compressorGraph;

    juce::Array<zufx::ParamMapper::TargetParam> compTargets, colorTargets;
    for (size_t i = 0; i < 2; ++i)
    {
        const juce::String letter (i == 0 ? "A" : "B");

        // Presets store these names, so the letter and the fixed parts must stay as they are: the
        // first branch gives compALookahead, the second compBLookahead.
        compLookahead[i] = addNode<zufx::DelayLine> (comp, "comp" + letter + "Lookahead", lookaheadMaximumMs, (int) zufx::DelayLine::milliseconds);

        for (size_t j = 0; j < 2; ++j)
        {
            auto* filter = addNode<zufx::IIRFilter> (comp, "comp" + letter + "SideEQ[" + juce::String ((int) j) + "]", 0);
            // Branch A takes slots 0 and 1, branch B slots 2 and 3: i = 1, j = 0 is slot 2, though
            // its name is compBSideEQ[0]. The wiring below counts on this.
            compSidechainEQ[i * 2 + j] = filter;

            // Out of the signal until a mode preset switches it in.
            zufx::switchIfDiffers (filter->getBypassParameter(), true);
        }

        auto* branch = addNode<zufx::Compressor> (comp, "compressor" + letter, branchCompressorFlags);
        compressor[i] = branch;

        // The comp parameter moves six targets, these three in both branches, and compColor moves
        // the four equaliser gains. Their mappers are made after the loop because they need the
        // full lists.
        for (auto* id : {zufx::Compressor::Ids::threshold, zufx::Compressor::Ids::gain, zufx::Compressor::Ids::mix})
            compTargets.add ({branch, parameterOf (branch, id), 0});
        for (auto* filter : {compSidechainEQ[i * 2], compSidechainEQ[i * 2 + 1]})
            colorTargets.add ({filter, filter->getGainParameter(), 0});
    }

    compMeterMultiplier = addNode<zufx::Multiplier> (comp, "compMeterMultiplier");
    compMeter = addNode<zufx::VolumeMeter> (comp, "compMeter", zufx::VolumeMeter::gainReductionMeter, zufx::VolumeMeter::gainReductionScaleTable());

    compParamMapper = addNode<zufx::ParamMapper> (comp, "compParamMapper", parameters.comp, compTargets, 0);
    compColorParamMapper = addNode<zufx::ParamMapper> (comp, "compColorParamMapper", parameters.compColor, colorTargets, 0);

    const juce::ScopedLock graphLock (comp.getMutex());
    zufx::connectChain (comp, {comp.getInputNodeId(), compLookahead[0], compressor[0], compLookahead[1], compressor[1], comp.getOutputNodeId()});
    zufx::connectChain (comp, {comp.getInputNodeId(), compSidechainEQ[0], compSidechainEQ[1]});
    // Branch B is keyed from compressor A's output, ahead of its own look-ahead delay. With a
    // delay of 5 ms the key thus leads the audio it controls by about 5 ms.
    zufx::connectChain (comp, {compressor[0], compSidechainEQ[2], compSidechainEQ[3]});
    comp.connect (compSidechainEQ[1]->getNodeId(), compressor[0]->getNodeId(), 0, 2); // the side-chain bus
    comp.connect (compSidechainEQ[3]->getNodeId(), compressor[1]->getNodeId(), 0, 2);

    // Each compressor's second output carries its reduction factor; the meter shows their product.
    comp.connect (compressor[0]->getNodeId(), compMeterMultiplier->getNodeId(), 2, 0);
    // Channel 2 takes the multiplier's second operand. Factors of 0.5 and 0.8 give the meter 0.4,
    // the reduction of both stages together.
    comp.connect (compressor[1]->getNodeId(), compMeterMultiplier->getNodeId(), 2, 2);
    comp.connect (compMeterMultiplier->getNodeId(), compMeter->getNodeId(), 0, 0);
}

//==============================================================================
void DynamicsModule::updateCompressorBypass()
{
    // Only the nested compressor graph is switched; the gate, filters, clipper and trim are left
    // as they are. A value equal to the threshold keeps the compressors in.
    if (compressorBypass != nullptr)
        zufx::switchIfDiffers (compressorBypass, plainValue (parameters.comp) < autoBypassThreshold);
}

int DynamicsModule::lookaheadLatency (double sampleRate) const
{
    if (dynamicsGraph == nullptr)
        return 0;

    // The delays are in series, so their times add up: 2 ms and 3 ms at 48000 Hz give 0.005 *
    // 48000 = 240 samples.
    float sumMs = 0.0f;
    for (auto* time : lookaheadTimes)
        sumMs += plainValue (time);

    const auto samples = ((double) sumMs / 1000.0) * sampleRate;
    // Tested before the cast, since turning NaN or infinity into an int is undefined. The upper
    // limit of 1.0e9 below also fits in an int.
    if (!std::isfinite (samples))
        return 0;
    return (int) std::nearbyint (juce::jlimit (0.0, 1.0e9, samples));
}

//==============================================================================
juce::Array<ModeInfo> DynamicsModule::modeList (const juce::String& productPrefix)
{
    return makeModeList ({{"OPTO + FET", "Opto-fet", 0, 0},
                          {"SMOOTH", "Smooth", 4, 1},
                          {"VCA + FET", "Vca-fet", 1, 2},
                          {"MOBIUS", "Dyn_Mobius", 5, -1, true},
                          {"VOX BUS", "Voxbus", 3, 3},
                          {"TUBE + FET", "Tube-fet", 2, 4},
                          {"FET", "Dyn_FET", 6, -1, true}},
                         productPrefix);
}

MappedValue DynamicsModule::gateThresholdShown() const
{
    // Empty until build(); after it, the gate's mapper is paired with the threshold, one of the
    // three parameters that mapper drives.
    if (gateExpander == nullptr)
        return {};
    return {gateParamMapper, gateExpander->findParameter ("threshold")};
}

DynamicsModule::Nodes DynamicsModule::nodes() const noexcept
{
    // Filled by position, in the order of the struct's fields. Neighbours of one type, such as
    // dynamicsHPF and dynamicsPeak, could be swapped without a compile error.
    return {dynamicsGraph, gateMeter, gateExpander, gateParamMapper, dynamicsHPF, dynamicsPeak, compressorGraph, readOnly (compLookahead), readOnly (compSidechainEQ), readOnly (compressor), compMeterMultiplier, compMeter, compParamMapper, compColorParamMapper, dynamicsSoftClip, dynamicsTrim};
}
