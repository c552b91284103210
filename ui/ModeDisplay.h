#pragma once

#include "dsp/MessageThreadFlags.h"
#include "plugin/ModeInfo.h"
#include "ui/SpriteButton.h"
#include "ui/SpriteComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

class TargetedUndoManagerReference;

/** A module's mode display, one code path for the suite's module panels and the
    single-module editors: one icon and one label per mode of which only the current
    mode's show (changing through ModeIconAnimation), the previous and next buttons and
    one selector per mode. It is not a component: the layout table places its widgets,
    found through findComponent, as children of the editor, and finishLayout completes
    the selector row from the first selector's place. It follows its mode parameter
    from any thread and changes it through the editor's undo manager, each click one
    undo step. Its owner says whether the module is active (the icons' and selectors'
    rows) and whether the controls take input. */
class ModeDisplay : private juce::AudioProcessorParameter::Listener
{
public:
    /** Horizontal distance between two selectors beyond the frame's width. */
    static constexpr int selectorGap = 6;
    /** Rows of "mode-selector". */
    enum SelectorRow
    {
        selectorCurrent = 0,
        selectorOther = 1,
        selectorOtherOver = 2,
        selectorOtherDown = 3,
        selectorCurrentInactive = 4,
        selectorOtherInactive = 5
    };

    /** Without a mode parameter (a product with no modes) there are no icons, labels or
        selectors, and the buttons do nothing. modes must outlive the display. */
    ModeDisplay (juce::AudioParameterChoice* mode, const juce::Array<ModeInfo>& modes,
                 TargetedUndoManagerReference& undo);
    ~ModeDisplay() override;

    /** After the layout placed the widgets as children of parent: grows the buttons'
        click areas, lays out the selector row from the first selector (the others are
        named namePrefix + "modeSelectors[i]" and stacked with it), shows the current
        mode without animation and starts following the mode parameter. */
    void finishLayout (juce::Component& parent, const juce::String& namePrefix);

    /** Inactive shows the icons, labels and selectors in their inactive rows; disabled
        buttons and selectors take no clicks. Message thread. */
    void showActive (bool active, bool enabled);
    /** Shows the current mode's icon and label, sliding and fading them when animate is
        set, and the selectors' rows. Message thread. */
    void updateModeDisplay (bool animate);

    /** The buttons' and selectors' actions. Message thread. */
    void stepMode (int direction);
    void selectMode (int choice);

    /** The widget a layout member name gives ("prevModeButton", "modeIcons[3]", with or
        without the owning pointer's "*"), or nullptr. */
    juce::Component* findComponent (const juce::String& member);

    /** Target of the previous and next buttons from mode current of count (wrapping). */
    static int previousMode (int current, int count) noexcept;
    static int nextMode (int current, int count) noexcept;
    /** Row of each of a selector's state cells (see SpriteButton::stateIndex). */
    static std::array<int, SpriteButton::numStates> selectorRows (bool active, bool isCurrentMode) noexcept;
    /** A mode button's click area around its arrow: previous grows 20 left and 10 right,
        next 10 left and 20 right, both 25 up and down. */
    static juce::Rectangle<int> grownPrevModeButton (juce::Rectangle<int> arrow) noexcept;
    static juce::Rectangle<int> grownNextModeButton (juce::Rectangle<int> arrow) noexcept;
    /** The row of count selectors centred where the layout centred the first one, each
        grown by 3 pixels on every side for its click area. */
    static std::vector<juce::Rectangle<int>> selectorRow (juce::Rectangle<int> firstSelector, int count);

    SpriteButton prevModeButton, nextModeButton;
    juce::OwnedArray<SpriteComponent> modeIcons, modeLabels;
    juce::OwnedArray<SpriteButton> modeSelectors;

    /** Where the layout put the first icon; (0, 0) until finishLayout. */
    juce::Point<int> iconHome;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void updateSelectors();
    int currentMode() const;
    void changeMode (int target, const char* transactionPrefix);

    juce::AudioParameterChoice* const modeParameter;
    const juce::Array<ModeInfo>& modeList;
    TargetedUndoManagerReference& undoManager;
    bool isActive = true;
    bool listening = false;

    // A mode change on another thread (host automation, the audio thread among them)
    // only raises a flag; the display follows here, never after the display is gone.
    zufx::MessageThreadFlags pendingModeDisplay{[this] (std::uint32_t)
                                                { updateModeDisplay (true); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeDisplay)
};
