/*
 * Gives a test a live processor and the resizable window around its editor, built anew for each
 * test and taken down after it. The accessors go through those two objects: widgets are found by
 * path in the editor, host parameters by id in the processor's value tree. Mouse events are made
 * by hand for passing straight to a component's handlers, so no real pointer is involved.
 */
#pragma once

#include "products/tone/KeloToneAudioProcessor.h"
#include "products/tone/KeloToneAudioProcessorEditor.h"
#include "support/TestHelpers.h"
#include "ui/ResizableEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace kelotest
{
/** Kelo Tone with its real editor, in-process and headless, over the embedded art. */
class ToneEditorFixture : public ::testing::Test
{
protected:
    using Wrapper = ResizableEditor<KeloToneAudioProcessorEditor>;

    void SetUp() override
    {
        tone = std::make_unique<KeloToneAudioProcessor>();
        tone->init();
        wrapper.reset (dynamic_cast<Wrapper*> (tone->createEditor()));
        ASSERT_NE (wrapper, nullptr);
    }

    // The editor works on the processor, so it goes first; a test that already closed the wrapper
    // may pass here too. Pumping then delivers leftover messages before the next test.
    void TearDown() override
    {
        wrapper.reset();
        tone.reset();
        pumpMessages (5);
    }

    KeloToneAudioProcessorEditor& editor() { return wrapper->getEditor(); }

    juce::Component& widget (const juce::String& path)
    {
        auto* c = editor().findComponent (path);
        if (c == nullptr)
            throw std::runtime_error (("no widget " + path).toStdString());
        return *c;
    }

    juce::RangedAudioParameter& host (const juce::String& id) const
    {
        auto* p = tone->valueTreeState->getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no host parameter " + id).toStdString());
        return *p;
    }

    /** Sets a host parameter's normalised value, with notification, as a host would. */
    void setNormalised (const juce::String& id, float value) const { host (id).setValueNotifyingHost (value); }

    // The parameter is an enable switch, so bypassed maps to 0.
    void bypass (bool bypassed) const { tone->globalEnableParameter->setValueNotifyingHost (bypassed ? 0.0f : 1.0f); }

    // The position is in the component's own coordinates and also stands as the mouse-down
    // position, so a drag distance read from the event is zero.
    static juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1,
                                 false);
    }

    std::unique_ptr<KeloToneAudioProcessor> tone;
    std::unique_ptr<Wrapper> wrapper;
};
} // namespace kelotest
