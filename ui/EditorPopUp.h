#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The layer under the editor's preset pop-ups: it covers the whole editor, dims it,
    and holds one content panel; a click outside the panel runs onBackgroundClick
    (the pop-ups close on it). */
class EditorPopUp : public juce::Component
{
public:
    EditorPopUp();

    /** The panel's place in the layer's coordinates. */
    void setPanelBounds (juce::Rectangle<int> bounds)
    {
        panel.setBounds (bounds);
        panelResized();
    }
    juce::Component& getPanel() noexcept { return panel; }

    std::function<void()> onBackgroundClick;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

    static constexpr float dimAlpha = 0.6f;

protected:
    /** Lays out what the pop-up put on its panel. */
    virtual void panelResized() {}

private:
    class Panel : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
    };

    Panel panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorPopUp)
};
