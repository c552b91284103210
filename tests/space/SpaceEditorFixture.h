#pragma once

#include "SpaceFixture.h"

#include "products/space/KeloSpaceAudioProcessorEditor.h"
#include "support/ProductEditorTestSupport.h"

namespace kelotest
{
/** Kelo Space with its real editor, in-process and headless, over the embedded art. */
class SpaceEditorFixture : public ProductEditorFixture<SpaceFixture, KeloSpaceAudioProcessorEditor>
{
protected:
    /** Lets every running component animation finish. */
    static void finishAnimations()
    {
        pumpUntil ([]
                   { return !juce::Desktop::getInstance().getAnimator().isAnimating(); },
                   2000);
    }
};
} // namespace kelotest
