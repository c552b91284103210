/*
 * Runs a convolution reverb and a tempo delay beside a separate dry path in the base's processing
 * graph, and keeps them in step with the host parameters. createParameters must come first,
 * because buildGraph hands the module the parameter pointers and the delay lengths filled there.
 * After the build, parameterValueChanged passes changes on to the module and brackets a mode
 * change around the base's own handling of it. The dry gain is mapped straight from its parameter,
 * and dryGainShown lends that gain and its mapper to the editor.
 */
#include "KeloSpaceAudioProcessor.h"
#include "KeloSpaceAudioProcessorEditor.h"

#include "convolution/Convolution2.h"
#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/Numeric.h"
#include "dsp/ParamMapper.h"
#include "dsp/ParameterBuilders.h"
#include "dsp/VolumeMeter.h"
#include "plugin/ResourceTable.h"
#include "products/modules/AddNode.h"
#include "ui/ResizableEditor.h"

#include <cmath>

namespace
{
// The dry path never boosts.
constexpr float dryGainMaximum = 1.0f;

} // namespace

KeloSpaceAudioProcessor::KeloSpaceAudioProcessor() = default;

KeloSpaceAudioProcessor::~KeloSpaceAudioProcessor() = default;

juce::AudioProcessorEditor* KeloSpaceAudioProcessor::createEditor()
{
    // JUCE takes ownership of the returned editor, so nothing here keeps or deletes it.
    return new ResizableEditor<KeloSpaceAudioProcessorEditor> (*this);
}

//==============================================================================
juce::Array<ModeInfo> KeloSpaceAudioProcessor::getModeList()
{
    return SpaceModule::modeList();
}

juce::String KeloSpaceAudioProcessor::dryGainToText (float gain, int)
{
    // gainToDecibels floors silence at -100 dB.
    auto decibels = zufx::gainToDecibels (gain);
    // The 0.1 dB margin catches the floor despite rounding: a gain of 0 gives -100 and reads as
    // minus infinity, while 0.0001 gives -80 and goes on to the number below.
    if (decibels <= -99.9f)
        return zufx::minusInfinityText();
    // Snapping to zero keeps "-0.0" off the display: a gain of 0.995 is about -0.04 dB, ten times
    // that is below 1 in size, so the text is "0.0" without a sign.
    if (std::abs (decibels * 10.0f) < 1.0f)
        decibels = 0.0f;

    const juce::String text ((double) decibels, 1);
    return decibels > 0.0f ? "+" + text : text;
}

void KeloSpaceAudioProcessor::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    IndividualAudioProcessor::createParameters (layout);

    addParameter (layout, reverbDecayTimeParameter, SpaceModule::reverbDecayTimeParameter.make());
    addParameter (layout, spaceToneParameter, SpaceModule::toneParameter.make());
    addParameter (layout, reverbDuckParameter, SpaceModule::reverbDuckParameter.make());
    addParameter (layout, spaceReverbLevelParameter, SpaceModule::reverbLevelParameter.make());

    // Names and lengths come from one table, so a choice index picks the same rate in both. The
    // names must be stored before the rate parameter is made from them.
    const auto rates = zufx::DelayRates::createStandard();
    delayRateNames = rates.names;
    delayRateSixteenths = rates.lengths;
    addParameter (layout, delayRateParameter, SpaceModule::makeDelayRateParameter (delayRateNames));
    addParameter (layout, delayModeParameter, SpaceModule::makeDelayModeParameter());
    addParameter (layout, delayDuckParameter, SpaceModule::delayDuckParameter.make());
    addParameter (layout, spaceDelayLevelParameter, SpaceModule::delayLevelParameter.make());
    addFloat (layout, dryLevelParameter, Ids::dryLevel, "Dry Level", {0.0f, 1.0f}, 1.0f,
              zufx::makeAttributes ("%", zufx::percentToIntegerText, zufx::percentFromText), zufx::HostScale::percent);
}

