#pragma once

#include "products/tone/KeloToneAudioProcessor.h"
#include "products/tone/KeloToneAudioProcessorEditor.h"
#include "support/ProductEditorTestSupport.h"

namespace kelotest
{
/** Kelo Tone with its real editor, in-process and headless, over the embedded art. */
class ToneEditorFixture
    : public ProductEditorFixture<ProcessorFixture<KeloToneAudioProcessor>, KeloToneAudioProcessorEditor>
{
protected:
    /** Sets a host parameter's normalised value, with notification, as a host would. */
    void setNormalised (const juce::String& id, float value) const { host (id).setValueNotifyingHost (value); }

    void bypass (bool bypassed) const { tone->globalEnableParameter->setValueNotifyingHost (bypassed ? 0.0f : 1.0f); }

    static juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1,
                                 false);
    }

    std::unique_ptr<KeloToneAudioProcessor>& tone = processor;
};
} // namespace kelotest
