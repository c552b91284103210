#include "products/space/KeloSpaceEditorLayout.h"

#include "products/individual/IndividualEditorLayout.h"

namespace KeloSpaceEditorLayout
{
juce::String getText()
{
    IndividualEditorLayout layout;
    layout.glow = "space-glow";
    layout.creditButtonsY = 527;
    layout.creditVersionY = 241;

    // clang-format off
    layout.controls = R"LAYOUT(
# Mode icons on one place, labels on one row.
widget *modeIcons[{i}]          space-icon-{i+1}   127   47   for=0..13
widget *modeLabels[{i}]         space-label-{i+1}  167  175   for=0..9
widget *modeLabels[{i}]         space-label-{i+1}  151  175   for=10..13

# Reverb and delay meters: input, ducking, output.
widget reverbInMeter[0]         space-meter-in      71  249
widget reverbInMeter[1]         space-meter-in      79  249
widget reverbDuckMeter[0]       space-meter-duck    96  250
widget reverbDuckMeter[1]       space-meter-duck   103  250
widget reverbOutMeter[0]        space-meter-out    128  236
widget reverbOutMeter[1]        space-meter-out    143  236
widget delayInMeter[0]          space-meter-in     238  249
widget delayInMeter[1]          space-meter-in     246  249
widget delayDuckMeter[0]        space-meter-duck   263  250
widget delayDuckMeter[1]        space-meter-duck   270  250
widget delayOutMeter[0]         space-meter-out    295  236
widget delayOutMeter[1]         space-meter-out    310  236

# Knobs and the tone slider.
widget dryKnob                  space-dry          197  465
widget spaceColorSlider         space-color         48  529
widget reverbKnob               space-knob          80  368
widget delayKnob                space-knob         244  368
)LAYOUT";

    layout.overlays = R"LAYOUT(
# The bypass overlay, the value labels, the delay mode and the glare over them all.
widget screenModOff             space-screen-mod-off 45  227
widget reverbDuckValue          -                  154  331   50 16
widget delayDuckValue           -                  323  331   50 16
widget reverbTimeValue          -                   83  493   96 24
widget delayTimeValue           -                  247  493   70 24
widget delayModeButton          delay-mode         321  499
widget glareImage               glare                2   62

# Value pop-ups.
valueEditor spaceColorSlider    value-editor-flip  189  571   lowerText
valueEditor reverbKnob          value-editor       106  341
valueEditor dryKnob             value-editor-dry   182  433
valueEditor delayKnob           value-editor       271  341
)LAYOUT";

    layout.tooltips = R"LAYOUT(
tooltip tooltip-delay           148  464   delayKnob
tooltip tooltip-reverb           66  464   reverbKnob
tooltip tooltip-delay-rate       71  373   delayTimeValue
tooltip tooltip-reverb-time     179  474   reverbTimeValue
tooltip tooltip-ducking          75  355   reverbDuckValue delayDuckValue
tooltip tooltip-space-color      55  440   spaceColorSlider
)LAYOUT";
    // clang-format on

    return layout.getText();
}
} // namespace KeloSpaceEditorLayout
