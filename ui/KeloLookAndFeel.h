#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editors' look-and-feel: JUCE's dark V4 scheme with thin scroll-bar
    thumbs, rounded text-field backgrounds and outlines, the slider geometry of
    KeloSlider, and the meter colour. Almost everything else is drawn from
    bitmaps; the default typeface is the embedded regular Inter when present,
    so that JUCE-drawn text never depends on the machine's fonts. */
class KeloLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr int meterColourId = 0x4001000;
    static constexpr juce::uint32 meterColour = 0xffa5deff;

    KeloLookAndFeel();
    ~KeloLookAndFeel() override = default;

    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& textEditor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& textEditor) override;
    int getSliderThumbRadius (juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

    /** The pieces of the drawings above, for tests and for anyone who needs the same geometry. */
    static juce::Colour scrollbarThumbColour (juce::Colour thumb, bool active);
    static juce::Rectangle<float> scrollbarThumb (int x, int y, int width, int height, bool vertical, int start,
                                                  int size);
    static juce::Rectangle<float> textEditorFrame (int width, int height);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloLookAndFeel)
};
