/*
 * Builds the Dynamics graph inside mainGraph, with a second graph nested in it for the two
 * compressors. The inner graph is filled and wired first, then takes its place as a single node in
 * the outer chain. Parameter mappers stand outside the audio path and write to the nodes'
 * parameters, so one knob can move several of them. The mappers are created after their targets,
 * whose pointers they are given.
 */
#include "KeloProAudioProcessor.h"

#include "dsp/Compressor.h"
#include "dsp/DelayLine.h"
#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/Multiplier.h"
#include "dsp/ParamMapper.h"
#include "dsp/VolumeMeter.h"
#include "dsp/Waveshaper.h"

namespace
{
// Look-ahead delays hold up to 100 ms.
constexpr float lookaheadMaximumMs = 100.0f;

constexpr int gateExpanderFlags = zufx::Compressor::flagMix | zufx::Compressor::flagExpander;
// Sidechain and gain-reduction output provide the channel 2 connections made below; mix provides
// the parameter that compParamMapper drives.
constexpr int branchCompressorFlags = zufx::Compressor::flagSidechain | zufx::Compressor::flagGainReductionOutput | zufx::Compressor::flagMix;

// The node must not be null. An unknown id stops a debug build here; a release build passes the
// null on to the caller.
juce::RangedAudioParameter* parameterOf (zufx::Processor* node, const char* id)
{
    auto* parameter = node->findParameter (id);
    jassert (parameter != nullptr);
    return parameter;
}
} // namespace

