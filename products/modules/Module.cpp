/*
 * Holds what a module's build hands over and lets the product drive it through the updaters. These
 * read host parameters through plainValue or the mode presets and write node parameters only when
 * the value differs. Nodes are kept as plain pointers, so they must outlive their use here.
 */
#include "Module.h"

#include "ParameterReads.h"

#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/Numeric.h"
#include "dsp/ParameterWrites.h"

void Module::setRoot (zufx::Graph& graph, juce::AudioProcessorParameter* outOfSignalSwitch,
                      const juce::RangedAudioParameter* knobThatIdles) noexcept
{
    root = &graph;
    outOfSignal = outOfSignalSwitch;
    idleKnob = knobThatIdles;
}

void Module::setModePresets (ModePresets presets)
{
    modePresets = std::move (presets);
}

void Module::setTrim (zufx::Gain& node, const juce::RangedAudioParameter* knob)
{
    // Looked up once here, so updateTrim needs no search by id.
    trimGain = node.findParameter (zufx::Gain::gainId);
    trimKnob = knob;
}

void Module::addMeter (zufx::Graph& graph, zufx::VolumeMeter& meter)
{
    meters.emplace_back (&graph, &meter);
}

zufx::VolumeMeter* Module::meterAt (size_t index) const noexcept
{
    return index < meters.size() ? meters[index].second : nullptr;
}

void Module::forEachMeter (const std::function<void (zufx::Graph&, zufx::VolumeMeter&)>& visit)
{
    for (const auto& [graph, meter] : meters)
        visit (*graph, *meter);
}

void Module::applyTag()
{
    if (root != nullptr)
        root->setTag (moduleTag);
}

//==============================================================================
void Module::updateBypass (bool running)
{
    // Without an idle knob only running decides. On a knob ranging from 0 to 1, 0.005 counts as
    // idle and 0.01 does not.
    const auto idle = idleKnob != nullptr && plainValue (idleKnob) < autoBypassThreshold;
    zufx::switchIfDiffers (outOfSignal, !running || idle);
}

void Module::updateMode()
{
    // The preset has to come first: it may overwrite what afterModePreset then restores.
    modePresets.loadCurrent();
    afterModePreset();
}

void Module::updateTrim()
{
    // The knob holds decibels and the node takes a linear factor, so 0 dB becomes 1.
    zufx::setIfDiffers (trimGain, zufx::decibelsToGain (plainValue (trimKnob)));
}