//==============================================================================
// out = outputGain · (dry · in + space(in, key)), in after inputGain; the key is
// taken before the meter.
void KeloSpaceAudioProcessor::buildGraph()
{
    // Both locks last until the function returns, so the base build, the module, the wiring and
    // the dry path are all made under them.
    const juce::ScopedLock sl (processingLock);
    const juce::MessageManagerLock messageManagerLock;

    // Creates the gain stages and meters that the chains below connect, so it has to run before
    // any wiring.
    IndividualAudioProcessor::buildGraph();

    SpaceModule::Layout layout;
    layout.withTrim = false;
    layout.duckAttackBeforePeakRelease = false;
    space.build (mainGraph,
                 {reverbDecayTimeParameter, spaceToneParameter, reverbDuckParameter, spaceReverbLevelParameter, delayRateParameter,
                  delayModeParameter, delayDuckParameter, spaceDelayLevelParameter, nullptr, delayRateSixteenths},
                 ModePresets (ModePresets::presetNamesOf (modeList), modeParameter, presetNamesOnly),
                 SpaceModule::makeImpulseResponseList (BinaryData::namedResourceList, BinaryData::namedResourceListSize),
                 getBackgroundPresets(), layout);

    {
        const juce::ScopedLock graphLock (mainGraph.getMutex());
        zufx::connectChain (mainGraph, {mainGraph.getInputNodeId(), inputGain, inputMeter, space.getGraph(), outputGain, outputMeter,
                                        mainGraph.getOutputNodeId()});
        // One channel goes to the module's input 2, apart from the inputs the chain feeds, so
        // ducking follows the level after the input gain without being part of the sound.
        mainGraph.connect (inputGain->getNodeId(), space.getGraph()->getNodeId(), 0, 2); // the ducking key
    }

    dryGain = addNode<zufx::Gain> (mainGraph, "dryGain", dryGainMaximum);
    // Branches off after the input meter and joins the module's output again at outputGain, which
    // makes the sum in the formula above.
    zufx::connectChain (mainGraph, {inputMeter, dryGain, outputGain});
    // The mapper carries the dry level to the gain node by itself, which is why
    // parameterValueChanged has no case for it.
    dryParamMapper = addNode<zufx::ParamMapper> (mainGraph, "dryParamMapper", dryLevelParameter,
                                                 std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                     {dryGain, dryGain->getGainParameter(), 0}},
                                                 0);

    // The editor shows every meter of the module.
    space.forEachMeter ([this] (zufx::Graph& graph, zufx::VolumeMeter& meter)
                        { addViewedMeter (graph, &meter); });

    // Comes last because it is handed the finished nodes that belong to the module, together with
    // the name of the background preset to apply.
    finishBuild (SpaceModule::tag, {space.getGraph(), dryGain, dryParamMapper}, onLoadPresetName);
}

//==============================================================================
void KeloSpaceAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    // On the message thread a mode change prepares the new response before
    // its preset chooses it, as the suite does.
    const auto modeChange = modeParameter != nullptr && parameterIndex == modeParameter->getParameterIndex() && space.getGraph() != nullptr && juce::MessageManager::existsAndIsCurrentThread();
    // The bracket has to enclose the base call, since the base applies the mode's preset. The
    // condition is worked out once, so a begin is matched by an end; before the build, or on
    // another thread, the base handles the mode alone.
    if (modeChange)
        space.beginModeChange();

    IndividualAudioProcessor::parameterValueChanged (parameterIndex, newValue);

    if (modeChange)
        space.endModeChange();

    // Parameters are null until they are created, hence the test before the index is compared. A
    // match refreshes all the module's settings in one call, so the search can stop there.
    for (auto* parameter : std::initializer_list<const juce::AudioProcessorParameter*>{
             reverbDecayTimeParameter, spaceReverbLevelParameter, reverbDuckParameter, spaceDelayLevelParameter,
             delayRateParameter, delayModeParameter, delayDuckParameter})
        if (parameter != nullptr && parameter->getParameterIndex() == parameterIndex)
        {
            updateSpaceParameters();
            return;
        }
}

void KeloSpaceAudioProcessor::updateSpaceParameters()
{
    space.updateParameters();
}

MappedValue KeloSpaceAudioProcessor::dryGainShown() const
{
    // An empty result tells the editor that there is no gain to show yet; it tests the parameter
    // for null before using it.
    if (dryGain == nullptr)
        return {};
    return {dryParamMapper, dryGain->findParameter ("gain")};
}

juce::AudioProcessor* createKeloSpaceProcessor()
{
    return KeloAudioProcessor::createStarted<KeloSpaceAudioProcessor>();
}
