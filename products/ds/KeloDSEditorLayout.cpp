/*
 * Fills the shared IndividualEditorLayout with the de-esser's own rows and credit-screen heights,
 * then returns the text it assembles. The glare row follows the frequency display's so that the
 * glare is stacked above it.
 */
#include "products/ds/KeloDSEditorLayout.h"

#include "products/individual/IndividualEditorLayout.h"

namespace KeloDSEditorLayout
{
juce::String getText()
{
    IndividualEditorLayout layout; // no glow: the base has no mode display here
    // Goes with Stages::none in the processor, which creates no gain or mode parameters for such
    // controls.
    layout.withGainsAndModes = false;
    layout.creditButtonsY = 332;
    layout.creditVersionY = 176;

    // clang-format off
    layout.controls = R"LAYOUT(
# Gain-reduction meter and the amount knob.
widget deEssMeter               dyn-meter          294   81
widget deEssKnob                dyn-knob            67   86
)LAYOUT";

    layout.overlays = R"LAYOUT(
# The frequency display with the glare over its top.
widget deEssFreqValue           -                   80  293  133 33
widget glareImage               glare               79  292

# Value pop-up.
valueEditor deEssKnob           value-editor       122   65
)LAYOUT";

    layout.tooltips = R"LAYOUT(
tooltip tooltip-de-ess           97  235   deEssKnob
tooltip tooltip-ds                1   27   deEssMeter
tooltip tooltip-ds-focus        101  210   deEssFreqValue
)LAYOUT";
    // clang-format on

    return layout.getText();
}
} // namespace KeloDSEditorLayout
