#pragma once

#include "ui/KeloSlider.h"
#include "ui/SpriteComponentBase.h"

/** A KeloSlider drawn as one frame of a sprite sheet per value. The frames of
    one look run along the sheet's long axis (linesPerLook lines of them); the
    looks (normal, dragging, under the mouse, disabled) lie across it. */
class SpriteSlider : public KeloSlider,
                     public SpriteComponentBase
{
public:
    struct Cell
    {
        int column = 0, row = 0;
        bool operator== (const Cell& o) const noexcept { return column == o.column && row == o.row; }
    };

    /** The cell for a value's proportion of the travel (0 to 1) in a look. A value
        exactly halfway between two frames takes the upper one. */
    static Cell frameFor (int columns, int rows, bool vertical, int linesPerLook, int look, double proportion,
                          bool inverted) noexcept;

    explicit SpriteSlider (juce::Slider::SliderStyle style);

    void setSprite (const juce::String& name) override;
    virtual void setSpriteBorder (juce::BorderSize<int> border) { spriteBorder = border; }
    virtual void updateFrame();
    /** Drawn after the frame; empty here. */
    virtual void paintOverlay (juce::Graphics&) {}

    /** The look that the slider's state selects now. */
    int currentLook() const;
    /** Sets the looks of the normal, hovered and dragged states at once, and redraws. */
    void setLooks (int normal, int over, int dragging);
    /** One look for the normal, hovered and dragged states (a bypassed knob's line, say). */
    void setLook (int look) { setLooks (look, look, look); }

    void updateDisplay() override { updateFrame(); }
    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void enablementChanged() override;
    using KeloSlider::valueChanged;
    void valueChanged() override;

    int lookNormal = 0, lookDragging = 0, lookOver = 0;
    int lookDisabled = -1; // negative: no look of its own
    /** Opacity while disabled, for sheets without a greyed look: a lit thumb would
        otherwise stay lit beside greyed controls. */
    float disabledOpacity = 1.0f;
    bool inverted = false;
    int linesPerLook = 1;
    juce::BorderSize<int> spriteBorder;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpriteSlider)
};

/** The rotary form. */
class SpriteKnob : public SpriteSlider
{
public:
    SpriteKnob();
    /** Grows the bounds outwards by the border: the frame stays put on screen and
        the slider gains an undrawn margin that still takes the mouse. */
    void setSpriteBorder (juce::BorderSize<int> border) override;
};

/** The fader form: a thumb that moves along a track between two rectangles. Clicks
    beside the thumb fall through to what lies beneath (thumbOnlyHitTest), but the wheel
    works anywhere over the slider, as on a knob: the slider watches its parent for
    wheel moves that fell through it. Where sliders share a track, the wheel moves the
    one whose thumb is nearest the pointer. */
class SpriteLinearSlider : public SpriteSlider
{
public:
    explicit SpriteLinearSlider (juce::Slider::SliderStyle style);
    ~SpriteLinearSlider() override;

    /** The thumb at value 0 and the top-left of the thumb at value 1; the slider grows
        when the travel leaves its bounds. */
    void setTrack (juce::Rectangle<int> thumbAtStart, juce::Point<int> thumbAtEnd);
    void setSpriteBorder (juce::BorderSize<int> border) override;
    int getThumbRadius() override;
    juce::Rectangle<int> getSliderBounds() override;
    bool hitTest (int x, int y) override;
    void parentHierarchyChanged() override;

    /** Whether a wheel move that went to another component belongs to this slider: over
        its bounds, to something beneath it that is no slider itself, and of the linear
        sliders that lie there this one's thumb is the nearest (the top one's at a tie). */
    bool takesWheelFrom (const juce::MouseEvent& e) const;
    /** The thumb where the value puts it, in the slider's coordinates. */
    juce::Rectangle<float> thumbBounds() const;

    juce::Rectangle<int> thumbAtStart;
    juce::Point<int> thumbAtEnd;
    bool thumbOnlyHitTest = true;

private:
    struct WheelWatch : juce::MouseListener
    {
        explicit WheelWatch (SpriteLinearSlider& s)
            : slider (s)
        {
        }
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        SpriteLinearSlider& slider;
    };

    WheelWatch wheelWatch{*this};
    juce::Component::SafePointer<juce::Component> watchedParent;
};

class SpriteVerticalSlider : public SpriteLinearSlider
{
public:
    SpriteVerticalSlider()
        : SpriteLinearSlider (juce::Slider::LinearVertical)
    {
    }
};

class SpriteHorizontalSlider : public SpriteLinearSlider
{
public:
    SpriteHorizontalSlider()
        : SpriteLinearSlider (juce::Slider::LinearHorizontal)
    {
    }
};
