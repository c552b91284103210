/*
 * Supplies the layout text that the editor's initUI_gen passes to applyLayout, after initUI_pregen
 * has bound the controls and before initUI_postgen adjusts the placed ones. A row opens with its
 * kind (widget, valueEditor, tooltip or popup), then names a member path or an image, then gives a
 * position in design pixels. Widget rows run from the back of the stack to the front, so moving a
 * row can change what covers what. Paths have to keep matching names the editor can find: its
 * findProductComponent hands them to the dynamics panel, so renaming a control there means
 * changing its rows here too.
 */
#include "products/comp/KeloCompEditorLayout.h"

namespace KeloCompEditorLayout
{
// Returns a string literal, so the pointer stays valid for the whole run and the caller frees
// nothing. Everything between the delimiters is data, the # lines included; a C++ comment placed
// inside would become part of the text. A widget without an image has "-" and gives width and
// height after its position, as presetName does with 101 by 34. A for= range includes both ends:
// 0..4 and 5..6 together cover seven mode labels, and i = 5 puts dyn-label-6 on modeLabels[5] at
// 151, 173. Panels have to fit the 420 pixel width: savePresetDialog's ends at 1 + 418 = 419.
const char* getText()
{
    // clang-format off
    return R"LAYOUT(
# Background, glow and header, lowest first.
widget backgroundImage          background           0    0
widget creditScreenBackground   credit-screen        0    0   in=creditScreen
widget moduleGlow               dyn-glow           154   65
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

# Mode display: every icon on one place, labels centred on one row.
widget prevModeButton           prev-mode           40  111
widget nextModeButton           next-mode          371  111
widget *modeSelectors[0]        mode-selector      208  196
widget inputMeterLabel          in-label            58  194
widget outputMeterLabel         out-label          349  194
widget *modeIcons[{i}]          dyn-icon-{i+1}     102   31   for=0..6
widget *modeLabels[{i}]         dyn-label-{i+1}    173  172   for=0..4
widget *modeLabels[{i}]         dyn-label-{i+1}    151  173   for=5..6

# Gain reduction, the gate with its meter, the Comp knob.
widget compMeter                dyn-meter          157  228
widget gateMeter                gate-meter          64  229
widget gateSlider               gate-slider         52  236
widget compKnob                 dyn-knob           211  233

# Credit screen.
widget creditPdfButton          pdf-button          71  454   in=creditScreen
widget creditUpdateButton       update-button      181  454   in=creditScreen
widget creditSupportButton      support-button     289  454   in=creditScreen
widget creditVersionLabel       -                    0  207  420 32   in=creditScreen
widget uiScaleButtons[0]        gui-size-xs         89   22   in=creditScreen
widget uiScaleButtons[1]        gui-size-s         142   22   in=creditScreen
widget uiScaleButtons[2]        gui-size-default   189   22   in=creditScreen
widget uiScaleButtons[3]        gui-size-l         273   22   in=creditScreen
widget uiScaleButtons[4]        gui-size-xl        319   22   in=creditScreen
widget creditCloseButton        close-button        15   21   in=creditScreen

# The bypass overlay, the colour display and the glare over them all.
widget screenModOff             dyn-screen-mod-off 214  430
widget compColorValue           -                  224  440  133 33
widget glareImage               glare                2   62

# Value pop-ups.
valueEditor compKnob            value-editor       266  214
valueEditor gateSlider          value-editor-large  51  510

# Tooltips.
tooltip tooltip-bypass          200   47   bypassButton
tooltip tooltip-toggle          113   47   tooltipToggleButton
tooltip tooltip-save-new        125   47   presetSaveButton
tooltip tooltip-preset           82   47   presetPrevButton presetNextButton presetName
tooltip tooltip-history          29   47   undoButton redoButton
tooltip tooltip-input             4   95   inputKnob inputGainEditor
tooltip tooltip-output          153  196   outputKnob outputGainEditor
tooltip tooltip-mode-select      75  196   *modeSelectors[*]
tooltip tooltip-gr              102  146   compMeter
tooltip tooltip-comp            163  386   compKnob
tooltip tooltip-comp-color      163  361   compColorValue
tooltip tooltip-gate             52  127   gateSlider

# Preset pop-ups: each covers the editor; the figures are its content panel.
popup *presetBrowser             66   54  289 273
popup *deletePresetDialog        66   54  289 147
popup *savePresetDialog           1   54  418 200
)LAYOUT";
    // clang-format on
}
} // namespace KeloCompEditorLayout
