#include "products/ds/KeloDSEditorLayout.h"

namespace KeloDSEditorLayout
{
const char* getText()
{
    // clang-format off
    return R"LAYOUT(
# Background and header, lowest first.
widget backgroundImage          background           0    0
widget creditScreenBackground   credit-screen        0    0   in=creditScreen
widget pluginLogoButton         plugin-logo          1    8
widget undoButton               undo-button        110   13
widget redoButton               redo-button        133   13
widget presetName               -                  170   13  101 34
widget presetSaveButton         save-button        275   13
widget tooltipToggleButton      tooltip-button     327   13
widget bypassButton             bypass-button      374   13

# Gain-reduction meter and the amount knob.
widget deEssMeter               dyn-meter          294   81
widget deEssKnob                dyn-knob            67   86

# Credit screen.
widget creditPdfButton          pdf-button          71  332   in=creditScreen
widget creditUpdateButton       update-button      181  332   in=creditScreen
widget creditSupportButton      support-button     289  332   in=creditScreen
widget creditVersionLabel       -                    0  176  420 32   in=creditScreen
widget uiScaleButtons[0]        gui-size-xs         89   22   in=creditScreen
widget uiScaleButtons[1]        gui-size-s         142   22   in=creditScreen
widget uiScaleButtons[2]        gui-size-default   189   22   in=creditScreen
widget uiScaleButtons[3]        gui-size-l         273   22   in=creditScreen
widget uiScaleButtons[4]        gui-size-xl        319   22   in=creditScreen
widget creditCloseButton        close-button        15   21   in=creditScreen

# The frequency display with the glare over its top.
widget deEssFreqValue           -                   80  293  133 33
widget glareImage               glare               79  292

# Value pop-up.
valueEditor deEssKnob           value-editor       122   65

# Tooltips.
tooltip tooltip-bypass          200   47   bypassButton
tooltip tooltip-toggle          113   47   tooltipToggleButton
tooltip tooltip-save-new        125   47   presetSaveButton
tooltip tooltip-preset           82   47   presetPrevButton presetNextButton presetName
tooltip tooltip-history          29   47   undoButton redoButton
tooltip tooltip-de-ess           97  235   deEssKnob
tooltip tooltip-ds                1   27   deEssMeter
tooltip tooltip-ds-focus        101  210   deEssFreqValue

# Preset pop-ups: each covers the editor; the figures are its content panel.
popup *presetBrowser             66   54  289 273
popup *deletePresetDialog        66   54  289 147
popup *savePresetDialog           1   54  418 200
)LAYOUT";
    // clang-format on
}
} // namespace KeloDSEditorLayout
