#pragma once

#include "products/individual/IndividualAudioProcessorEditor.h"
#include "products/modules/SfxPanel.h"
#include "products/sfx/KeloSFXAudioProcessor.h"

/** Kelo SFX's editor: the single-module editor with the SFX module's panel, its two
    large knobs each with its value pop-up. Its layout is the data in KeloSFXEditorLayout;
    this class binds the knobs before it and shows the bypass on them. */
class KeloSFXAudioProcessorEditor : public IndividualAudioProcessorEditor
{
public:
    static constexpr int designWidth = 420;
    static constexpr int designHeight = 521;

    explicit KeloSFXAudioProcessorEditor (KeloSFXAudioProcessor& processor);
    ~KeloSFXAudioProcessorEditor() override;

    void initUI_gen() override;
    void initUI_pregen() override;
    void bypassStateChanged (bool bypassed) override;

    //==============================================================================
    KeloSFXAudioProcessor& productProcessor;

    SfxPanel sfxPanel;

protected:
    juce::Component* findProductComponent (const juce::String& path) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloSFXAudioProcessorEditor)
};