// Gate, fixed high-pass and peak filters, two look-ahead compressors in series
// with side-chain equalisers and a shared gain-reduction meter, soft clipper, trim.
// Node names are stored in the background presets.
void KeloProAudioProcessor::buildDynamicsGraph()
{
    dynamicsGraph = addNode<zufx::Graph> (mainGraph, "dynamicsGraph", 1);
    auto& dyn = *dynamicsGraph;

    gateMeter = addNode<zufx::VolumeMeter> (dyn, "gateMeter", zufx::VolumeMeter::levelMeter, zufx::VolumeMeter::ScaleTable{});
    gateExpander = addNode<zufx::Compressor> (dyn, "gateExpander", gateExpanderFlags);
    // One knob sets threshold, ratio and mix together.
    gateParamMapper = addNode<zufx::ParamMapper> (dyn, "gateParamMapper", dynGateParam,
                                                  std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                      {gateExpander, parameterOf (gateExpander, zufx::Compressor::Ids::threshold), 0},
                                                      {gateExpander, parameterOf (gateExpander, zufx::Compressor::Ids::ratio), 0},
                                                      {gateExpander, parameterOf (gateExpander, zufx::Compressor::Ids::mix), 0}},
                                                  0);

    dynamicsHPF = addNode<zufx::IIRFilter> (dyn, "dynamicsHPF", (int) zufx::IIRFilter::highPassButterworth, 0);
    dynamicsPeak = addNode<zufx::IIRFilter> (dyn, "dynamicsPeak", (int) zufx::IIRFilter::peak, 0);

    compressorGraph = addNode<zufx::Graph> (dyn, "compressorGraph", 1);
    auto& comp = *compressorGraph;

    // Collected over both passes of the loop so that a single mapper reaches both compressors:
    // three parameters each make six targets for compression, two filter gains each make four for
    // colour.
    juce::Array<zufx::ParamMapper::TargetParam> compTargets, colorTargets;
    for (size_t i = 0; i < 2; ++i)
    {
        const juce::String letter (i == 0 ? "A" : "B");

        auto* lookahead = addNode<zufx::DelayLine> (comp, "comp" + letter + "Lookahead", lookaheadMaximumMs, (int) zufx::DelayLine::milliseconds);
        compLookahead[i] = lookahead;

        for (size_t j = 0; j < 2; ++j)
        {
            // The filters lie flat in one array, two per compressor: i = 1, j = 0 is
            // "compBSideEQ[0]" at index 2.
            auto* filter = addNode<zufx::IIRFilter> (comp, "comp" + letter + "SideEQ[" + juce::String ((int) j) + "]", 0);
            compSidechainEQ[i * 2 + j] = filter;

            // Out of the signal until a mode preset switches it in.
            juce::AudioProcessorParameter* bypass = filter->getBypassParameter();
            // setValue alone does not tell listeners, so the message is sent by hand. A filter
            // that is already bypassed is left alone.
            if (bypass->getValue() < 0.5f)
            {
                bypass->setValue (1.0f);
                bypass->sendValueChangedMessageToListeners (1.0f);
            }
        }

        auto* branch = addNode<zufx::Compressor> (comp, "compressor" + letter, branchCompressorFlags);
        compressor[i] = branch;

        auto* firstEQ = compSidechainEQ[i * 2];
        auto* secondEQ = compSidechainEQ[i * 2 + 1];
        // Only the audio passes through the delay, not the key. With 5 ms of look-ahead the
        // compressor sees a peak 5 ms before it arrives and can already be turning down.
        comp.connect (lookahead->getNodeId(), branch->getNodeId(), 0, 0);
        comp.connect (firstEQ->getNodeId(), secondEQ->getNodeId(), 0, 0);
        comp.connect (secondEQ->getNodeId(), branch->getNodeId(), 0, 2); // the side-chain bus

        for (auto* id : {zufx::Compressor::Ids::threshold, zufx::Compressor::Ids::gain, zufx::Compressor::Ids::mix})
            compTargets.add ({branch, parameterOf (branch, id), 0});
        for (auto* filter : {firstEQ, secondEQ})
            colorTargets.add ({filter, filter->getGainParameter(), 0});
    }

    compMeterMultiplier = addNode<zufx::Multiplier> (comp, "compMeterMultiplier");
    compMeter = addNode<zufx::VolumeMeter> (comp, "compMeter", zufx::VolumeMeter::gainReductionMeter, zufx::VolumeMeter::gainReductionScaleTable());

    compParamMapper = addNode<zufx::ParamMapper> (comp, "compParamMapper", dynCompParam, compTargets, 0);
    compColorParamMapper = addNode<zufx::ParamMapper> (comp, "compColorParamMapper", dynCompColorParam, colorTargets, 0);

    {
        const juce::ScopedLock graphLock (comp.getMutex());
        const auto in = comp.getInputNodeId();
        comp.connect (in, compLookahead[0]->getNodeId(), 0, 0);
        comp.connect (in, compSidechainEQ[0]->getNodeId(), 0, 0);
        // The second compressor takes both its audio and its key from the first one's output, so
        // it reacts to what the first has already reduced.
        comp.connect (compressor[0]->getNodeId(), compLookahead[1]->getNodeId(), 0, 0);
        comp.connect (compressor[0]->getNodeId(), compSidechainEQ[2]->getNodeId(), 0, 0);
        comp.connect (compressor[1]->getNodeId(), comp.getOutputNodeId(), 0, 0);
        // Each compressor's second output carries its reduction factor; the meter shows their product.
        comp.connect (compressor[0]->getNodeId(), compMeterMultiplier->getNodeId(), 2, 0);
        // Factors of 0.5 and 0.8 multiply to 0.4: about 6 dB and 2 dB of reduction show as 8 dB.
        comp.connect (compressor[1]->getNodeId(), compMeterMultiplier->getNodeId(), 2, 2);
        comp.connect (compMeterMultiplier->getNodeId(), compMeter->getNodeId(), 0, 0);
    }

    dynamicsSoftClip = addNode<zufx::Waveshaper> (dyn, "dynamicsSoftClip");
    dynamicsTrim = addNode<zufx::Gain> (dyn, "dynamicsTrim");

    {
        const juce::ScopedLock graphLock (dyn.getMutex());
        // The order of the list is the order of the signal, and previous holds the end of the
        // chain so far. gateMeter stands before the expander and so measures the level ahead of
        // the gate. A node added to the list is wired in without further changes.
        auto previous = dyn.getInputNodeId();
        for (zufx::Processor* node : std::initializer_list<zufx::Processor*>{gateMeter, gateExpander, dynamicsHPF, dynamicsPeak,
                                                                             compressorGraph, dynamicsSoftClip, dynamicsTrim})
        {
            dyn.connect (previous, node->getNodeId(), 0, 0);
            previous = node->getNodeId();
        }
        // After the loop previous is the trim, the last node in the list, which feeds the graph's
        // output.
        dyn.connect (previous, dyn.getOutputNodeId(), 0, 0);
    }
}
