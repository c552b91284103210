/*
 * Creates the de-esser's nodes in a graph of their own inside mainGraph, then wires them by node
 * id. The amount parameter acts through a mapper on the compressor's threshold, the frequency
 * parameter through another on the filters' cutoffs. The processing nodes therefore have to exist
 * before the mappers that point at their parameters and before the connections.
 */
#include "KeloProAudioProcessor.h"

#include "dsp/Compressor.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"
#include "dsp/PhaseInverter.h"
#include "dsp/VolumeMeter.h"

// Split-band de-esser: only the input minus its low band is compressed, keyed by
// a high-passed copy of the input; the low band is added back untouched:
// output = compress (x - L, keyed by H) + L.
void KeloProAudioProcessor::buildDeEsserGraph()
{
    deEsserGraph = addNode<zufx::Graph> (mainGraph, "deEsserGraph", 1);
    auto& graph = *deEsserGraph;

    deEsserSplitFilter = addNode<zufx::IIRFilter> (graph, "deEsserSplitFilter", (int) zufx::IIRFilter::lowPassButterworth, 0);
    deEsserSidechainFilter = addNode<zufx::IIRFilter> (graph, "deEsserSidechainFilter", (int) zufx::IIRFilter::highPass, 0);
    // The two flags belong to the connections on channel 2 below: the key input and the
    // gain-reduction output.
    deEsserCompressor = addNode<zufx::Compressor> (graph, "deEsserCompressor",
                                                   zufx::Compressor::flagSidechain | zufx::Compressor::flagGainReductionOutput);
    deEsserMeter = addNode<zufx::VolumeMeter> (graph, "deEsserMeter", zufx::VolumeMeter::gainReductionMeter,
                                               zufx::VolumeMeter::gainReductionScaleTable());
    deEsserInverter = addNode<zufx::PhaseInverter> (graph, "deEsserInverter");

    deEsserParamMapper = addNode<zufx::ParamMapper> (graph, "deEsserParamMapper", deesserAmountParam,
                                                     std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                         {deEsserCompressor, deEsserCompressor->findParameter (zufx::Compressor::Ids::threshold), 0}},
                                                     0);
    // One parameter moves both cutoffs, so the band that is split off and the band that keys the
    // compressor shift together.
    deEsserFreqParamMapper = addNode<zufx::ParamMapper> (graph, "deEsserFreqParamMapper", deesserFreqParam,
                                                         std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                             {deEsserSplitFilter, deEsserSplitFilter->getCutoffParameter(), 0},
                                                             {deEsserSidechainFilter, deEsserSidechainFilter->getCutoffParameter(), 0}},
                                                         0);

    const juce::ScopedLock graphLock (graph.getMutex());
    const auto in = graph.getInputNodeId();
    const auto out = graph.getOutputNodeId();
    const auto split = deEsserSplitFilter->getNodeId();
    const auto compressorNode = deEsserCompressor->getNodeId();

    graph.connect (in, compressorNode, 0, 0);
    graph.connect (compressorNode, out, 0, 0);
    graph.connect (in, split, 0, 0);
    graph.connect (split, deEsserInverter->getNodeId(), 0, 0);
    // Meets the direct input at the compressor, where the two add up to x - L. With x = 0.8 and L
    // = 0.5 the compressor gets 0.3; halved to 0.15, plus L, the output is 0.65. Without reduction
    // it is 0.8 again.
    graph.connect (deEsserInverter->getNodeId(), compressorNode, 0, 0);
    graph.connect (split, out, 0, 0);
    graph.connect (in, deEsserSidechainFilter->getNodeId(), 0, 0);
    graph.connect (deEsserSidechainFilter->getNodeId(), compressorNode, 0, 2); // the key
    graph.connect (compressorNode, deEsserMeter->getNodeId(), 2, 0);           // gain reduction, not audio
}
