#include "KeloToneAudioProcessor.h"
#include "KeloToneAudioProcessorEditor.h"

#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/Numeric.h"
#include "dsp/ParameterBuilders.h"
#include "dsp/ParameterWrites.h"
#include "dsp/VolumeMeter.h"
#include "products/modules/AddNode.h"
#include "products/modules/ParameterReads.h"
#include "ui/ResizableEditor.h"

#include <cmath>

namespace
{
const zufx::ParamMapper::MappedTarget* findCutoffTarget (const zufx::ParamMapper* mapper, const zufx::IIRFilter* filter)
{
    if (mapper == nullptr || filter == nullptr)
        return nullptr;
    for (const auto& target : mapper->getTargets())
        if (target.processor == filter && target.parameter == filter->getCutoffParameter())
            return &target;
    return nullptr;
}
} // namespace

KeloToneAudioProcessor::~KeloToneAudioProcessor() = default;

juce::AudioProcessorEditor* KeloToneAudioProcessor::createEditor()
{
    return new ResizableEditor<KeloToneAudioProcessorEditor> (*this);
}

juce::Array<ModeInfo> KeloToneAudioProcessor::getModeList()
{
    return ToneModule::modeList ("KeloTone");
}

void KeloToneAudioProcessor::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    IndividualAudioProcessor::createParameters (layout);

    addParameter (layout, toneLowParameter, ToneModule::lowParameter.make());
    addParameter (layout, toneMidParameter, ToneModule::midParameter.make());
    addParameter (layout, toneHighParameter, ToneModule::highParameter.make());
    addParameter (layout, toneLowFreqParameter, ToneModule::lowFrequencyParameter.make());
    addParameter (layout, toneMidFreqParameter, ToneModule::midFrequencyParameter.make());
    addParameter (layout, toneHighFreqParameter, ToneModule::highFrequencyParameter.make());
    addParameter (layout, toneLpfParameter, ToneModule::lpfParameter.make());
    addParameter (layout, toneHpfParameter, ToneModule::hpfParameter.make());
    addParameter (layout, toneExciterGainParameter, ToneModule::exciterGainParameter.make());
    addParameter (layout, airModeParameter, ToneModule::makeAirModeParameter());
}

// input, gain stage, the two head filters, the tone module, output stage.
void KeloToneAudioProcessor::buildGraph()
{
    const juce::ScopedLock sl (processingLock);
    const juce::MessageManagerLock messageManagerLock;

    IndividualAudioProcessor::buildGraph();

    auto addHeadFilter = [this] (const char* name, int type)
    {
        auto* filter = addNode<zufx::IIRFilter> (mainGraph, name, type, (int) zufx::IIRFilter::withDisplayParameter);
        filter->delayBypassFade = true;
        filter->addChangeListener (this);
        return filter;
    };
    tonePreHPF = addHeadFilter ("tonePreHPF", zufx::IIRFilter::highPassButterworth);
    tonePreLPF = addHeadFilter ("tonePreLPF", zufx::IIRFilter::lowPassButterworth);
    toneHPFParamMapper = addNode<zufx::ParamMapper> (mainGraph, "toneHPFParamMapper", toneHpfParameter,
                                                     std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                         {tonePreHPF, tonePreHPF->getCutoffParameter(), 0}},
                                                     0);
    toneLPFParamMapper = addNode<zufx::ParamMapper> (mainGraph, "toneLPFParamMapper", toneLpfParameter,
                                                     std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                         {tonePreLPF, tonePreLPF->getCutoffParameter(), 0}},
                                                     0);

    // Modes are the base's; the air mode is the module's own switch, over this product's presets.
    tone.build (mainGraph,
                {toneLowParameter, toneMidParameter, toneHighParameter, toneLowFreqParameter, toneMidFreqParameter,
                 toneHighFreqParameter, toneExciterGainParameter, nullptr},
                {}, ModePresets ({airModernPresetName, airVintagePresetName}, airModeParameter, airPresets), *this);

    {
        const juce::ScopedLock graphLock (mainGraph.getMutex());
        zufx::connectChain (mainGraph, {mainGraph.getInputNodeId(), inputGain, inputMeter, tonePreHPF, tonePreLPF, tone.toneGraph,
                                        outputGain, outputMeter, mainGraph.getOutputNodeId()});
    }

    lpfMapperTarget = findCutoffTarget (toneLPFParamMapper, tonePreLPF);
    hpfMapperTarget = findCutoffTarget (toneHPFParamMapper, tonePreHPF);
    preHPFBypass = tonePreHPF->findParameter (zufx::IIRFilter::bypassId);
    preHPFDisplay = tonePreHPF->findParameter (zufx::IIRFilter::displayId);
    preLPFBypass = tonePreLPF->findParameter (zufx::IIRFilter::bypassId);
    preLPFDisplay = tonePreLPF->findParameter (zufx::IIRFilter::displayId);

    finishBuild (ToneModule::tag, {tonePreHPF, tonePreLPF, toneHPFParamMapper, toneLPFParamMapper, tone.toneGraph}, onLoadPresetName);

    // The air presets resolve against the tagged tree; the pass above came too early for them.
    airPresets.resolve (mainGraph);
    updateAirMode();
}

