#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** A button drawn from one frame of a one-column sprite sheet, chosen by its
    state: toggled on, disabled, pressed, under the mouse. */
class SpriteButton : public juce::Button
{
public:
    struct Cell
    {
        int column = 0, row = 0;
        bool operator== (const Cell& other) const noexcept { return column == other.column && row == other.row; }
    };

    static constexpr int numStates = 15;

    /** 8 x on + 4 x disabled + 2 x pressed + over. A disabled button is never drawn
        pressed or hovered, so 15 (everything at once) does not arise. */
    static int stateIndex (bool on, bool disabled, bool pressed, bool over) noexcept
    {
        return 8 * (int) on + 4 * (int) disabled + (disabled ? 0 : 2 * (int) pressed + (int) over);
    }

    SpriteButton();

    /** Sizes the button to one frame, keeping its position; the border is not applied. */
    void setSprite (const juce::String& name);
    const juce::String& getSpriteName() const noexcept { return spriteName; }

    /** Normal states show row, hovered row + 1, pressed row + 2. */
    void setBaseRow (int row);
    /** Only the normal states (off, off disabled, on, on disabled) move to row. */
    void setNormalRow (int row);

    /** The rows of the three looks, whether on or off: at rest, under the pointer, pressed. */
    void setStateRows (int normal, int over, int pressed);

    /** The cell that a state draws. */
    Cell cellFor (bool on, bool disabled, bool pressed, bool over) const noexcept
    {
        return stateFrames[(size_t) stateIndex (on, disabled, pressed, over)];
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    std::array<Cell, numStates> stateFrames;
    juce::BorderSize<int> spriteBorder;
    /** Opacity while disabled, for sheets without a greyed frame (a two-row switch). */
    float disabledOpacity = 1.0f;

protected:
    juce::String spriteName;
    juce::Image shownFrame; // held while shown, so it stays decoded

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpriteButton)
};
