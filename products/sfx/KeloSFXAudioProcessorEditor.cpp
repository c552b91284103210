#include "products/sfx/KeloSFXAudioProcessorEditor.h"

#include "products/sfx/KeloSFXEditorLayout.h"

KeloSFXAudioProcessorEditor::KeloSFXAudioProcessorEditor (KeloSFXAudioProcessor& p)
    : IndividualAudioProcessorEditor (p, designWidth, designHeight)
    , productProcessor (p)
{
}

KeloSFXAudioProcessorEditor::~KeloSFXAudioProcessorEditor() = default;

void KeloSFXAudioProcessorEditor::initUI_pregen()
{
    IndividualAudioProcessorEditor::initUI_pregen();

    // Bound before the layout, so that the layout's pop-ups find the parameters.
    sfxPanel.bind (productProcessor.sfxControlParameter, productProcessor.enhanceParameter, &undoManagerReference);
}

void KeloSFXAudioProcessorEditor::initUI_gen()
{
    applyLayout (KeloSFXEditorLayout::getText());
}

void KeloSFXAudioProcessorEditor::bypassStateChanged (bool bypassed)
{
    IndividualAudioProcessorEditor::bypassStateChanged (bypassed);

    // Column 1 of "sfx-knob" is the bypassed look; the disabled look stays unset.
    sfxPanel.showOn (!bypassed);
}

juce::Component* KeloSFXAudioProcessorEditor::findProductComponent (const juce::String& path)
{
    return sfxPanel.findComponent (path);
}
