/*
 * Stores the editor's design as one block of text with a row per item, so that positions can
 * change without touching component code. A widget row names a member path, a sprite and a
 * position; where the sprite is "-", width and height follow. Rows run from the background
 * upwards, so moving one changes what covers what. Many panel controls repeat every 273 units: the
 * trim knobs stand at 234, 507, 780 and 1053. Names after a panel's arrow must agree with the
 * strings ModuleDisplay::findComponent compares or passes on to its modes.
 */
#include "products/pro/KeloProEditorLayout.h"

namespace KeloProEditorLayout
{
// Returns a string literal with static lifetime, which callers must not free. Everything between
// the delimiters is data, including blank lines and rows starting with #, so a C++ comment placed
// there would become layout text. Ranges include both ends: for=0..6 yields seven icons, i = 0
// using dyn-icon-1 and i = 6 using dyn-icon-7, and the labels split the same seven into 0..4 and
// 5..6 to give them different x positions. Positions with in= are still editor coordinates: the
// gate thumb at 16, 591 lies 9 right of and 323 below the slider's corner at 7, 268.
const char* getText()
{
    // clang-format off
    return R"LAYOUT(
# Background, glows and header, lowest first.
widget backgroundImage           background          0    0
widget creditScreenBackground    credit-screen      -34  -13   in=creditScreen
widget dynDisplay->glow          dyn-glow            40   66
widget toneDisplay->glow         tone-glow          313   66
widget spaceDisplay->glow        space-glow         586   66
widget sfxDisplay->glow          sfx-glow           859   66
widget airGlow                   air-glow           339  274
widget airGlowVintage            air-glow-vintage   339  274
widget pluginLogoButton          plugin-logo          8   15
widget undoButton                undo-button        276   18
widget redoButton                redo-button        316   18
widget presetName                -                  419   17  205 42
widget presetPrevButton          prev-preset-button 624   17
widget presetNextButton          next-preset-button 666   17
widget presetSaveButton          save-button        718   18
widget tooltipToggleButton       tooltip-button     942   18
widget bypassButton              bypass-button      994   18

# Dynamics panel and controls.
widget dynDisplay->bypassButton      dyn-bypass-button  6  78
widget dynDisplay->header            dyn-header        87  81
widget dynDisplay->soloButton        solo-button      224  77
widget dynDisplay->prevModeButton    prev-mode         31 155
widget dynDisplay->nextModeButton    next-mode        233 155
widget *dynDisplay->modeIcons[{i}]   dyn-icon-{i+1}    48  88   for=0..6
widget *dynDisplay->modeLabels[{i}]  dyn-label-{i+1}   94 210   for=0..4
widget *dynDisplay->modeLabels[{i}]  dyn-label-{i+1}   69 210   for=5..6
widget *dynDisplay->modeSelectors[0] mode-selector    135 237
widget dynDisplay->trimKnob          trim             234 209
widget dynDisplay->trimEditor        -                226 234   41 12
widget compMeter                     -                 79 309    4 308
widget deEssMeter                    -                119 309    4 308
widget gateSlider                    -                  7 268   60 375
rect   gateSlider.meterBounds                          34 309    6 308
widget gateSlider.thumb              gate-handle       16 591   in=gateSlider
widget gateSlider.thumbMaxPlaceholder gate-handle      16 296   in=gateSlider
widget compKnob                      dyn-knob         155 279
widget deEssKnob                     dyn-knob         155 464

# Tone panel and controls.
widget toneDisplay->bypassButton      tone-bypass-button 279  78
widget toneDisplay->header            tone-header        360  81
widget toneDisplay->soloButton        solo-button        497  77
widget toneDisplay->prevModeButton    prev-mode          304 155
widget toneDisplay->nextModeButton    next-mode          506 155
widget *toneDisplay->modeIcons[{i}]   tone-icon-{i+1}    338  98   for=0..6
widget *toneDisplay->modeLabels[{i}]  tone-label-{i+1}   377 210   for=0..4
widget *toneDisplay->modeLabels[{i}]  tone-label-{i+1}   342 210   for=5..6
widget *toneDisplay->modeSelectors[0] mode-selector      408 237
widget toneDisplay->trimKnob          trim               507 209
widget toneDisplay->trimEditor        -                  499 234   41 12
widget airModeButton                  air-switch         495 574
widget eqCurveView                    -                  292 272  237 129
rect   eqCurveViewReferencePoints                        426 325   58  19
widget eqFFTDisplayButton             analyzer-button    286 372
widget eqSlider[0]                    eq-slider          288 417
widget eqSlider[1]                    eq-slider          356 417
widget eqSlider[2]                    eq-slider          424 417
widget airSlider                      air-slider         492 417
widget hpfSlider                      hpf-slider         312 599
widget lpfSlider                      lpf-slider         325 599

# Space panel and controls.
widget spaceDisplay->bypassButton      space-bypass-button 552  78
widget spaceDisplay->header            space-header        633  81
widget spaceDisplay->soloButton        solo-button         770  77
widget spaceDisplay->prevModeButton    prev-mode           577 155
widget spaceDisplay->nextModeButton    next-mode           779 155
widget *spaceDisplay->modeIcons[{i}]   space-icon-{i+1}    615  98   for=0..13
widget *spaceDisplay->modeLabels[{i}]  space-label-{i+1}   633 210   for=0..9
widget *spaceDisplay->modeLabels[{i}]  space-label-{i+1}   616 210   for=10..13
widget *spaceDisplay->modeSelectors[0] mode-selector       681 237
widget spaceDisplay->trimKnob          trim                780 209
widget spaceDisplay->trimEditor        -                   772 234   41 12
widget reverbInMeter[0]                space-meter-in      572 295
widget reverbInMeter[1]                space-meter-in      580 295
widget reverbDuckMeter[0]              space-meter-duck    598 296
widget reverbDuckMeter[1]              space-meter-duck    605 296
widget reverbOutMeter[0]               space-meter-out     624 282
widget reverbOutMeter[1]               space-meter-out     639 282
widget delayInMeter[0]                 space-meter-in      689 295
widget delayInMeter[1]                 space-meter-in      697 295
widget delayDuckMeter[0]               space-meter-duck    715 296
widget delayDuckMeter[1]               space-meter-duck    722 296
widget delayOutMeter[0]                space-meter-out     741 282
widget delayOutMeter[1]                space-meter-out     756 282
widget spaceColorSlider                space-color         588 591
widget reverbKnob                      space-knob          573 418
widget delayKnob                       space-knob          692 418

# Effects panel and controls, then the footer.
widget sfxDisplay->bypassButton      sfx-bypass-button  825  78
widget sfxDisplay->header            sfx-header         904  81
widget sfxDisplay->soloButton        solo-button       1043  77
widget sfxDisplay->prevModeButton    prev-mode          850 155
widget sfxDisplay->nextModeButton    next-mode         1052 155
widget *sfxDisplay->modeIcons[{i}]   sfx-icon-{i+1}     892  96   for=0..10
widget *sfxDisplay->modeLabels[{i}]  sfx-label-{i+1}    897 210   for=0..7
widget *sfxDisplay->modeLabels[{i}]  sfx-label-{i+1}    887 210   for=8..10
widget *sfxDisplay->modeSelectors[0] mode-selector      954 237
widget sfxDisplay->trimKnob          trim              1053 209
widget sfxDisplay->trimEditor        -                 1045 234   41 12
widget enhanceKnob                   sfx-knob           877 461
widget sfxKnob                       sfx-knob           877 269
widget inputKnob                     footer-knob          8 656
widget outputKnob                    footer-knob       1047 656
widget inputGainEditor               -                   49 669   59 16
widget outputGainEditor              -                  996 669   59 16
widget inputMeter[0]                 footer-meter       148 669
widget inputMeter[1]                 footer-meter       148 674
widget outputMeter[0]                footer-meter       816 669
widget outputMeter[1]                footer-meter       816 674

# Credit screen parts (editor coordinates: the credit screen covers the editor).
widget creditPdfButton     pdf-button        207 545   in=creditScreen
widget creditUpdateButton  update-button     449 545   in=creditScreen
widget creditSupportButton support-button    726 545   in=creditScreen
widget creditVersionLabel  -                   0 241  1094 32  in=creditScreen
widget uiScaleButtons[0]   gui-size-xs       425  30   in=creditScreen
widget uiScaleButtons[1]   gui-size-s        478  30   in=creditScreen
widget uiScaleButtons[2]   gui-size-default  525  30   in=creditScreen
widget uiScaleButtons[3]   gui-size-l        609  30   in=creditScreen
widget uiScaleButtons[4]   gui-size-xl       655  30   in=creditScreen
widget creditCloseButton   close-button       19  30   in=creditScreen

# Routing buttons, screen-off pictures, value displays, overlays.
widget spaceRouteButton   routing-space-post   829 265
widget filterRouteButton  routing-filter-post 1017 265
widget dynScreenModOff    dyn-screen-mod-off   148 404
widget toneScreenModOff   tone-screen-mod-off  292 272
widget spaceScreenModOff  space-screen-mod-off 565 272
widget compColorValue     -                    157 410   96 24
widget deEssFreqValue     -                    157 595   96 24
widget reverbDuckValue    -                    567 367  115 32
widget delayDuckValue     -                    685 367  115 32
widget reverbTimeValue    -                    575 543   96 24
widget delayTimeValue     -                    694 543   75 24
widget delayModeButton    delay-mode           768 549
widget bypassImage        bypass-overlay         0  73
widget glareImage         glare                  2  74

# Value editors.
valueEditor compKnob              value-editor       182 245
valueEditor deEssKnob             value-editor       182 430
valueEditor eqSlider[0]           value-editor       284 393
valueEditor eqSlider[1]           value-editor       352 393
valueEditor eqSlider[2]           value-editor       420 393
valueEditor airSlider             value-editor       488 393
valueEditor eqCurveView.points[0] value-editor       345 241
valueEditor eqCurveView.points[1] value-editor       402 241
valueEditor eqCurveView.points[2] value-editor       461 241
valueEditor gateSlider            value-editor-large   6 633  lowerText
valueEditor hpfSlider             value-editor-large 273 639  lowerText
valueEditor lpfSlider             value-editor-large 485 639  lowerText
valueEditor spaceColorSlider      value-editor-flip  659 639  lowerText
valueEditor reverbKnob            value-editor       600 389
valueEditor delayKnob             value-editor       719 389
valueEditor enhanceKnob           value-editor       932 442
valueEditor sfxKnob               value-editor       932 250

# Tooltips.
tooltip tooltip-bypass            862  61  bypassButton
tooltip tooltip-toggle            785  61  tooltipToggleButton
tooltip tooltip-save-new          633  61  presetSaveButton
tooltip tooltip-preset            520  61  presetPrevButton presetNextButton presetName
tooltip tooltip-history           211  61  undoButton redoButton
tooltip tooltip-de-ess            102 581  deEssKnob
tooltip tooltip-sfx-trim          844 131  sfxDisplay->trimKnob sfxDisplay->trimEditor
tooltip tooltip-space-trim        590 131  spaceDisplay->trimKnob spaceDisplay->trimEditor
tooltip tooltip-tone-trim         311 131  toneDisplay->trimKnob toneDisplay->trimEditor
tooltip tooltip-dynamics-trim      44 131  dynDisplay->trimKnob dynDisplay->trimEditor
tooltip tooltip-ds                 90 164  deEssMeter
tooltip tooltip-gr                 48 201  compMeter
tooltip tooltip-sfx-solo          821 113  sfxDisplay->soloButton
tooltip tooltip-sfx-bypass        817 113  sfxDisplay->bypassButton
tooltip tooltip-space-solo        537 113  spaceDisplay->soloButton
tooltip tooltip-space-bypass      544 113  spaceDisplay->bypassButton
tooltip tooltip-tone-solo         271 113  toneDisplay->soloButton
tooltip tooltip-tone-bypass       271 113  toneDisplay->bypassButton
tooltip tooltip-dyn-solo            0 113  dynDisplay->soloButton
tooltip tooltip-dyn-bypass          0 113  dynDisplay->bypassButton
tooltip tooltip-sfx-mode-select   788 122  *sfxDisplay->modeSelectors[*]
tooltip tooltip-space-mode-select 515 122  *spaceDisplay->modeSelectors[*]
tooltip tooltip-tone-mode-select  308 122  *toneDisplay->modeSelectors[*]
tooltip tooltip-dyn-mode-select    33 122  *dynDisplay->modeSelectors[*]
tooltip tooltip-comp              102 396  compKnob
tooltip tooltip-sfx               798 416  sfxKnob
tooltip tooltip-enhancer          798 608  enhanceKnob
tooltip tooltip-delay             596 529  delayKnob
tooltip tooltip-reverb            560 529  reverbKnob
tooltip tooltip-air               277 562  airSlider
tooltip tooltip-air-switch        352 595  airModeButton
tooltip tooltip-high              361 562  eqSlider[2]
tooltip tooltip-mid               294 562  eqSlider[1]
tooltip tooltip-low               265 562  eqSlider[0]
tooltip tooltip-filters           243 493  hpfSlider lpfSlider
tooltip tooltip-delay-rate        790 523  delayTimeValue
tooltip tooltip-tone-display      276 158  eqCurveView eqFFTDisplayButton
tooltip tooltip-reverb-time       670 523  reverbTimeValue
tooltip tooltip-ducking           544 398  reverbDuckValue delayDuckValue
tooltip tooltip-space-color       524 496  spaceColorSlider
tooltip tooltip-routing           665  97  spaceRouteButton filterRouteButton
tooltip tooltip-ds-focus          254 573  deEssFreqValue
tooltip tooltip-comp-color        254 387  compColorValue
tooltip tooltip-gate                7 179  gateSlider
tooltip tooltip-output            826 583  outputKnob outputGainEditor
tooltip tooltip-input               1 583  inputKnob inputGainEditor

# Preset pop-ups, topmost: each covers the editor; the numbers are its content panel.
popup *presetBrowser      419 67 289 273
popup *deletePresetDialog 419 67 289 147
popup *savePresetDialog   377 67 418 200
)LAYOUT";
    // clang-format on
}
} // namespace KeloProEditorLayout
