/*
 * Implements a small product that exercises the plug-in base: it declares four host parameters,
 * wires a chain of gain stages and answers parameter changes by writing to the graph or loading a
 * preset. createParameters stores the raw pointers that parameterValueChanged and
 * isParameterSavedInPreset compare against. buildGraph creates the node that a gain change writes
 * to, so both have to run before such a change is handled.
 */
#include "TestProductProcessor.h"

#include "dsp/Graph.h"
#include "dsp/Numeric.h"
#include "dsp/ParameterBuilders.h"

namespace kelotest
{
TestGainProcessor::TestGainProcessor()
    : zufx::Processor (1, 1)
{
    gain = new juce::AudioParameterFloat (juce::ParameterID ("gain", 1), "Gain", juce::NormalisableRange<float> (-60.0f, 24.0f), 0.0f);
    flag = new juce::AudioParameterBool (juce::ParameterID ("flag", 1), "Flag", false);
    addParameter (gain);
    addParameter (flag);
}

void TestGainProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The lock stays held while duringBlock runs, so a hook must not wait for a thread that needs
    // the same mutex.
    const juce::ScopedLock sl (mutex);
    ++blocks;
    if (duringBlock != nullptr)
        duringBlock();
    const auto g = zufx::decibelsToGain (gain->get());
    // A mono buffer is handled as it is; channels beyond the second keep their content.
    for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
        zufx::applyGain (buffer, ch, 0, buffer.getNumSamples(), g);
}

//==============================================================================
TestProductProcessor::TestProductProcessor() = default;

void TestProductProcessor::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    // Of the kinds every product's host parameters are.
    auto gain = std::make_unique<zufx::FloatParameter> (juce::ParameterID (gainId, 1), "Test Gain",
                                                        juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f);
    auto mode = std::make_unique<zufx::ChoiceParameter> (juce::ParameterID (modeId, 1), "Mode", modeNames(), 0);
    auto toggle = std::make_unique<zufx::ToggleParameter> (juce::ParameterID (switchId, 1), "Test Switch", false);
    auto unsaved = std::make_unique<zufx::FloatParameter> (juce::ParameterID (unsavedId, 1), "Test Unsaved",
                                                           juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f);
    // Taken before the moves below, which leave the unique_ptrs empty once the layout owns the
    // parameters.
    gainParameter = gain.get();
    modeParameter = mode.get();
    switchParameter = toggle.get();
    unsavedParameter = unsaved.get();
    layout.add (std::move (gain), std::move (mode), std::move (toggle), std::move (unsaved));
}

void TestProductProcessor::buildGraph()
{
    dynamicsGraph = new zufx::Graph (1);
    drive = new TestGainProcessor();
    dynamicsGraph->addProcessor (drive);
    drive->setName ("drive");
    zufx::connectChain (*dynamicsGraph, {dynamicsGraph->getInputNodeId(), drive, dynamicsGraph->getOutputNodeId()});

    untaggedGain = new TestGainProcessor();
    outputTrim = new TestGainProcessor();
    mainGraph.addProcessor (dynamicsGraph);
    mainGraph.addProcessor (untaggedGain);
    mainGraph.addProcessor (outputTrim);
    dynamicsGraph->setName ("dynamicsGraph");
    dynamicsGraph->setTag ("Dyn");
    untaggedGain->setName ("untaggedGain");
    outputTrim->setName ("outputTrim");
    outputTrim->setTag ("Global");

    // Both calls name untaggedGain, which joins the two halves into one path from input to output.
    zufx::connectChain (mainGraph, {mainGraph.getInputNodeId(), dynamicsGraph, untaggedGain});
    zufx::connectChain (mainGraph, {untaggedGain, outputTrim, mainGraph.getOutputNodeId()});

    // Comes last, when the nodes have their names, tags and connections.
    loadBackgroundPreset ("global");
}

void TestProductProcessor::parameterValueChanged (int parameterIndex, float)
{
    ++parameterChanges;
    auto* parameter = getParameters()[parameterIndex];

    if (parameter == gainParameter)
    {
        // The two gains have different ranges, so the value goes through dB: 0 dB is 0.5 in -24 to
        // 24 but 60/84, about 0.714, in -60 to 24. The cast is needed because AudioParameterFloat
        // keeps setValue private.
        auto& target = static_cast<juce::RangedAudioParameter&> (*untaggedGain->gain);
        const auto value = target.convertTo0to1 (gainParameter->get());
        target.setValue (value);
        target.sendValueChangedMessageToListeners (value);
    }
    else if (parameter == modeParameter)
    {
        // The index into modeNames also picks from modePresets, so both lists must keep the same
        // order and length: index 1, WARM, loads Dyn_Warm.
        loadBackgroundPreset (modePresets()[modeParameter->getIndex()]);
    }
}

bool TestProductProcessor::isParameterSavedInPreset (int parameterIndex)
{
    if (getParameters()[parameterIndex] == unsavedParameter)
        return false;
    return KeloAudioProcessor::isParameterSavedInPreset (parameterIndex);
}

bool TestProductProcessor::setStateFromXml (const juce::XmlElement& xml, bool fromPreset)
{
    // With the flag set, the && stops before the base is called, so nothing of the state is
    // applied.
    return !refuseCheckedStates && KeloAudioProcessor::setStateFromXml (xml, fromPreset);
}

juce::AudioProcessorEditor* TestProductProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
} // namespace kelotest
