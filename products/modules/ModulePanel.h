#pragma once

#include "ui/SpriteSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <utility>
#include <vector>

/** A linear slider's travel: the thumb's frame at the start and its top-left at the end. */
struct SliderTrack
{
    juce::Rectangle<int> start;
    juce::Point<int> end;
};

/** A module's controls in an editor, one for the suite and the module's own product: the
    panel owns the widgets and the names the layout tables find them by, and shows the
    module on or off the same way in both. It is not a component: the layout table makes
    the widgets children of the editor. */
class ModulePanel
{
public:
    virtual ~ModulePanel() = default;

    /** The widget a layout table names ("reverbKnob", "eqSlider[2]"), or nullptr. */
    juce::Component* findComponent (const juce::String& name) const;

    /** On: the knobs' and sliders' normal look and every control takes input. Off: the
        knobs and sliders greyed (look 1) and no control takes input; meters and glows
        stay as they are. */
    void showOn (bool on);

    const juce::Array<SpriteSlider*>& getKnobsAndSliders() const noexcept { return greyedWhenOff; }

protected:
    ModulePanel() = default;

    /** Registers a widget by its layout name: a knob or slider greys out, any other
        control is disabled, and a display is only placed. */
    void addControl (const juce::String& name, SpriteSlider& knobOrSlider);
    void addControl (const juce::String& name, juce::Component& control);
    void addDisplay (const juce::String& name, juce::Component& display);
    template <typename Widget, size_t size>
    void addDisplays (const juce::String& stem, std::array<Widget, size>& displays)
    {
        for (size_t i = 0; i < size; ++i)
            addDisplay (stem + "[" + juce::String ((int) i) + "]", displays[i]);
    }

private:
    std::vector<std::pair<juce::String, juce::Component*>> named;
    juce::Array<SpriteSlider*> greyedWhenOff;
    juce::Array<juce::Component*> disabledWhenOff;

    JUCE_DECLARE_NON_COPYABLE (ModulePanel)
};
