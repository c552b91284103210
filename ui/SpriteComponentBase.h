#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Mix-in that remembers a sprite sheet of the graphics store by name and draws
    one of its frames for its owner component. Owned by value by that component. */
class SpriteComponentBase
{
public:
    explicit SpriteComponentBase (juce::Component* ownerComponent);
    virtual ~SpriteComponentBase() = default;

    /** Takes the sheet's grid, sizes the owner to one frame (keeping its position)
        and repaints it; the chosen cell is kept. A name without an image or grid
        leaves the owner's size alone and draws nothing. */
    virtual void setSprite (const juce::String& name);

    /** Draws the chosen cell of the sheet, at the context's scale, stretched to area. */
    void drawFrame (juce::Graphics& g, juce::Rectangle<float> area) const;

    const juce::String& getSpriteName() const noexcept { return spriteName; }

    juce::Component* const owner;
    juce::String spriteName;
    int columns = 1, rows = 1;
    bool vertical = true; // more rows than columns: frames run downwards
    int frameColumn = 0, frameRow = 0;

protected:
    bool hasDrawableSprite() const noexcept { return drawable; }

private:
    bool drawable = false;
    // What was last drawn: holding it keeps it decoded while it is on screen.
    mutable juce::Image shownFrame;
};

/** Draws one frame image stretched to fill area; an empty image draws nothing. */
void drawStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area);