//==============================================================================
void KeloToneAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    IndividualAudioProcessor::parameterValueChanged (parameterIndex, newValue);

    auto is = [parameterIndex] (const juce::AudioProcessorParameter* parameter)
    { return parameter != nullptr && parameter->getParameterIndex() == parameterIndex; };

    if (is (modeParameter))
    {
        sendEqChangeMessage();
        updateFilterBypass();
    }
    else if (is (toneLowParameter) || is (toneMidParameter) || is (toneHighParameter))
    {
        sendEqChangeMessage();
    }
    else if (is (toneHpfParameter) || is (toneLpfParameter))
    {
        updateToneFilters (parameterIndex);
        updateFilterBypass();
    }
    else if (is (airModeParameter))
    {
        updateAirMode();
    }
}

void KeloToneAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (dynamic_cast<zufx::IIRFilter*> (source) != nullptr)
        eqChangeBroadcaster.sendChangeMessage();
}

void KeloToneAudioProcessor::sendEqChangeMessage()
{
    // A change message posts; off the message thread it waits for the timer.
    if (juce::MessageManager::existsAndIsCurrentThread())
        eqChangeBroadcaster.sendChangeMessage();
    else
        messageThreadWork.raise (sendEqChange);
}

void KeloToneAudioProcessor::updateToneFilters (int changedParameterIndex)
{
    if (toneLpfParameter == nullptr || toneHpfParameter == nullptr || toneLPFParamMapper == nullptr || toneHPFParamMapper == nullptr)
        return;

    const auto hpfMoved = changedParameterIndex == toneHpfParameter->getParameterIndex();
    const auto lpfMoved = changedParameterIndex == toneLpfParameter->getParameterIndex();
    if (!hpfMoved && !lpfMoved)
        return;

    // Both cut-offs share one range: the low-pass filter's converts both.
    const auto* cutoff = tonePreLPF->getCutoffParameter();
    auto hz = [cutoff] (const zufx::ParamMapper& mapper, const zufx::ParamMapper::MappedTarget* target, float control)
    { return cutoff->convertFrom0to1 (target != nullptr ? mapper.mapValue (control, *target) : 0.0f); };

    const auto lpfHz = hz (*toneLPFParamMapper, lpfMapperTarget, toneLpfParameter->get());
    const auto hpfHz = hz (*toneHPFParamMapper, hpfMapperTarget, toneHpfParameter->get());

    const auto distance = std::log2 (lpfHz) - std::log2 (hpfHz);
    if (!(distance < minimumFilterSeparationOctaves))
        return;

    if (hpfMoved)
    {
        const auto wanted = std::exp2 (std::log2 (hpfHz) + pushedFilterSeparationOctaves);
        const auto control = lpfMapperTarget != nullptr ? toneLPFParamMapper->controlValueForTarget (*lpfMapperTarget, wanted) : 0.0f;
        pushCutoffKnob (*toneLpfParameter, *toneLPFParamMapper, control);
    }
    else
    {
        const auto wanted = std::exp2 (std::log2 (lpfHz) - pushedFilterSeparationOctaves);
        const auto control = hpfMapperTarget != nullptr ? toneHPFParamMapper->controlValueForTarget (*hpfMapperTarget, wanted) : 0.0f;
        pushCutoffKnob (*toneHpfParameter, *toneHPFParamMapper, control);
    }
}

void KeloToneAudioProcessor::pushCutoffKnob (juce::AudioParameterFloat& knob, zufx::ParamMapper& mapper, float controlValue)
{
    const auto& range = knob.getNormalisableRange();
    const auto normalised = knob.convertTo0to1 (juce::jlimit (range.start, range.end, controlValue));
    auto& parameter = static_cast<juce::AudioProcessorParameter&> (knob);
    if (zufx::approximatelyEqual (normalised, parameter.getValue()))
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Re-enters parameterValueChanged for the knob, which finds the filters apart.
        zufx::setAndNotify (parameter, normalised);
        return;
    }

    // Notifying here would nest one knob's listener lock inside the other's:
    // the value and its filter now, the host's display from the message thread.
    parameter.setValue (normalised);
    mapper.mapControlValue (knob.get());
    messageThreadWork.raise (&knob == toneLpfParameter ? notifyLpf : notifyHpf);
}

void KeloToneAudioProcessor::updateFilterBypass()
{
    if (toneHpfParameter == nullptr || toneLpfParameter == nullptr)
        return;

    const auto hpf = toneHpfParameter->get();
    const auto lpf = toneLpfParameter->get();
    zufx::switchIfDiffers (preHPFBypass, hpf < autoBypassThreshold);
    zufx::switchIfDiffers (preHPFDisplay, !(hpf < autoBypassThreshold));
    zufx::switchIfDiffers (preLPFBypass, lpf > lowPassOpenThreshold);
    zufx::switchIfDiffers (preLPFDisplay, !(lpf > lowPassOpenThreshold));
}

void KeloToneAudioProcessor::updateAirMode()
{
    tone.updateAirMode();
}

void KeloToneAudioProcessor::runMessageThreadWork (std::uint32_t work)
{
    for (auto [flag, knob] : {std::pair{notifyLpf, toneLpfParameter}, std::pair{notifyHpf, toneHpfParameter}})
        if ((work & flag) != 0 && knob != nullptr)
            knob->sendValueChangedMessageToListeners (static_cast<juce::AudioProcessorParameter*> (knob)->getValue());

    if ((work & sendEqChange) != 0)
        eqChangeBroadcaster.sendChangeMessage();
}

juce::AudioProcessor* createKeloToneProcessor()
{
    return KeloAudioProcessor::createStarted<KeloToneAudioProcessor>();
}
