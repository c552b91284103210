/*
 * Supplies JUCE with the drawing of scroll-bar thumbs and text fields and with slider geometry.
 * The draw overrides take colours from the widget and shapes from the static helpers, so both can
 * be used without drawing. For a KeloSlider the geometry comes from the slider itself; other
 * sliders get general rules.
 */
#include "ui/KeloLookAndFeel.h"

#include "ui/GraphicsResource.h"
#include "ui/KeloSlider.h"
#include "ui/ProcessorViews.h"

KeloLookAndFeel::KeloLookAndFeel()
{
    setColour (meterColourId, juce::Colour (meterColour));
    // Without the typeface, JUCE's own default stays in place.
    if (auto regular = GraphicsResource::getInstance()->getTypeface (GraphicsResource::regular))
        setDefaultSansSerifTypeface (regular);
    // Every editor owns one of these, so the processors' diagnostic views are there for it.
    kelo::ui::installProcessorViews();
}

juce::Colour KeloLookAndFeel::scrollbarThumbColour (juce::Colour thumb, bool active)
{
    // Replaces the colour's alpha instead of scaling it: 0xd9 is about 85 percent, 0x99 is 60.
    return thumb.withAlpha ((juce::uint8) (active ? 0xd9 : 0x99));
}

juce::Rectangle<float> KeloLookAndFeel::scrollbarThumb (int x, int y, int width, int height, bool vertical, int start,
                                                        int size)
{
    // Centres the thumb across the bar: in a bar 10 wide it covers 3 to 7.
    constexpr float thickness = 4.0f;
    if (vertical)
        return {(float) x + ((float) width - thickness) * 0.5f, (float) start, thickness, (float) size};
    return {(float) start, (float) y + ((float) height - thickness) * 0.5f, (float) size, thickness};
}

juce::Rectangle<float> KeloLookAndFeel::textEditorFrame (int width, int height)
{
    // The half-pixel inset puts a one-pixel outline on whole pixels: a width of 100 spans 0.5 to
    // 99.5. The limit keeps an empty field from a negative size.
    return {0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1)};
}

void KeloLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width,
                                     int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                     bool isMouseOver, bool isMouseDown)
{
    g.setColour (scrollbarThumbColour (scrollbar.findColour (juce::ScrollBar::thumbColourId, false),
                                       isMouseOver || isMouseDown));
    g.fillRoundedRectangle (
        scrollbarThumb (x, y, width, height, isScrollbarVertical, thumbStartPosition, thumbSize), 2.0f);
}

void KeloLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& textEditor)
{
    // With false the lookup skips parent components and goes from the field to its look-and-feel.
    const auto colour = textEditor.findColour (juce::TextEditor::backgroundColourId, false);
    if (colour.getAlpha() == 0)
        return;
    g.setColour (colour);
    g.fillRoundedRectangle (textEditorFrame (width, height), 4.0f);
}

void KeloLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& textEditor)
{
    const auto colour = textEditor.findColour (juce::TextEditor::outlineColourId, false);
    if (colour.getAlpha() == 0)
        return;
    g.setColour (colour);
    g.drawRoundedRectangle (textEditorFrame (width, height), 4.0f, 1.0f);
}

int KeloLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    if (auto* kelo = dynamic_cast<KeloSlider*> (&slider))
        return kelo->getThumbRadius();

    const auto style = slider.getSliderStyle();
    const bool horizontal = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
    // Half the size across the track, at most 12: a horizontal slider 20 high gets 10, one 40 high
    // gets 12.
    return juce::jmin (12, (horizontal ? slider.getHeight() : slider.getWidth()) / 2);
}

juce::Slider::SliderLayout KeloLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    // The text box bounds from the V4 layout are kept; only the track area is replaced.
    auto layout = juce::LookAndFeel_V4::getSliderLayout (slider);
    if (auto* kelo = dynamic_cast<KeloSlider*> (&slider))
        layout.sliderBounds = kelo->getSliderBounds();
    return layout;
}
