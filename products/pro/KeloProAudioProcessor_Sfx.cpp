/*
 * Assembles the effects module as a graph of graphs nested in the main graph. The module input
 * feeds a dry gain and four branch graphs side by side, and their outputs meet at the input of the
 * telephone graph; from there the signal runs in series through the multiband graph and the trim.
 * Nodes are created before they are connected, because a connection is made from node ids. Two
 * parameter mappers stand beside the audio path and take pointers to parameters of nodes, so they
 * too come after the nodes they drive.
 */
#include "KeloProAudioProcessor.h"

#include "dsp/Chorus.h"
#include "dsp/Crossover.h"
#include "dsp/DoubleDynamics.h"
#include "dsp/Gain.h"
#include "dsp/GainDB.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"
#include "dsp/Phaser.h"
#include "dsp/PitchShifter.h"
#include "dsp/StereoGain.h"
#include "dsp/Waveshaper.h"

namespace
{
using NodeId = zufx::Graph::NodeId;

/** Connects each endpoint to the next on channel pair 0 under the graph's lock. */
void chain (zufx::Graph& graph, std::initializer_list<NodeId> nodes)
{
    // Held until the function returns, so one list is linked under a single hold of the lock; a
    // second call takes the lock again.
    const juce::ScopedLock graphLock (graph.getMutex());
    // Points into the initializer list's own array, which outlives the call. The loop therefore
    // has to iterate by reference: the address of a per-pass copy would dangle on the next pass.
    const NodeId* previous = nullptr;
    for (const auto& node : nodes)
    {
        // The first node has no predecessor and is only remembered. A list {a, b, c} gives a to b
        // and b to c; an empty list or a single node connects nothing.
        if (previous != nullptr)
            graph.connect (*previous, node, 0, 0);
        previous = &node;
    }
}

// Takes the base class so that effects and nested graphs can stand in the same list. The pointer
// is dereferenced unchecked, so a node must have been created before it is named in a chain.
NodeId id (const zufx::Processor* p)
{
    return p->getNodeId();
}
} // namespace

