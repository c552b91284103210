#include "products/comp/KeloCompEditorLayout.h"

#include "products/individual/IndividualEditorLayout.h"

namespace KeloCompEditorLayout
{
juce::String getText()
{
    IndividualEditorLayout layout;
    layout.glow = "dyn-glow";
    layout.creditButtonsY = 454;
    layout.creditVersionY = 207;

    // clang-format off
    layout.controls = R"LAYOUT(
# Mode icons on one place, labels centred on one row.
widget *modeIcons[{i}]          dyn-icon-{i+1}     102   31   for=0..6
widget *modeLabels[{i}]         dyn-label-{i+1}    173  172   for=0..4
widget *modeLabels[{i}]         dyn-label-{i+1}    151  173   for=5..6

# Gain reduction, the gate with its meter, the Comp knob.
widget compMeter                dyn-meter          157  228
widget gateMeter                gate-meter          64  229
widget gateSlider               gate-slider         52  236
widget compKnob                 dyn-knob           211  233
)LAYOUT";

    layout.overlays = R"LAYOUT(
# The bypass overlay, the colour display and the glare over them all.
widget screenModOff             dyn-screen-mod-off 214  430
widget compColorValue           -                  224  440  133 33
widget glareImage               glare                2   62

# Value pop-ups.
valueEditor compKnob            value-editor       266  214
valueEditor gateSlider          value-editor-large  51  510
)LAYOUT";

    layout.tooltips = R"LAYOUT(
tooltip tooltip-gr              102  146   compMeter
tooltip tooltip-comp            163  386   compKnob
tooltip tooltip-comp-color      163  361   compColorValue
tooltip tooltip-gate             52  127   gateSlider
)LAYOUT";
    // clang-format on

    return layout.getText();
}
} // namespace KeloCompEditorLayout
