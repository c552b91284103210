/*
 * Keeps one name list for layout lookup and two lists that decide how a widget reacts when the
 * module goes off. Displays join only the name list, so showOn never touches them.
 */
#include "products/modules/ModulePanel.h"

juce::Component* ModulePanel::findComponent (const juce::String& name) const
{
    // A linear search in the order of registration; with a duplicate name the first one wins.
    for (const auto& [widgetName, widget] : named)
        if (widgetName == name)
            return widget;
    return nullptr;
}

void ModulePanel::showOn (bool on)
{
    for (auto* control : greyedWhenOff)
    {
        control->setLook (on ? 0 : 1);
        control->setEnabled (on);
    }
    for (auto* control : disabledWhenOff)
        control->setEnabled (on);
}

void ModulePanel::addControl (const juce::String& name, SpriteSlider& knobOrSlider)
{
    // Only the address is kept, so the widget must stay in place as long as the panel is used.
    named.emplace_back (name, &knobOrSlider);
    greyedWhenOff.add (&knobOrSlider);
}

void ModulePanel::addControl (const juce::String& name, juce::Component& control)
{
    named.emplace_back (name, &control);
    disabledWhenOff.add (&control);
}

void ModulePanel::addDisplay (const juce::String& name, juce::Component& display)
{
    named.emplace_back (name, &display);
}
