/*
 * Puts two head filters and a tone module with three bands and an exciter between the base's gain
 * stages, and keeps the routing, the air mode and the editor's EQ curve in step with the
 * parameters. createParameters must run before buildGraph, which hands the parameters to the
 * filters and the module. Later changes enter through parameterValueChanged, which lets the base
 * act first and then updates only what the parameter affects. News for the curve goes out through
 * eqChangeBroadcaster, whether it starts from a knob, a mode or a filter. Restoring a state
 * brackets the base's work so that the filters can follow it.
 */
#include "KeloToneAudioProcessor.h"
#include "KeloToneAudioProcessorEditor.h"

#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/Numeric.h"
#include "dsp/ParameterBuilders.h"
#include "dsp/ParameterWrites.h"
#include "dsp/VolumeMeter.h"
#include "fft/FFTEngine_pffft_Setups.h"
#include "products/modules/AddNode.h"
#include "products/modules/ParameterReads.h"
#include "ui/ResizableEditor.h"

#include <cmath>

KeloToneAudioProcessor::KeloToneAudioProcessor()
{
    // The first instance of a process plans the analyser's transforms meanwhile,
    // rather than in its build: they only show on the editor, never in the sound.
    zuconv::FFTEngine_pffft_Setups::createInBackground();
}

KeloToneAudioProcessor::~KeloToneAudioProcessor()
{
    // Waits for the planning the constructor may have started, so that it is not still running
    // when the last instance goes and the plug-in's code can be unloaded.
    zuconv::FFTEngine_pffft_Setups::waitForBackgroundCreation();
}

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
    // Both locks are held to the end, so the base build, the wiring and the first air mode update
    // all happen under them.
    const juce::ScopedLock sl (processingLock);
    const juce::MessageManagerLock messageManagerLock;

    IndividualAudioProcessor::buildGraph();

    // Both filter parameters are dereferenced here, so they must already exist. Passing this
    // object lets it hear of filter changes in changeListenerCallback.
    toneFilters.build (mainGraph, *toneHpfParameter, *toneLpfParameter, false, *this);

    // Modes are the base's; the air mode is the module's own switch, over this product's presets.
    tone.build (mainGraph,
                {toneLowParameter, toneMidParameter, toneHighParameter, toneLowFreqParameter, toneMidFreqParameter,
                 toneHighFreqParameter, toneExciterGainParameter, nullptr},
                {}, ModePresets ({airModernPresetName, airVintagePresetName}, airModeParameter, airPresets), *this);

    {
        const juce::ScopedLock graphLock (mainGraph.getMutex());
        // The filters sit ahead of the tone module, in the beforeModules position; each
        // updateRouting call in this class names the same position and has to agree with this
        // chain.
        zufx::connectChain (mainGraph, {mainGraph.getInputNodeId(), inputGain, inputMeter, toneFilters.highPass (ToneHeadFilters::beforeModules),
                                        toneFilters.lowPass (ToneHeadFilters::beforeModules), tone.getGraph(),
                                        outputGain, outputMeter, mainGraph.getOutputNodeId()});
    }

    // The head filters count as part of the module, so their nodes are handed to finishBuild
    // together with the tone graph.
    auto moduleNodes = toneFilters.moduleNodes();
    moduleNodes.add (tone.getGraph());
    finishBuild (ToneModule::tag, moduleNodes, onLoadPresetName);

    // The air presets resolve against the tagged tree; the pass above came too early for them.
    airPresets.resolve (mainGraph);
    // Applies the current air mode at once; otherwise the presets just resolved would wait until
    // the switch next moves.
    updateAirMode();
}

//==============================================================================
void KeloToneAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    // The base goes first because it applies a mode's preset, so the curve message and the routing
    // below work from the new values.
    IndividualAudioProcessor::parameterValueChanged (parameterIndex, newValue);

    // The null test covers calls that arrive before the parameters are created.
    auto is = [parameterIndex] (const juce::AudioProcessorParameter* parameter)
    { return parameter != nullptr && parameter->getParameterIndex() == parameterIndex; };

    if (is (modeParameter))
    {
        // A mode's preset can alter the bands and the filters alike, so the curve and the routing
        // are both brought up to date.
        sendEqChangeMessage();
        toneFilters.updateRouting (true, ToneHeadFilters::beforeModules);
    }
    else if (is (toneLowParameter) || is (toneMidParameter) || is (toneHighParameter))
    {
        // The band gains change the shape of the curve but not the way the head filters are
        // routed.
        sendEqChangeMessage();
    }
    else if (toneFilters.knobMoved (parameterIndex))
    {
        toneFilters.updateRouting (true, ToneHeadFilters::beforeModules);
    }
    else if (is (airModeParameter))
    {
        updateAirMode();
    }
}

ToneEQCurveSource::Parts KeloToneAudioProcessor::eqCurveParts()
{
    // Frequencies come first, then gains, each in the order low, mid, high. The rest are pointers
    // to members of this processor, so whatever holds these parts must not outlive it.
    return {{toneLowFreqParameter, toneMidFreqParameter, toneHighFreqParameter}, {toneLowParameter, toneMidParameter, toneHighParameter}, &eqChangeBroadcaster, &tone, &toneFilters, false};
}

void KeloToneAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Messages from other kinds of source are dropped, and a null source fails the cast too. JUCE
    // delivers this callback on the message thread, so the broadcaster can be used directly.
    if (dynamic_cast<zufx::IIRFilter*> (source) != nullptr)
        eqChangeBroadcaster.sendChangeMessage();
}

// Hosts may change parameters from the audio thread, where posting a message could block or
// allocate; there the change is only flagged.
void KeloToneAudioProcessor::sendEqChangeMessage()
{
    // A change message posts; off the message thread it waits for the timer.
    if (juce::MessageManager::existsAndIsCurrentThread())
        eqChangeBroadcaster.sendChangeMessage();
    else
        eqChangeMessages.raise (1);
}

bool KeloToneAudioProcessor::setStateFromXml (const juce::XmlElement& xml, bool fromPreset)
{
    // Refused before the filters' restore, which maps both knobs again: a state that is
    // not taken leaves the sound as it plays.
    if (checkState (xml, fromPreset).failed())
        return false;

    // Begin and end stay paired even if the base turns the state down, because its result is kept
    // in a variable and the early return lies before this point.
    toneFilters.beginRestore();
    const auto taken = IndividualAudioProcessor::setStateFromXml (xml, fromPreset);
    toneFilters.endRestore();
    // Routing is updated after endRestore so that it follows the restored knobs, and it is left
    // alone if the state was not taken.
    if (taken)
        toneFilters.updateRouting (true, ToneHeadFilters::beforeModules);
    return taken;
}

// Called at the end of the build and whenever the air switch changes, so both take the same path
// into the module.
void KeloToneAudioProcessor::updateAirMode()
{
    tone.updateAirMode();
}

juce::AudioProcessor* createKeloToneProcessor()
{
    // The processor comes back already started, and the caller takes ownership of it.
    return KeloAudioProcessor::createStarted<KeloToneAudioProcessor>();
}
