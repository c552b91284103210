#include "products/sfx/KeloSFXEditorLayout.h"

#include "products/individual/IndividualEditorLayout.h"

namespace KeloSFXEditorLayout
{
juce::String getText()
{
    IndividualEditorLayout layout;
    layout.glow = "sfx-glow";
    layout.creditButtonsY = 415;
    layout.creditVersionY = 241;
    layout.creditClose = {16, 23};

    // clang-format off
    layout.controls = R"LAYOUT(
# Mode icons on one place, labels of one width on one place.
widget *modeIcons[{i}]          sfx-icon-{i+1}     133   45   for=0..10
widget *modeLabels[{i}]         sfx-label-{i+1}    159  174   for=0..7
widget *modeLabels[{i}]         sfx-label-{i+1}    151  174   for=8..10

# The two knobs; the SFX knob lies over the Enhance knob where they overlap.
widget enhanceKnob              sfx-knob           205  233
widget sfxKnob                  sfx-knob            15  233
)LAYOUT";

    layout.overlays = R"LAYOUT(
# The glare over the mode display.
widget glareImage               glare                2   61

# Value pop-ups.
valueEditor enhanceKnob         value-editor       279  212
valueEditor sfxKnob             value-editor        92  212
)LAYOUT";

    layout.tooltips = R"LAYOUT(
tooltip tooltip-enhancer        146  420   enhanceKnob
tooltip tooltip-sfx              68  419   sfxKnob
)LAYOUT";
    // clang-format on

    return layout.getText();
}
} // namespace KeloSFXEditorLayout
