/*
 * Holds the editor's layout as one block of text compiled into the binary; the editor passes it to
 * applyLayout between binding its panel and finishing it. A line's first word gives its kind:
 * widget, rect, valueEditor, tooltip or popup. The paths and image names are plain text that the
 * compiler does not check, so renaming a member or an image means changing its lines here too.
 * Line order matters as well: tone-screen-mod-off comes after the EQ widgets in order to cover
 * them, and moving it up would put it beneath them.
 */
#include "products/tone/KeloToneEditorLayout.h"

namespace KeloToneEditorLayout
{
// The pointer is to a string literal: it stays valid for the whole run and must not be freed. The
// text may hold quotes and backslashes as they are, but not the closing delimiter. A line with
// for= stands for several widgets: for=0..6 gives modeIcons[0] the image tone-icon-1 and
// modeIcons[6] tone-icon-7. Widgets with "-" for an image carry a width and height after x and y,
// as presetName does with 101 by 34. The reference points put the middle band at x 217, its
// neighbours 75 away at 142 and 292, and +6 dB 19 pixels above the 0 dB line, at y 261.
const char* getText()
{
    // clang-format off
    return R"LAYOUT(
# Background, glows and header, lowest first: the air glows lie under every control.
widget backgroundImage          background           0    0
widget creditScreenBackground   credit-screen        0    0   in=creditScreen
widget moduleGlow               tone-glow          154   65
widget airGlow                  air-glow           153  229
widget airGlowVintage           air-glow-vintage   153  229
widget pluginLogoButton         plugin-logo          1    8
widget undoButton               undo-button        110   13
widget redoButton               redo-button        133   13
widget presetName               -                  170   13  101 34
widget presetSaveButton         save-button        275   13
widget tooltipToggleButton      tooltip-button     327   13
widget bypassButton             bypass-button      374   13

# Input and output gains with their meters.
widget inputKnob                trim                16  168
widget outputKnob               trim               379  168
widget inputGainEditor          -                   13  193   31 10
widget outputGainEditor         -                  376  193   31 10
widget inputMeter[0]            trim-meter          52  168
widget inputMeter[1]            trim-meter          58  168
widget outputMeter[0]           trim-meter         349  168
widget outputMeter[1]           trim-meter         355  168

# Mode display: every icon on one place, every label centred on one row.
widget prevModeButton           prev-mode           40  111
widget nextModeButton           next-mode          371  111
widget *modeSelectors[0]        mode-selector      208  196
widget inputMeterLabel          in-label            58  194
widget outputMeterLabel         out-label          349  194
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

# Credit screen.
widget creditPdfButton          pdf-button          71  519   in=creditScreen
widget creditUpdateButton       update-button      181  519   in=creditScreen
widget creditSupportButton      support-button     289  519   in=creditScreen
widget creditVersionLabel       -                    0  241  420 32   in=creditScreen
widget uiScaleButtons[0]        gui-size-xs         89   22   in=creditScreen
widget uiScaleButtons[1]        gui-size-s         142   22   in=creditScreen
widget uiScaleButtons[2]        gui-size-default   189   22   in=creditScreen
widget uiScaleButtons[3]        gui-size-l         273   22   in=creditScreen
widget uiScaleButtons[4]        gui-size-xl        319   22   in=creditScreen
widget creditCloseButton        close-button        15   21   in=creditScreen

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

# Tooltips.
tooltip tooltip-bypass          200   47   bypassButton
tooltip tooltip-toggle          113   47   tooltipToggleButton
tooltip tooltip-save-new        125   47   presetSaveButton
tooltip tooltip-preset           82   47   presetPrevButton presetNextButton presetName
tooltip tooltip-history          29   47   undoButton redoButton
tooltip tooltip-input             4   95   inputKnob inputGainEditor
tooltip tooltip-output          153  196   outputKnob outputGainEditor
tooltip tooltip-mode-select      75  196   *modeSelectors[*]
tooltip tooltip-tone-display     79  108   eqCurveView eqFFTDisplayButton
tooltip tooltip-air-switch       45  327   airModeButton
tooltip tooltip-air              94  512   airSlider
tooltip tooltip-high            166  512   eqSlider[2]
tooltip tooltip-mid              85  512   eqSlider[1]
tooltip tooltip-low              43  512   eqSlider[0]
tooltip tooltip-filters          49  425   hpfSlider lpfSlider

# Preset pop-ups: each covers the editor; the figures are its content panel.
popup *presetBrowser             66   54  289 273
popup *deletePresetDialog        66   54  289 147
popup *savePresetDialog           1   54  418 200
)LAYOUT";
    // clang-format on
}
} // namespace KeloToneEditorLayout
