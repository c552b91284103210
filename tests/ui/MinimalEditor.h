/*
 * Gives tests a concrete editor whose layout is fixed in code. Each initUI hook appends its name
 * to steps and stores what it finds, such as whether the pop-ups exist or the bypass button
 * already has this editor as parent, for a test to read afterwards. initUI_gen needs the pop-ups
 * to exist and adds the children; initUI_postgen restacks them, so it has to follow.
 */
#pragma once

#include "ui/KeloAudioProcessorEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelotest
{
/** The smallest product editor on the editor base: the suite's design size, the header
    and the credit screen laid out at fixed places, and the hooks' order recorded. */
class MinimalEditor : public KeloAudioProcessorEditor
{
public:
    static constexpr int width = 1094;
    static constexpr int height = 700;

    explicit MinimalEditor (KeloAudioProcessor& p)
        : KeloAudioProcessorEditor (p, width, height)
    {
    }

    void initUI_pregen() override
    {
        steps.add ("pregen");
        popUpsExistedBeforeLayout = presetBrowser != nullptr && savePresetDialog != nullptr && deletePresetDialog != nullptr;
    }

    void initUI_gen() override
    {
        steps.add ("gen");
        // Has to be read before the place calls below, since placing bypassButton makes this
        // editor its parent and the answer would then be true in any case.
        headerWiredBeforeLayout = bypassButton.getParentComponent() == this;

        place (backgroundImage, "background", {0, 0, width, height}, false);
        place (pluginLogoButton, "logo", {20, 14, 120, 36});
        place (undoButton, "undo", {300, 18, 28, 28});
        place (redoButton, "redo", {332, 18, 28, 28});
        place (presetPrevButton, "preset-prev", {380, 18, 28, 28});
        place (presetName, "", {410, 14, 300, 36});
        place (presetNextButton, "preset-next", {712, 18, 28, 28});
        place (presetSaveButton, "preset-save", {744, 18, 28, 28});
        place (tooltipToggleButton, "tooltip-toggle", {990, 18, 28, 28});
        place (bypassButton, "power", {1040, 18, 28, 28});
        // Starts at y 60, below the header's widgets, the lowest of which ends at 14 + 36 = 50, so
        // they are not covered.
        place (bypassImage, "bypass-overlay", {0, 60, width, height - 60}, false);
        addTooltip ("overwrite-tooltip", {300, 52}, {&undoButton});

        // The credit screen's own widgets, placed on it.
        creditScreenBackground.setImage ("credit-screen");
        creditScreenBackground.setBounds (0, 0, width, height);
        // Added to the credit screen before its buttons and label, so that they lie above it.
        creditScreen.addAndMakeVisible (creditScreenBackground);
        for (auto* b : {&creditCloseButton, &creditPdfButton, &creditSupportButton, &creditUpdateButton})
            creditScreen.addAndMakeVisible (b);
        creditCloseButton.setSprite ("credit-close");
        creditCloseButton.setBounds (1040, 20, 30, 30);
        creditPdfButton.setSprite ("credit-guide");
        creditPdfButton.setBounds (380, 470, 110, 34);
        creditSupportButton.setSprite ("credit-support");
        creditSupportButton.setBounds (500, 470, 110, 34);
        creditUpdateButton.setSprite ("credit-history");
        creditUpdateButton.setBounds (620, 470, 110, 34);
        creditVersionLabel.setBounds (347, 420, 400, 24);
        creditScreen.addAndMakeVisible (creditVersionLabel);
        // Paired with uiScaleButtons by index, so that array may not have more entries than the
        // five names here.
        const char* sizes[] = {"gui-size-xs", "gui-size-s", "gui-size-default", "gui-size-l", "gui-size-xl"};
        for (size_t i = 0; i < uiScaleButtons.size(); ++i)
        {
            uiScaleButtons[i].setSprite (sizes[i]);
            // Five buttons spaced 60 apart run from x 407 to 407 + 240 + 40 = 687, centred on 547,
            // half the editor's width.
            uiScaleButtons[i].setBounds (407 + 60 * (int) i, 560, 40, 20);
            creditScreen.addAndMakeVisible (uiScaleButtons[i]);
        }

        // The pop-ups cover the whole editor, hidden until opened.
        presetBrowser->content.setBounds (377, 67, 340, 420);
        for (juce::Component* popUp : {(juce::Component*) presetBrowser.get(), (juce::Component*) savePresetDialog.get(),
                                       (juce::Component*) deletePresetDialog.get()})
        {
            popUp->setBounds (0, 0, width, height);
            addChildComponent (popUp);
        }
    }

    void initUI_postgen() override
    {
        steps.add ("postgen");
        creditScreenReadyBeforePostgen = creditScreen.getParentComponent() == this;
        // Each call here and in the loop puts its component above the earlier ones: first the
        // credit screen, then the browser, and the delete dialog ends on top. The false leaves the
        // keyboard focus alone.
        creditScreen.toFront (false);
        for (juce::Component* popUp : {(juce::Component*) presetBrowser.get(), (juce::Component*) savePresetDialog.get(),
                                       (juce::Component*) deletePresetDialog.get()})
            popUp->toFront (false);
    }

    void bypassStateChanged (bool bypassed) override { bypassCalls.add (bypassed ? 1 : 0); }

    juce::StringArray steps;
    juce::Array<int> bypassCalls;
    bool popUpsExistedBeforeLayout = false;
    // Starts true, so a false can only come from initUI_gen having run.
    bool headerWiredBeforeLayout = true;
    bool creditScreenReadyBeforePostgen = false;

private:
    template <typename C>
    void place (C& component, const juce::String& art, juce::Rectangle<int> bounds, bool visible = true)
    {
        // Chosen at compile time, so a type needs only the setter of its own branch; a component
        // of neither kind ignores art and just gets its bounds.
        if constexpr (std::is_base_of_v<SpriteButton, C>)
            component.setSprite (art);
        else if constexpr (std::is_base_of_v<ImageComponent, C>)
            component.setImage (art);

        component.setBounds (bounds);
        if (visible)
            addAndMakeVisible (component);
        else
            addChildComponent (component);
    }
};
} // namespace kelotest
