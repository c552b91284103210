#include "products/tone/KeloToneEditorLayout.h"

#include "products/individual/IndividualEditorLayout.h"

namespace KeloToneEditorLayout
{
juce::String getText()
{
    IndividualEditorLayout layout;
    layout.glow = "tone-glow";
    layout.creditButtonsY = 519;
    layout.creditVersionY = 241;

    // clang-format off
    layout.underHeader = R"LAYOUT(
# The air glows lie under every control.
widget airGlow                  air-glow           153  229
widget airGlowVintage           air-glow-vintage   153  229
)LAYOUT";

    layout.controls = R"LAYOUT(
# Mode icons on one place, labels centred on one row.
widget *modeIcons[{i}]          tone-icon-{i+1}    124   46   for=0..6
widget *modeLabels[{i}]         tone-label-{i+1}   182  175   for=0..4
widget *modeLabels[{i}]         tone-label-{i+1}   151  175   for=5..6

# Air switch, EQ curve with its reference points (middle band centre, 0 dB line,
# band spacing, pixels per 6 dB), analyser button, sliders.
widget airModeButton            air-switch-ind     389  274
widget eqCurveView              -                   44  229  332 125
rect   eqCurveViewReferencePoints                  217  280   75  19
widget eqFFTDisplayButton       analyzer-button     42  326
widget eqSlider[0]              eq-slider           66  366
widget eqSlider[1]              eq-slider          147  366
widget eqSlider[2]              eq-slider          228  366
widget airSlider                air-slider         309  366
# The filter sliders share one track; the low-pass lies on top.
widget hpfSlider                hpf-slider          28  528
widget lpfSlider                lpf-slider          47  528
)LAYOUT";

    layout.overlays = R"LAYOUT(
# The bypass overlay over the EQ display, and the glare over every control.
widget screenModOff             tone-screen-mod-off 44  227
widget glareImage               glare                2   61

# Value pop-ups: the sliders', then the curve points' (which stand at y 198).
valueEditor eqSlider[0]            value-editor        61  340
valueEditor eqSlider[1]            value-editor       142  340
valueEditor eqSlider[2]            value-editor       223  340
valueEditor airSlider              value-editor       304  340
valueEditor eqCurveView.points[0]  value-editor       120  198
valueEditor eqCurveView.points[1]  value-editor       193  198
valueEditor eqCurveView.points[2]  value-editor       268  198
valueEditor hpfSlider              value-editor-large  27  564   lowerText
valueEditor lpfSlider              value-editor-large 330  564   lowerText
)LAYOUT";

    layout.tooltips = R"LAYOUT(
tooltip tooltip-tone-display     79  108   eqCurveView eqFFTDisplayButton
tooltip tooltip-air-switch       45  327   airModeButton
tooltip tooltip-air              94  512   airSlider
tooltip tooltip-high            166  512   eqSlider[2]
tooltip tooltip-mid              85  512   eqSlider[1]
tooltip tooltip-low              43  512   eqSlider[0]
tooltip tooltip-filters          49  425   hpfSlider lpfSlider
)LAYOUT";
    // clang-format on

    return layout.getText();
}
} // namespace KeloToneEditorLayout
