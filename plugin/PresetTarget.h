#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** What a PresetManager needs of the processor whose presets it keeps: its
    parameters, its state as XML and the faded state change. The processor base
    owns the manager and implements this; the manager sees only this, so the two
    do not depend on each other. */
class PresetTarget
{
public:
    virtual ~PresetTarget() = default;

    /** The processor whose parameters the presets hold; the manager listens to it. */
    virtual juce::AudioProcessor& getPresetProcessor() noexcept = 0;

    virtual std::unique_ptr<juce::XmlElement> getStateAsXml (bool forPreset) = 0;
    /** Applies a state, or changes nothing and returns false when it is refused. */
    virtual bool setStateFromXml (const juce::XmlElement& xml, bool fromPreset) = 0;
    /** Whether setStateFromXml would take the state, or why not; changes nothing. */
    virtual juce::Result checkState (const juce::XmlElement& xml, bool fromPreset) = 0;
    virtual void resetParametersToDefaults() = 0;
    virtual bool isParameterSavedInPreset (int parameterIndex) = 0;
    virtual bool isParameterLoadedFromPreset (int parameterIndex) = 0;

    /** Runs change at the silent point of a short fade, or at once when no audio runs (message thread). */
    virtual void enqueueStateChangeWithFade (std::function<void()> change) = 0;
};
