#pragma once

#include "products/individual/IndividualAudioProcessor.h"
#include "ui/DraggableParamValue.h"
#include "ui/KeloAudioProcessorEditor.h"

#include "products/modules/GainPanel.h"
#include "ui/EditableParamValue.h"
#include "ui/ModeDisplay.h"
#include "ui/SpriteComponent.h"
#include "ui/SpriteSlider.h"
#include "ui/SpriteVolumeMeter.h"

#include <array>

/** The editor base of every single-module deliverable, between the shared editor frame
    and the product's editor. It owns what every single-module editor shows the same way
    (on the full build): the input and output gain knobs with their text fields and
    meters, the mode display (the suite's panels' own), the glow behind it and the
    overlay that the bypass fades in. It binds them before the product's layout runs
    (initUI_pregen), finishes the mode display after it (initUI_postgen) and greys them
    out while the plug-in is bypassed.

    The layout table reaches the base's members and this class's by their member paths;
    a product adds its own members through findProductComponent.

    On a base without gains, meters and modes (Kelo DS) only the overlay is used. */
class IndividualAudioProcessorEditor : public KeloAudioProcessorEditor
{
public:
    static constexpr int overlayFadeMs = 100;

    IndividualAudioProcessorEditor (IndividualAudioProcessor& processor, int width, int height);
    ~IndividualAudioProcessorEditor() override;

    void initUI_pregen() override;
    void initUI_postgen() override;
    void bypassStateChanged (bool bypassed) override;

    /** The component a layout member path names, or nullptr (the layout and tests use it). */
    juce::Component* findComponent (const juce::String& path) override;

    //==============================================================================
    GainPanel gains;
    SpriteComponent inputMeterLabel, outputMeterLabel;
    ModeDisplay modeDisplay;
    ImageComponent moduleGlow;
    ImageComponent screenModOff;

    IndividualAudioProcessor& individualProcessor;

protected:
    /** The product's own members for the layout; nullptr for a path it does not know. */
    virtual juce::Component* findProductComponent (const juce::String& path)
    {
        juce::ignoreUnused (path);
        return nullptr;
    }

    /** The gains' and the mode display's bypassed look, or their normal one. */
    void showGainsAndModesBypassed (bool bypassed);
    /** Fades the overlay in from fully transparent, or makes it transparent at once. */
    void showOverlay (bool bypassed);

    /** Gives a value display the single-module look: its justification and its text
        colours by state (normal, under the mouse, pressed, disabled) and while typing. */
    static void styleValueDisplay (DraggableParamValue& display, juce::Justification justification);
    /** The same for a display in a framed field (Kelo Comp's colour, Kelo DS's
        frequency): value and unit at 14 points, right-justified. */
    static void styleFramedValueDisplay (DraggableParamValue& display);

private:
    juce::Component* findGainOrModeComponent (const juce::String& path);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IndividualAudioProcessorEditor)
};
