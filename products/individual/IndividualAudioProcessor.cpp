/*
 * Gives single-module products their common base: host gains, a mode choice, level meters and the
 * build steps around the product's own module. createParameters has to run before buildGraph and
 * finishBuild, which work from what it made. A product's buildGraph calls this one, builds and
 * connects its module, and ends with finishBuild. From then on parameterValueChanged carries host
 * gains into their nodes and turns a mode change into a background preset. With Stages::none the
 * gains, meters and modes are left out, and later code tests their pointers for null.
 */
#include "IndividualAudioProcessor.h"

#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/Numeric.h"
#include "dsp/ParameterBuilders.h"
#include "dsp/ParameterWrites.h"
#include "dsp/VolumeMeter.h"
#include "products/modules/AddNode.h"
#include "products/modules/GainParameters.h"
#include "products/modules/ParameterSpec.h"

IndividualAudioProcessor::IndividualAudioProcessor (Stages baseStages)
    : stages (baseStages)
{
    // Hosts are told 0 samples whatever the graph delays (a compressor's
    // look-ahead is computed, not reported).
    reportLatency = false;
    updateLatency();
}

IndividualAudioProcessor::~IndividualAudioProcessor() = default;

void IndividualAudioProcessor::addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                         juce::AudioParameterFloat*& member, const char* id, const char* name,
                                         juce::NormalisableRange<float> range, float defaultValue,
                                         const juce::AudioParameterFloatAttributes& attributes, zufx::HostScale hostScale)
{
    // The 1 is JUCE's version hint for the parameter ID; the unique_ptr hands ownership on, so
    // member is only a way to reach the parameter.
    addParameter<juce::AudioParameterFloat> (layout, member,
                                             std::make_unique<zufx::FloatParameter> (juce::ParameterID{id, 1}, name, range, defaultValue, attributes, hostScale));
}

void IndividualAudioProcessor::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    if (!hasGainsMetersAndModes())
        return;

    addParameter (layout, inputGainParameter, GainParameters::makeInputGain());
    addParameter (layout, outputGainParameter, GainParameters::makeOutputGain());

    modeList = getModeList();
    jassert (!modeList.isEmpty());

    juce::StringArray choices;
    // modeSlots runs parallel to modeList, one entry per mode, with -1 for a mode without a
    // preset. The slots are only reserved by name here; finishBuild resolves them once the graph
    // has its nodes.
    modeSlots.clear();
    for (const auto& mode : modeList)
    {
        choices.add (mode.displayName);
        modeSlots.push_back (mode.presetName.isEmpty() ? -1 : resolvedModePresets.slotOf (mode.presetName));
    }
    // A choice parameter needs at least one choice; a product without modes still gets a valid one.
    if (choices.isEmpty())
        choices.add ({});

    addParameter<juce::AudioParameterChoice> (layout, modeParameter, std::make_unique<zufx::ChoiceParameter> (juce::ParameterID{Ids::mode, 1}, "Mode", choices, 0));
}

void IndividualAudioProcessor::buildGraph()
{
    // A product's buildGraph may already hold both locks, as Kelo DS's does; the same thread can
    // take each again. Keep this order the same in both places.
    const juce::ScopedLock sl (processingLock);
    const juce::MessageManagerLock messageManagerLock;

    mainGraph.setName (NodeNames::root);
    if (!hasGainsMetersAndModes())
        return;

    inputGain = addNode<zufx::Gain> (mainGraph, NodeNames::inputGain, zufx::plus24DecibelGain);
    inputMeter = addNode<zufx::VolumeMeter> (mainGraph, NodeNames::inputMeter, zufx::VolumeMeter::levelMeter, zufx::VolumeMeter::ScaleTable{});
    outputGain = addNode<zufx::Gain> (mainGraph, NodeNames::outputGain, zufx::plus24DecibelGain);
    outputMeter = addNode<zufx::VolumeMeter> (mainGraph, NodeNames::outputMeter, zufx::VolumeMeter::levelMeter, zufx::VolumeMeter::ScaleTable{});
    // The list holds plain pointers, so a second build must not keep entries for earlier meters.
    viewedMeters.clear();
    addViewedMeter (mainGraph, inputMeter);
    addViewedMeter (mainGraph, outputMeter);
}

