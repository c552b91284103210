/*
 * Builds a nested graph that compresses only the part of the signal above a low band. A low-pass
 * splits L from the input x, the compressor gets x minus L with a high-passed x as its key, and L
 * joins again at the output. Two mappers let the amount move the compressor's threshold and the
 * frequency move both filter cutoffs. Until build() has run, nodes() returns nulls.
 */
#include "DeEsserModule.h"

#include "AddNode.h"

#include "dsp/Compressor.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"
#include "dsp/ParameterBuilders.h"
#include "dsp/PhaseInverter.h"
#include "dsp/VolumeMeter.h"

// The stored value stays between 0 and 1 and only its display is in percent, so code that reads it
// compares with 0.5, not 50.
std::unique_ptr<juce::AudioParameterFloat> DeEsserModule::makeAmountParameter()
{
    return std::make_unique<zufx::FloatParameter> (juce::ParameterID{Ids::amount, 1}, amountName,
                                                   juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f,
                                                   zufx::makeAttributes ("%", zufx::percentToIntegerText, zufx::percentFromText),
                                                   zufx::HostScale::percent);
}

std::unique_ptr<juce::AudioParameterFloat> DeEsserModule::makeFrequencyParameter()
{
    return std::make_unique<zufx::FloatParameter> (juce::ParameterID{Ids::frequency, 1}, frequencyName,
                                                   zufx::makeLogRange (1.0f, 10.0f), 5.2f,
                                                   juce::AudioParameterFloatAttributes()
                                                       .withLabel ("kHz")
                                                       .withStringFromValueFunction ([] (float value, int)
                                                                                     { return zufx::shortNumberText (value); }));
}

// output = compress (x - L, keyed by H) + L.
void DeEsserModule::build (zufx::Graph& parent, const Parameters& parameters)
{
    deEsserGraph = addGraph (parent, "deEsserGraph", 1);
    auto& graph = *deEsserGraph;

    deEsserSplitFilter = addNode<zufx::IIRFilter> (graph, "deEsserSplitFilter", (int) zufx::IIRFilter::lowPassButterworth, 0);
    deEsserSidechainFilter = addNode<zufx::IIRFilter> (graph, "deEsserSidechainFilter", (int) zufx::IIRFilter::highPass, 0);
    deEsserCompressor = addNode<zufx::Compressor> (graph, "deEsserCompressor",
                                                   zufx::Compressor::flagSidechain | zufx::Compressor::flagGainReductionOutput);
    deEsserMeter = addNode<zufx::VolumeMeter> (graph, "deEsserMeter", zufx::VolumeMeter::gainReductionMeter,
                                               zufx::VolumeMeter::gainReductionScaleTable());
    deEsserInverter = addNode<zufx::PhaseInverter> (graph, "deEsserInverter");

    deEsserParamMapper = addNode<zufx::ParamMapper> (graph, "deEsserParamMapper", parameters.amount,
                                                     std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                         {deEsserCompressor, deEsserCompressor->findParameter (zufx::Compressor::Ids::threshold), 0}},
                                                     0);
    // One frequency moves both cutoffs, so the band that is split off and the key that controls
    // the rest shift together.
    deEsserFreqParamMapper = addNode<zufx::ParamMapper> (graph, "deEsserFreqParamMapper", parameters.frequency,
                                                         std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                             {deEsserSplitFilter, deEsserSplitFilter->getCutoffParameter(), 0},
                                                             {deEsserSidechainFilter, deEsserSidechainFilter->getCutoffParameter(), 0}},
                                                         0);

    // Held over all the wiring, so that a thread taking this lock meets none or all of these
    // connections. connectChain() takes it again, which a JUCE critical section allows on the same
    // thread.
    const juce::ScopedLock graphLock (graph.getMutex());
    const auto in = graph.getInputNodeId();
    const auto out = graph.getOutputNodeId();

    // Connections that meet at one input are summed. With x = 1.0 and L = 0.3 the compressor gets
    // 0.7; at a gain of 0.5 the output is 0.35 + 0.3 = 0.65, so L keeps its level.
    zufx::connectChain (graph, {in, deEsserCompressor, out});
    zufx::connectChain (graph, {in, deEsserSplitFilter, deEsserInverter, deEsserCompressor}); // x - L
    zufx::connectChain (graph, {deEsserSplitFilter, out});                                    // + L
    zufx::connectChain (graph, {in, deEsserSidechainFilter});
    // Wired by hand because connectChain() joins channel 0 to channel 0 only.
    graph.connect (deEsserSidechainFilter->getNodeId(), deEsserCompressor->getNodeId(), 0, 2); // the key
    graph.connect (deEsserCompressor->getNodeId(), deEsserMeter->getNodeId(), 2, 0);           // gain reduction, not audio

    setRoot (*deEsserGraph, deEsserGraph->getBypassParameter(), parameters.amount);
    addMeter (*deEsserGraph, *deEsserMeter);
}

// Filled by position, so the order must be that of the struct. Swapping the two filters or the two
// mappers would still compile.
DeEsserModule::Nodes DeEsserModule::nodes() const noexcept
{
    return {deEsserGraph, deEsserSplitFilter, deEsserSidechainFilter, deEsserCompressor, deEsserMeter, deEsserInverter, deEsserParamMapper, deEsserFreqParamMapper};
}
