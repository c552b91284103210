#pragma once

#include "products/individual/IndividualAudioProcessor.h"
#include "ui/DraggableParamValue.h"
#include "ui/KeloAudioProcessorEditor.h"

#include "dsp/MessageThreadFlags.h"
#include "ui/EditableParamValue.h"
#include "ui/SpriteComponent.h"
#include "ui/SpriteSlider.h"
#include "ui/SpriteVolumeMeter.h"

#include <array>

/** The editor base of every single-module deliverable, between the shared editor frame
    and the product's editor. It owns what every single-module editor shows the same way
    (on the full build): the input and output gain knobs with their text fields and
    meters, and the mode display: one icon and one label per mode, the selector row and
    the previous and next buttons, the glow behind it and the overlay that the bypass
    fades in. It binds them before the product's layout runs (initUI_pregen), finishes
    the selector row after it (initUI_postgen), keeps them in step with "mode" and greys
    them out while the plug-in is bypassed.

    The layout table reaches the base's members and this class's by their member paths;
    a product adds its own members through findProductComponent.

    On a base without gains, meters and modes (Kelo DS) only the overlay is used. */
class IndividualAudioProcessorEditor : public KeloAudioProcessorEditor
{
public:
    /** Prefixes of the undo steps of the three mode controls; the parameter's name follows. */
    static constexpr const char* prevModeTransaction = "ModuleDisplay::prevModeButton change ";
    static constexpr const char* nextModeTransaction = "ModuleDisplay::nextModeButton change ";
    static constexpr const char* selectorTransaction = "ModuleDisplay mode selector change ";

    static constexpr int overlayFadeMs = 100;
    /** Horizontal distance between two selectors beyond the frame's width. */
    static constexpr int selectorGap = 6;
    /** Rows of "mode-selector". */
    enum SelectorRow
    {
        selectorCurrent = 0,
        selectorOther = 1,
        selectorOtherOver = 2,
        selectorOtherDown = 3,
        selectorCurrentBypassed = 4,
        selectorOtherBypassed = 5
    };

    IndividualAudioProcessorEditor (IndividualAudioProcessor& processor, int width, int height);
    ~IndividualAudioProcessorEditor() override;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void initUI_pregen() override;
    void initUI_postgen() override;
    void bypassStateChanged (bool bypassed) override;

    /** The component a layout member path names, or nullptr (the layout and tests use it). */
    juce::Component* findComponent (const juce::String& path) override;

    /** Shows the current mode's icon and label, sliding and fading them when animate is
        set; ends with updateModeSelector. Message thread. */
    void updateModeDisplay (bool animate);
    /** The selector rows for the current mode and bypass state. Message thread. */
    void updateModeSelector();

    /** The three mode controls' actions, each one undo step (message thread). */
    void stepMode (int direction);
    void selectMode (int choice);

    /** Target of the previous and next buttons from mode c of n. */
    static int previousMode (int c, int n) noexcept
    {
        return n > 0 ? (n + c - 1) % n : 0;
    }
    static int nextMode (int c, int n) noexcept
    {
        return n > 0 ? (c + 1) % n : 0;
    }
    /** Where the first selector of n, laid out at first with width w, moves to. */
    static int selectorRowStart (int x, int w, int n) noexcept
    {
        return x + w / 2 - (w + (w + selectorGap) * (n - 1)) / 2;
    }

    //==============================================================================
    std::array<SpriteVolumeMeter, 2> inputMeter, outputMeter;
    SpriteKnob inputKnob, outputKnob;
    EditableParamValue inputGainEditor, outputGainEditor;
    SpriteComponent inputMeterLabel, outputMeterLabel;
    SpriteButton prevModeButton, nextModeButton;
    juce::OwnedArray<SpriteComponent> modeIcons, modeLabels;
    juce::OwnedArray<SpriteButton> modeSelectors;
    ImageComponent moduleGlow;
    ImageComponent screenModOff;

    IndividualAudioProcessor& individualProcessor;

    /** Where the layout put the first icon; (0, 0) until initUI_postgen. */
    juce::Point<int> modeIconHome;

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
    int currentModeIndex() const;
    void changeMode (int target, const juce::String& transactionPrefix);

    // A mode change on another thread (host automation, the audio thread among them)
    // only raises a flag; the display follows here, never after the editor is gone.
    zufx::MessageThreadFlags pendingModeDisplay{[this] (std::uint32_t)
                                                { updateModeDisplay (true); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IndividualAudioProcessorEditor)
};
