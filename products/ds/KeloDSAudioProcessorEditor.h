#pragma once

#include "products/ds/KeloDSAudioProcessor.h"
#include "products/individual/IndividualAudioProcessorEditor.h"
#include "products/modules/DeEsserPanel.h"
#include "ui/SpriteVolumeMeter.h"

/** Kelo DS's editor, on the reduced single-module editor (the common frame and the
    bypass overlay only): the amount knob, the de-esser's gain-reduction meter and the
    frequency display with its "kHz" label. Its layout is the data in KeloDSEditorLayout;
    this class binds and styles the controls before it, sizes the display's text after
    it, and greys the knob and the display out while bypassed (the meter keeps moving). */
class KeloDSAudioProcessorEditor : public IndividualAudioProcessorEditor
{
public:
    static constexpr int designWidth = 420;
    static constexpr int designHeight = 417;

    explicit KeloDSAudioProcessorEditor (KeloDSAudioProcessor& processor);
    ~KeloDSAudioProcessorEditor() override;

    void initUI_gen() override;
    void initUI_pregen() override;
    void initUI_postgen() override;
    void bypassStateChanged (bool bypassed) override;

    //==============================================================================
    KeloDSAudioProcessor& productProcessor;

    DeEsserPanel deEsserPanel;
    // Kelo DS's own kind of the panel's meter.
    SpriteVolumeMeter deEssMeter;

protected:
    juce::Component* findProductComponent (const juce::String& path) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloDSAudioProcessorEditor)
};
