/*
 * Holds the SFX editor's layout as a text table, which the editor passes to applyLayout once its
 * knobs are bound. Each row starts with its kind, then names a component or picture and gives its
 * figures. Widgets and value editors give a picture and a position, tooltips list the components
 * they belong to, and pop-ups give a content panel. The names are plain text that the compiler
 * does not check, so renaming a component or picture needs the same change here.
 */
#include "products/sfx/KeloSFXEditorLayout.h"

namespace KeloSFXEditorLayout
{
// Returns a string literal, which lives as long as the program and must not be freed. The "#" rows
// are part of that text, so its reader has to handle them. Row order matters where pictures
// overlap: sfxKnob comes after enhanceKnob to lie over it. A "for" range repeats a row: modeIcons
// with 0..10 gives eleven, from index 0 with sfx-icon-1 to index 10 with sfx-icon-11. The labels
// need two rows because indices 0 to 7 sit at x 159 and 8 to 10 at x 151. Widgets with "-" for a
// picture state their size, as presetName does with 101 by 34.
const char* getText()
{
    // clang-format off
    return R"LAYOUT(
# Background, glow and header, lowest first.
widget backgroundImage          background           0    0
widget creditScreenBackground   credit-screen        0    0   in=creditScreen
widget moduleGlow               sfx-glow           154   65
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

# Mode display: every icon on one place, labels of one width on one place.
widget prevModeButton           prev-mode           40  111
widget nextModeButton           next-mode          371  111
widget *modeSelectors[0]        mode-selector      208  196
widget inputMeterLabel          in-label            58  194
widget outputMeterLabel         out-label          349  194
widget *modeIcons[{i}]          sfx-icon-{i+1}     133   45   for=0..10
widget *modeLabels[{i}]         sfx-label-{i+1}    159  174   for=0..7
widget *modeLabels[{i}]         sfx-label-{i+1}    151  174   for=8..10

# The two knobs; the SFX knob lies over the Enhance knob where they overlap.
widget enhanceKnob              sfx-knob           205  233
widget sfxKnob                  sfx-knob            15  233

# Credit screen.
widget creditPdfButton          pdf-button          71  415   in=creditScreen
widget creditUpdateButton       update-button      181  415   in=creditScreen
widget creditSupportButton      support-button     289  415   in=creditScreen
widget creditVersionLabel       -                    0  241  420 32   in=creditScreen
widget uiScaleButtons[0]        gui-size-xs         89   22   in=creditScreen
widget uiScaleButtons[1]        gui-size-s         142   22   in=creditScreen
widget uiScaleButtons[2]        gui-size-default   189   22   in=creditScreen
widget uiScaleButtons[3]        gui-size-l         273   22   in=creditScreen
widget uiScaleButtons[4]        gui-size-xl        319   22   in=creditScreen
widget creditCloseButton        close-button        16   23   in=creditScreen

# The glare over the mode display.
widget glareImage               glare                2   61

# Value pop-ups.
valueEditor enhanceKnob         value-editor       279  212
valueEditor sfxKnob             value-editor        92  212

# Tooltips.
tooltip tooltip-bypass          200   47   bypassButton
tooltip tooltip-toggle          113   47   tooltipToggleButton
tooltip tooltip-save-new        125   47   presetSaveButton
tooltip tooltip-preset           82   47   presetPrevButton presetNextButton presetName
tooltip tooltip-history          29   47   undoButton redoButton
tooltip tooltip-input             4   95   inputKnob inputGainEditor
tooltip tooltip-output          153  196   outputKnob outputGainEditor
tooltip tooltip-mode-select      75  196   *modeSelectors[*]
tooltip tooltip-enhancer        146  420   enhanceKnob
tooltip tooltip-sfx              68  419   sfxKnob

# Preset pop-ups: each covers the editor; the figures are its content panel.
popup *presetBrowser             66   54  289 273
popup *deletePresetDialog        66   54  289 147
popup *savePresetDialog           1   54  418 200
)LAYOUT";
    // clang-format on
}
} // namespace KeloSFXEditorLayout
