/*
 * Holds the editor's whole layout as one text, which initUI_gen applies after the controls are
 * bound and before anything that depends on their size is set. A widget row gives a member path,
 * an image and a position; where the image is "-", a width and height follow, as no picture
 * supplies them. Paths are plain strings looked up at run time, so renaming a control in the
 * editor or its panel needs the same change here, and the compiler will not notice a mismatch.
 * Pop-ups and tooltips refer to their widgets by the same paths.
 */
#include "products/space/KeloSpaceEditorLayout.h"

namespace KeloSpaceEditorLayout
{
const char* getText()
{
    // clang-format off
    return R"LAYOUT(
# Background, glow and header, lowest first.
widget backgroundImage          background           0    0
widget creditScreenBackground   credit-screen        0    0   in=creditScreen
widget moduleGlow               space-glow         154   65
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

# Mode display: every icon on one place, every label on one row.
widget prevModeButton           prev-mode           40  111
widget nextModeButton           next-mode          371  111
widget *modeSelectors[0]        mode-selector      208  196
widget inputMeterLabel          in-label            58  194
widget outputMeterLabel         out-label          349  194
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

# Credit screen.
widget creditPdfButton          pdf-button          71  527   in=creditScreen
widget creditUpdateButton       update-button      181  527   in=creditScreen
widget creditSupportButton      support-button     289  527   in=creditScreen
widget creditVersionLabel       -                    0  241  420 32   in=creditScreen
widget uiScaleButtons[0]        gui-size-xs         89   22   in=creditScreen
widget uiScaleButtons[1]        gui-size-s         142   22   in=creditScreen
widget uiScaleButtons[2]        gui-size-default   189   22   in=creditScreen
widget uiScaleButtons[3]        gui-size-l         273   22   in=creditScreen
widget uiScaleButtons[4]        gui-size-xl        319   22   in=creditScreen
widget creditCloseButton        close-button        15   21   in=creditScreen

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

# Tooltips.
tooltip tooltip-bypass          200   47   bypassButton
tooltip tooltip-toggle          113   47   tooltipToggleButton
tooltip tooltip-save-new        125   47   presetSaveButton
tooltip tooltip-preset           82   47   presetPrevButton presetNextButton presetName
tooltip tooltip-history          29   47   undoButton redoButton
tooltip tooltip-input             4   95   inputKnob inputGainEditor
tooltip tooltip-output          153  196   outputKnob outputGainEditor
tooltip tooltip-mode-select      75  196   *modeSelectors[*]
tooltip tooltip-delay           148  464   delayKnob
tooltip tooltip-reverb           66  464   reverbKnob
tooltip tooltip-delay-rate       71  373   delayTimeValue
tooltip tooltip-reverb-time     179  474   reverbTimeValue
tooltip tooltip-ducking          75  355   reverbDuckValue delayDuckValue
tooltip tooltip-space-color      55  440   spaceColorSlider

# Preset pop-ups: each covers the editor; the figures are its content panel.
popup *presetBrowser             66   54  289 273
popup *deletePresetDialog        66   54  289 147
popup *savePresetDialog           1   54  418 200
)LAYOUT";
    // clang-format on
}
} // namespace KeloSpaceEditorLayout
