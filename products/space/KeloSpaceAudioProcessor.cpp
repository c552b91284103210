#include "KeloSpaceAudioProcessor.h"
#include "KeloSpaceAudioProcessorEditor.h"

#include "convolution/Convolution2.h"
#include "dsp/Gain.h"
#include "dsp/Graph.h"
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

juce::ParameterID pid (const char* id)
{
    return {id, 1};
}
} // namespace

KeloSpaceAudioProcessor::KeloSpaceAudioProcessor() = default;

KeloSpaceAudioProcessor::~KeloSpaceAudioProcessor() = default;

juce::AudioProcessorEditor* KeloSpaceAudioProcessor::createEditor()
{
    return new ResizableEditor<KeloSpaceAudioProcessorEditor> (*this);
}

//==============================================================================
juce::Array<ModeInfo> KeloSpaceAudioProcessor::getModeList()
{
    return {
        ModeInfo{"DARK HALL", "DarkHall", 0, 0},
        ModeInfo{"PLATE", "Plate", 1, 1},
        ModeInfo{"LARGE ROOM", "KeloPro_Space_LargeRoom", 11, -1},
        ModeInfo{"VIBRANT", "Vibrant", 9, 2},
        ModeInfo{"DIGITAL", "Digital", 2, 3},
        ModeInfo{"ROOM", "Room", 3, 4},
        ModeInfo{"CHAMBER", "Chamber", 6, 5},
        ModeInfo{"SHORT PLATE", "ShortPlate", 4, 6},
        ModeInfo{"CRYSTAL", "Crystal", 8, 7},
        ModeInfo{"BRIGHT HALL", "BrightHall", 7, 8},
        ModeInfo{"INFINIVERB", "Infiniverb", 5, 9},
        ModeInfo{"RETRO", "KeloPro_Space_Retro", 13, -1},
        ModeInfo{"AMBIANCE", "KeloPro_Space_Ambiance", 10, -1},
        ModeInfo{"MASSIVE", "KeloPro_Space_Massive", 12, -1},
    };
}

juce::String KeloSpaceAudioProcessor::dryGainToText (float gain, int)
{
    if (!(gain > 0.0f))
        return zufx::minusInfinityText();

    auto decibels = 20.0f * std::log10 (gain);
    if (decibels <= -99.9f)
        return zufx::minusInfinityText();
    if (std::abs (decibels * 10.0f) < 1.0f)
        decibels = 0.0f;

    const juce::String text ((double) decibels, 1);
    return decibels > 0.0f ? "+" + text : text;
}

void KeloSpaceAudioProcessor::addDelayRate (int denominator, int kind)
{
    zufx::DelayRates rate;
    rate.addDelayRate (denominator, kind);
    delayRateNames.addArray (rate.names);
    delayRateSixteenths.addArray (rate.lengths);
}

void KeloSpaceAudioProcessor::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    IndividualAudioProcessor::createParameters (layout);

    const auto percent = zufx::makeAttributes ("%", zufx::percentToIntegerText, zufx::percentFromText);
    const auto signedPercent = zufx::makeAttributes ("%", zufx::signedPercentToIntegerText, zufx::percentFromText);
    const juce::NormalisableRange<float> unit (0.0f, 1.0f);
    const juce::NormalisableRange<float> bipolar (-1.0f, 1.0f);

    addFloat (layout, reverbDecayTimeParameter, Ids::reverbDecayTime, "Reverb decay time", unit, 0.8f, percent);
    addFloat (layout, spaceToneParameter, Ids::spaceTone, "Space Tone", bipolar, 0.0f, signedPercent);
    addFloat (layout, reverbDuckParameter, Ids::reverbDuck, "Reverb Duck Amount", unit, 0.0f, percent);
    addFloat (layout, spaceReverbLevelParameter, Ids::spaceReverbLevel, "Space Reverb Level", unit, 0.0f, percent);

    delayRateNames.clear();
    delayRateSixteenths.clear();
    for (auto denominator : {16, 8, 4, 2})
        for (auto kind : {zufx::DelayRates::triplet, zufx::DelayRates::straight, zufx::DelayRates::dotted})
            addDelayRate (denominator, kind);
    addDelayRate (1, zufx::DelayRates::straight);
    addParameter (layout, delayRateParameter,
                  std::make_unique<juce::AudioParameterChoice> (pid (Ids::delayRate), "Delay Rate", delayRateNames,
                                                                juce::jmax (0, delayRateNames.indexOf ("1/8"))));

    addParameter (layout, delayModeParameter,
                  std::make_unique<juce::AudioParameterChoice> (pid (Ids::delayMode), "Delay Mode",
                                                                juce::StringArray{"Mono", "Ping-Pong"}, 1));
    addFloat (layout, delayDuckParameter, Ids::delayDuck, "Delay Duck Amount", unit, 0.0f, percent);
    addFloat (layout, spaceDelayLevelParameter, Ids::spaceDelayLevel, "Space Delay Level", unit, 0.0f, percent);
    addFloat (layout, dryLevelParameter, Ids::dryLevel, "Dry Level", unit, 1.0f, percent);
}

//==============================================================================
// out = outputGain · (dry · in + space(in, key)), in after inputGain; the key is
// taken before the meter.
void KeloSpaceAudioProcessor::buildGraph()
{
    const juce::ScopedLock sl (processingLock);
    const juce::MessageManagerLock messageManagerLock;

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
        zufx::connectChain (mainGraph, {mainGraph.getInputNodeId(), inputGain, inputMeter, space.spaceGraph, outputGain, outputMeter,
                                        mainGraph.getOutputNodeId()});
        mainGraph.connect (inputGain->getNodeId(), space.spaceGraph->getNodeId(), 0, 2); // the ducking key
    }

    dryGain = addNode<zufx::Gain> (mainGraph, "dryGain", dryGainMaximum);
    zufx::connectChain (mainGraph, {inputMeter, dryGain, outputGain});
    dryParamMapper = addNode<zufx::ParamMapper> (mainGraph, "dryParamMapper", dryLevelParameter,
                                                 std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                     {dryGain, dryGain->getGainParameter(), 0}},
                                                 0);

    // The editor shows every meter of the module.
    for (auto* meter : {space.reverbInMeter, space.reverbDuckMeter, space.reverbOutMeter, space.delayInMeter, space.delayDuckMeter, space.delayOutMeter})
        addViewedMeter (*space.spaceGraph, meter);

    finishBuild (SpaceModule::tag, {space.spaceGraph, dryGain, dryParamMapper}, onLoadPresetName);
}

//==============================================================================
void KeloSpaceAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    // On the message thread a mode change prepares the new response before
    // its preset chooses it, as the suite does.
    const auto modeChange = modeParameter != nullptr && parameterIndex == modeParameter->getParameterIndex() && space.convolutionReverb != nullptr && juce::MessageManager::existsAndIsCurrentThread();
    if (modeChange)
        space.beginModeChange();

    IndividualAudioProcessor::parameterValueChanged (parameterIndex, newValue);

    if (modeChange)
        space.endModeChange();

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

juce::AudioProcessor* createKeloSpaceProcessor()
{
    return KeloAudioProcessor::createStarted<KeloSpaceAudioProcessor>();
}