// The dry path and four effect branches in parallel, summed into the telephone
// band-pass, then the multiband enhancer and the trim. Every effect of every mode
// exists all the time; a mode's preset mutes, bypasses and sets them, and the SFX
// knob moves seven level gains at once through sfxParamMapper.
void KeloProAudioProcessor::buildSfxGraph()
{
    // Only added to the main graph here; the connections made below are all inside this graph or
    // its children.
    sfxGraph = addNode<zufx::Graph> (mainGraph, "sfxGraph", 1);
    auto& sfx = *sfxGraph;

    // Pitch widener: two detuned voices summed at the filter.
    widenerGraph = addNode<zufx::Graph> (sfx, "widenerGraph", 1);
    auto& widener = *widenerGraph;
    // Sits ahead of the split into two voices, so one gain scales both and the mapper needs a
    // single target for the whole branch.
    widenerLevel = addNode<zufx::Gain> (widener, "widenerLevel");
    widenerPitch1 = addNode<zufx::PitchShifter> (widener, "widenerPitch1");
    widenerGain1 = addNode<zufx::StereoGain> (widener, "widenerGain1");
    widenerPitch2 = addNode<zufx::PitchShifter> (widener, "widenerPitch2");
    widenerGain2 = addNode<zufx::StereoGain> (widener, "widenerGain2");
    widenerLPF = addNode<zufx::IIRFilter> (widener, "widenerLPF", (int) zufx::IIRFilter::lowPassButterworth, 0);
    chain (widener, {widener.getInputNodeId(), id (widenerLevel), id (widenerPitch1), id (widenerGain1), id (widenerLPF), widener.getOutputNodeId()});
    // The second voice leaves the first chain at the level and rejoins it at the filter. The links
    // from the input and to the output already exist, so they are not listed again.
    chain (widener, {id (widenerLevel), id (widenerPitch2), id (widenerGain2), id (widenerLPF)});

    // Saturation: the high-pass runs before the low-pass although it is created after it.
    saturationGraph = addNode<zufx::Graph> (sfx, "saturationGraph", 1);
    auto& saturation = *saturationGraph;
    saturationWaveshaper = addNode<zufx::Waveshaper> (saturation, "saturationWaveshaper");
    saturationLPF = addNode<zufx::IIRFilter> (saturation, "saturationLPF", (int) zufx::IIRFilter::lowPassButterworth, 0);
    saturationHPF = addNode<zufx::IIRFilter> (saturation, "saturationHPF", (int) zufx::IIRFilter::highPassButterworth, 0);
    // Placed after the waveshaper, unlike the chorus and phaser levels, which come before their
    // effect: moving it changes how loud the saturation is, not how hard the shaper is driven.
    saturationLevel = addNode<zufx::Gain> (saturation, "saturationLevel");
    chain (saturation, {saturation.getInputNodeId(), id (saturationWaveshaper), id (saturationHPF), id (saturationLPF),
                        id (saturationLevel), saturation.getOutputNodeId()});

    chorusGraph = addNode<zufx::Graph> (sfx, "chorusGraph", 1);
    auto& chorusBranch = *chorusGraph;
    chorusLevel = addNode<zufx::Gain> (chorusBranch, "chorusLevel");
    chorusHPF = addNode<zufx::IIRFilter> (chorusBranch, "chorusHPF", (int) zufx::IIRFilter::highPassButterworth, 0);
    chorus = addNode<zufx::Chorus> (chorusBranch, "chorus"); // one bus in, one out
    // There is no direct link from the level to the output, so the branch adds to the mix only
    // what has passed the high-pass and the chorus.
    chain (chorusBranch, {chorusBranch.getInputNodeId(), id (chorusLevel), id (chorusHPF), id (chorus), chorusBranch.getOutputNodeId()});

    phaserGraph = addNode<zufx::Graph> (sfx, "phaserGraph", 1);
    auto& phaserBranch = *phaserGraph;
    phaserLevel = addNode<zufx::Gain> (phaserBranch, "phaserLevel");
    phaser = addNode<zufx::Phaser> (phaserBranch, "phaser");
    phaserOutputGain = addNode<zufx::Gain> (phaserBranch, "phaserOutputGain");
    // The gain in front of the phaser is the one handed to sfxParamMapper; the gain behind it is
    // not among that mapper's targets and so stays independent of the knob.
    chain (phaserBranch, {phaserBranch.getInputNodeId(), id (phaserLevel), id (phaser), id (phaserOutputGain), phaserBranch.getOutputNodeId()});

    // Telephone: the summed branches plain, plus a band-passed copy.
    telephoneGraph = addNode<zufx::Graph> (sfx, "telephoneGraph", 1);
    auto& telephone = *telephoneGraph;
    telephoneDry = addNode<zufx::Gain> (telephone, "telephoneDry");
    telephoneWet = addNode<zufx::Gain> (telephone, "telephoneWet");
    telephoneHPF = addNode<zufx::IIRFilter> (telephone, "telephoneHPF", (int) zufx::IIRFilter::highPassButterworth, 0);
    telephoneLPF = addNode<zufx::IIRFilter> (telephone, "telephoneLPF", (int) zufx::IIRFilter::lowPassButterworth, 0);
    chain (telephone, {telephone.getInputNodeId(), id (telephoneDry), telephone.getOutputNodeId()});
    // Shares its input and output with the chain above, so the graph gives dry · x + wet ·
    // LPF(HPF(x)). Both gains are targets of sfxParamMapper, which lets one knob shift the balance
    // between the plain and the filtered copy.
    chain (telephone, {telephone.getInputNodeId(), id (telephoneWet), id (telephoneHPF), id (telephoneLPF), telephone.getOutputNodeId()});

    // Multiband enhancer: one dual-threshold processor per crossover band, summed.
    multibandGraph = addNode<zufx::Graph> (sfx, "multibandGraph", 1);
    auto& multiband = *multibandGraph;
    crossover = addNode<zufx::Crossover> (multiband, "crossover");
    dynLow = addNode<zufx::DoubleDynamics> (multiband, "dynLow");
    dynMid = addNode<zufx::DoubleDynamics> (multiband, "dynMid");
    dynHigh = addNode<zufx::DoubleDynamics> (multiband, "dynHigh");
    {
        // Connected by hand because chain links 0 to 0 only, while the crossover's bands leave at
        // different source positions.
        const juce::ScopedLock graphLock (multiband.getMutex());
        multiband.connect (multiband.getInputNodeId(), id (crossover), 0, 0);
        int band = 0;
        // The order of this list decides which crossover output a processor receives, so it has to
        // stay low, mid, high.
        for (auto* processor : {dynLow, dynMid, dynHigh})
        {
            // The source position steps through 0, 2 and 4 for the three bands, while the
            // destination stays 0. The increment happens inside this call, so band must not be
            // read again in the same pass.
            multiband.connect (id (crossover), id (processor), 2 * band++, 0);
            // All three processors end at the same output position, which is where the bands are
            // added together again.
            multiband.connect (id (processor), multiband.getOutputNodeId(), 0, 0);
        }
    }

    // The one level in this module built as GainDB rather than Gain; its mapper entry below also
    // carries a flag that the other six lack.
    sfxDryPath = addNode<zufx::GainDB> (sfx, "sfxDryPath");
    sfxTrim = addNode<zufx::Gain> (sfx, "sfxTrim");

    // The dry path's range runs from 0 dB down, so its skew is taken from the "min" end.
    sfxParamMapper = addNode<zufx::ParamMapper> (sfx, "sfxParamMapper", sfxControlParam,
                                                 std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                     {widenerLevel, widenerLevel->getGainParameter(), 0},
                                                     {chorusLevel, chorusLevel->getGainParameter(), 0},
                                                     {phaserLevel, phaserLevel->getGainParameter(), 0},
                                                     {saturationLevel, saturationLevel->getGainParameter(), 0},
                                                     {telephoneWet, telephoneWet->getGainParameter(), 0},
                                                     {telephoneDry, telephoneDry->getGainParameter(), 0},
                                                     {sfxDryPath, sfxDryPath->getGainParameter(), (int) zufx::ParamMapper::skewBeforeRange}},
                                                 0);

    // Looks the amount up by its id and wraps it as a mapper target without flags. The return type
    // is spelled out because a braced list cannot be deduced as one.
    auto amountOf = [] (zufx::DoubleDynamics* processor) -> zufx::ParamMapper::TargetParam
    {
        auto* amount = processor->findParameter (zufx::DoubleDynamics::Ids::amountFactor);
        jassert (amount != nullptr);
        return {processor, amount, 0};
    };
    // Added to the multiband graph, next to the processors it drives, so that a single parameter
    // sets the amount of all three bands.
    enhanceParamMapper = addNode<zufx::ParamMapper> (multiband, "enhanceParamMapper", enhanceParam,
                                                     std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                         amountOf (dynLow), amountOf (dynMid), amountOf (dynHigh)},
                                                     0);

    // The series spine of the module. Nested graphs are linked like any other node, so their inner
    // wiring does not matter here.
    chain (sfx, {sfx.getInputNodeId(), id (sfxDryPath), id (telephoneGraph), id (multibandGraph), id (sfxTrim), sfx.getOutputNodeId()});
    // Branches tap the module input ahead of the dry gain, so lowering the dry path leaves them at
    // full strength. They join at the telephone input, so the band-pass, the enhancer and the trim
    // act on the effects as well as on the dry signal.
    for (auto* branch : {widenerGraph, chorusGraph, phaserGraph, saturationGraph})
        chain (sfx, {sfx.getInputNodeId(), id (branch), id (telephoneGraph)});
}
