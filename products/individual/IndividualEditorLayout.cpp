/*
 * Joins the shared layout rows and one product's own rows into a single table text. Rows stack in
 * the order they are written, so getText appends the header, gains and modes, product controls,
 * credit screen, overlays, tooltips and pop-ups from the lowest to the highest. Names starting
 * with $ in the shared blocks are filled from the struct's fields on the way.
 */
#include "products/individual/IndividualEditorLayout.h"

namespace
{
// clang-format off
const char* const header = R"LAYOUT(
# Background, glow and header, lowest first.
widget backgroundImage          background           0    0
widget creditScreenBackground   credit-screen        0    0   in=creditScreen
$glow
$underHeader
widget pluginLogoButton         plugin-logo          1    8
widget undoButton               undo-button        110   13
widget redoButton               redo-button        133   13
widget presetName               -                  170   13  101 34
widget presetSaveButton         save-button        275   13
widget tooltipToggleButton      tooltip-button     327   13
widget bypassButton             bypass-button      374   13
)LAYOUT";

// A row gives the member path, the image and the top left corner; rows with "-" for the image also
// give a width and height. The 31 x 10 gain fields are the size styleGainEditor fits its font to,
// so change the two together.
const char* const gainsAndModes = R"LAYOUT(
# Input and output gains with their meters.
widget inputKnob                trim                16  168
widget outputKnob               trim               379  168
widget inputGainEditor          -                   13  193   31 10
widget outputGainEditor         -                  376  193   31 10
widget inputMeter[0]            trim-meter          52  168
widget inputMeter[1]            trim-meter          58  168
widget outputMeter[0]           trim-meter         349  168
widget outputMeter[1]           trim-meter         355  168

# Mode display: the step buttons, the first selector (the base lays out the row after
# it) and the meter labels; the product's icons and labels follow.
widget prevModeButton           prev-mode           40  111
widget nextModeButton           next-mode          371  111
widget *modeSelectors[0]        mode-selector      208  196
widget inputMeterLabel          in-label            58  194
widget outputMeterLabel         out-label          349  194
)LAYOUT";

// The $ figures are replaced in getText. A new one needs its own replace there, or its name stays
// in the table as text.
const char* const creditScreen = R"LAYOUT(
# Credit screen.
widget creditPdfButton          pdf-button          71  $buttonsY   in=creditScreen
widget creditUpdateButton       update-button      181  $buttonsY   in=creditScreen
widget creditSupportButton      support-button     289  $buttonsY   in=creditScreen
widget creditVersionLabel       -                    0  $versionY  420 32   in=creditScreen
widget uiScaleButtons[0]        gui-size-xs         89   22   in=creditScreen
widget uiScaleButtons[1]        gui-size-s         142   22   in=creditScreen
widget uiScaleButtons[2]        gui-size-default   189   22   in=creditScreen
widget uiScaleButtons[3]        gui-size-l         273   22   in=creditScreen
widget uiScaleButtons[4]        gui-size-xl        319   22   in=creditScreen
widget creditCloseButton        close-button        $closeX   $closeY   in=creditScreen
)LAYOUT";

const char* const headerTooltips = R"LAYOUT(
# Tooltips.
tooltip tooltip-bypass          200   47   bypassButton
tooltip tooltip-toggle          113   47   tooltipToggleButton
tooltip tooltip-save-new        125   47   presetSaveButton
tooltip tooltip-preset           82   47   presetPrevButton presetNextButton presetName
tooltip tooltip-history          29   47   undoButton redoButton
)LAYOUT";

// These paths are looked up among the gains and modes only when the processor has those stages, so
// withGainsAndModes has to agree with its Stages.
const char* const gainAndModeTooltips = R"LAYOUT(
tooltip tooltip-input             4   95   inputKnob inputGainEditor
tooltip tooltip-output          153  196   outputKnob outputGainEditor
tooltip tooltip-mode-select      75  196   *modeSelectors[*]
)LAYOUT";

const char* const presetPopUps = R"LAYOUT(
# Preset pop-ups: each covers the editor; the figures are its content panel.
popup *presetBrowser             66   54  289 273
popup *deletePresetDialog        66   54  289 147
popup *savePresetDialog           1   54  418 200
)LAYOUT";
// clang-format on
} // namespace

juce::String IndividualEditorLayout::getText() const
{
    // A glow named "mode-glow" gives the row "widget moduleGlow mode-glow 154 65"; an empty one
    // leaves a blank line in the header.
    const auto glowRow = glow.isEmpty() ? juce::String() : "widget moduleGlow               " + glow + "  154   65";

    juce::String text;
    // The shared blocks begin and end with a line break, so the product's strings joined between
    // them need none at their own ends.
    text << juce::String (header).replace ("$glow", glowRow).replace ("$underHeader", underHeader);
    if (withGainsAndModes)
        text << gainsAndModes;
    text << controls;
    // With creditButtonsY at 200, all three button rows get 200, since replace changes every
    // occurrence. Only this block is searched: a $ name in the product's own rows is left as it
    // stands.
    text << juce::String (creditScreen)
                .replace ("$buttonsY", juce::String (creditButtonsY))
                .replace ("$versionY", juce::String (creditVersionY))
                .replace ("$closeX", juce::String (creditClose.x))
                .replace ("$closeY", juce::String (creditClose.y));
    text << overlays;
    text << headerTooltips;
    if (withGainsAndModes)
        text << gainAndModeTooltips;
    text << tooltips;
    // Last, so that an open pop-up lies over everything else, tooltips included.
    text << presetPopUps;
    return text;
}