// The meter must already be a node of this graph, or the bypass lookup finds nothing and skips it.
// Added while nobody is viewing, it starts out bypassed.
void IndividualAudioProcessor::addViewedMeter (zufx::Graph& graph, zufx::VolumeMeter* meter)
{
    if (meter == nullptr)
        return;
    viewedMeters.emplace_back (&graph, meter);
    bypassUnviewedMeters();
}

void IndividualAudioProcessor::setMetersViewed (bool viewed)
{
    // Counts viewers instead of keeping a flag: with two open, closing one leaves 1 and the meters
    // keep running. A surplus "false" stays at 0.
    meterViewers = std::max (0, meterViewers + (viewed ? 1 : -1));
    bypassUnviewedMeters();
}

void IndividualAudioProcessor::bypassUnviewedMeters()
{
    // The node's own bypass: an atomic the audio thread reads per block.
    for (const auto& [graph, meter] : viewedMeters)
        if (auto* node = graph->getInnerGraph().getNodeForId (juce::AudioProcessorGraph::NodeID (meter->getNodeId())))
            node->setBypassed (meterViewers == 0);
}

void IndividualAudioProcessor::parameterValueChanged (int parameterIndex, float)
{
    // Reads the gain from the host parameter, not from the value passed in, which lets finishBuild
    // call this with a dummy value. The null checks cover products without gain stages.
    auto forward = [parameterIndex] (juce::AudioParameterFloat* hostGain, zufx::Gain* node)
    {
        if (hostGain != nullptr && node != nullptr && parameterIndex == hostGain->getParameterIndex())
            zufx::setIfDiffers (node->getGainParameter(), hostGain->get());
    };
    forward (inputGainParameter, inputGain);
    forward (outputGainParameter, outputGain);

    if (modeParameter != nullptr && parameterIndex == modeParameter->getParameterIndex())
        loadBackgroundPresetForMode (juce::roundToInt (modeParameter->getIndex()));
}

void IndividualAudioProcessor::loadBackgroundPresetForMode (int modeIndex)
{
    if (!juce::isPositiveAndBelow (modeIndex, modeList.size()))
        return;

    const auto& presetName = modeList.getReference (modeIndex).presetName;
    if (presetName.isEmpty())
        return;

    // The resolved slots take no filter, so a load limited by parameterFilter goes by name, as
    // does one before finishBuild has resolved them. A slot of -1 cannot get here, because an
    // empty preset name has already returned.
    if (modePresetsResolved && parameterFilter == nullptr)
        resolvedModePresets.apply (modeSlots[(size_t) modeIndex]);
    else
        loadBackgroundPreset (presetName, parameterFilter);
}

juce::String IndividualAudioProcessor::translatePresetValue (juce::AudioProcessorParameterWithID* parameter,
                                                             const juce::String& storedValue,
                                                             bool fromPreset,
                                                             int pluginVersion)
{
    // The null check matters for products without modes: there a null parameter would otherwise
    // equal a null modeParameter.
    if (pluginVersion < 1 && parameter != nullptr && parameter == modeParameter)
        return translateLegacyMode (modeList, storedValue);
    return KeloAudioProcessor::translatePresetValue (parameter, storedValue, fromPreset, pluginVersion);
}

void IndividualAudioProcessor::finishBuild (const juce::String& moduleTag,
                                            const juce::Array<zufx::Processor*>& moduleRoots,
                                            const juce::String& onLoadPresetName)
{
    // Tags pass down to children: the tree's first, then the module's over it.
    mainGraph.setTag (globalTag);
    for (auto* node : moduleRoots)
        if (node != nullptr)
            node->setTag (moduleTag);

    // Global values go first, so the product's on-load preset wins where both set the same
    // parameter.
    loadBackgroundPreset (globalPresetName);
    if (onLoadPresetName.isNotEmpty())
        loadBackgroundPreset (onLoadPresetName);

    if (hasGainsMetersAndModes())
    {
        // Has to come before the loop below, whose mode change can then use the resolved slots.
        resolvedModePresets.resolve (mainGraph);
        modePresetsResolved = true;
    }

    // Replays the host parameters over the presets just loaded, through the virtual call, so a
    // product's override runs too. The bypass parameter is left out.
    const auto& parameters = getParameters();
    for (int index = 0; index < parameters.size(); ++index)
        if (parameters.getUnchecked (index) != getBypassParameter())
            parameterValueChanged (index, -1.0f);
}
