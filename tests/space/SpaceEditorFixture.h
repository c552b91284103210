#pragma once

#include "SpaceFixture.h"

#include "products/space/KeloSpaceAudioProcessorEditor.h"
#include "ui/ResizableEditor.h"

namespace kelotest
{
/** Kelo Space with its real editor, in-process and headless, over the embedded art. */
class SpaceEditorFixture : public SpaceFixture
{
protected:
    using Wrapper = ResizableEditor<KeloSpaceAudioProcessorEditor>;

    void SetUp() override
    {
        SpaceFixture::SetUp();
        wrapper.reset (dynamic_cast<Wrapper*> (space->createEditor()));
        ASSERT_NE (wrapper, nullptr);
    }

    void TearDown() override
    {
        wrapper.reset();
        SpaceFixture::TearDown();
    }

    KeloSpaceAudioProcessorEditor& editor() { return wrapper->getEditor(); }

    juce::Component& widget (const juce::String& path)
    {
        auto* c = editor().findComponent (path);
        if (c == nullptr)
            throw std::runtime_error (("no widget " + path).toStdString());
        return *c;
    }

    /** Lets every running component animation finish. */
    static void finishAnimations()
    {
        pumpUntil ([]
                   { return !juce::Desktop::getInstance().getAnimator().isAnimating(); },
                   2000);
    }

    std::unique_ptr<Wrapper> wrapper;
};
} // namespace kelotest
