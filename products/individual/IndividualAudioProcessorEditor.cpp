/*
 * Binds the controls that single-module editors share to the processor's parameters and meters,
 * and switches them between their normal and bypassed looks. initUI_pregen binds and styles the
 * gains, the layout then asks findComponent for the widgets it places, and initUI_postgen
 * completes the mode row. bypassStateChanged greys the gains and modes and drives the overlay.
 * With Stages::none the gain and mode steps are skipped and the overlay remains.
 */
#include "products/individual/IndividualAudioProcessorEditor.h"

#include "ui/KeloSlider.h"
#include "ui/PopUpModal.h"
#include "ui/SpriteCell.h"
#include "ui/SpriteComponentBase.h"
#include "ui/Tooltip.h"
#include "ui/ValueEditor.h"

#include <iterator>

namespace
{
// Value displays' text colours (ARGB) by state: normal, under the mouse, pressed, disabled;
// and while typing.
constexpr juce::uint32 valueDisplayColours[] = {0xbfc3f8ff, 0xd9c3f8ff, 0xffc3f8ff, 0x804a4d61};
constexpr juce::uint32 valueTypingColour = 0xffc3f8ff;

void styleGainEditor (EditableParamValue& e, juce::RangedAudioParameter* p, TargetedUndoManagerReference* undo)
{
    // A point height of 9 in a 31 x 10 field: no indents or border, and a slightly narrow
    // face, so that "-12.0 dB" fits unclipped.
    e.setIndents (0, 0);
    e.setBorder ({});
    e.applyFontToAllText (e.getFont().withPointHeight (8.5f).withExtraKerningFactor (0.0f).withHorizontalScale (0.85f));
    e.setControlParameter (p, undo);
    e.setShowLabel (true);
    e.setSpaceBeforeLabel (true);
    e.setStateAlpha (EditableParamValue::normalState, 0.6f);
    e.setStateAlpha (EditableParamValue::mouseOverState, 0.7f);
    e.setStateAlpha (EditableParamValue::focusedState, 0.8f);
    e.setStateAlpha (EditableParamValue::disabledState, 0.4f);
    e.updateText();
}
} // namespace

// modeDisplay takes the processor's mode parameter and list here, so the processor's init must
// have run before an editor is made. The initialiser reads p because individualProcessor is
// declared after modeDisplay and is not bound yet.
IndividualAudioProcessorEditor::IndividualAudioProcessorEditor (IndividualAudioProcessor& p, int width, int height)
    : KeloAudioProcessorEditor (p, width, height)
    , modeDisplay (p.modeParameter, p.modeList, undoManagerReference)
    , individualProcessor (p)
{
    p.setMetersViewed (true);
}

IndividualAudioProcessorEditor::~IndividualAudioProcessorEditor()
{
    // Pairs with the constructor's call, so that the meters stop following the signal once the
    // editor closes.
    individualProcessor.setMetersViewed (false);
    // The animator belongs to the Desktop and outlives this editor, so a running fade is ended
    // while screenModOff still exists.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&screenModOff, false);
}

//==============================================================================
void IndividualAudioProcessorEditor::initUI_pregen()
{
    if (!individualProcessor.hasGainsMetersAndModes())
        return;

    auto& p = individualProcessor;
    auto* undo = &undoManagerReference;

    gains.bind (p.inputGainParameter, p.outputGainParameter, p.getInputMeter(), p.getOutputMeter(), undo);
    for (auto* knob : {&gains.inputKnob, &gains.outputKnob})
        knob->setSkewFactor (1.0, true);

    styleGainEditor (gains.inputGainEditor, p.inputGainParameter, undo);
    styleGainEditor (gains.outputGainEditor, p.outputGainParameter, undo);
}

void IndividualAudioProcessorEditor::initUI_postgen()
{
    if (!individualProcessor.hasGainsMetersAndModes())
        return;

    // Has to follow the layout, which places the first mode selector; the rest of the row is laid
    // out from it.
    modeDisplay.finishLayout (*this, "*");
}

void IndividualAudioProcessorEditor::bypassStateChanged (bool bypassed)
{
    if (individualProcessor.hasGainsMetersAndModes())
        showGainsAndModesBypassed (bypassed);
    showOverlay (bypassed);
}

void IndividualAudioProcessorEditor::showGainsAndModesBypassed (bool bypassed)
{
    for (auto* knob : {&gains.inputKnob, &gains.outputKnob})
    {
        knob->setEnabled (!bypassed);
        if (bypassed)
            knob->setLook (3);
        else
            knob->setLooks (0, 1, 2);
    }
    gains.inputGainEditor.setEnabled (!bypassed);
    gains.outputGainEditor.setEnabled (!bypassed);

    // Both meter labels keep column 0 and change row: 0 is the normal look, 1 the bypassed one.
    const int row = bypassed ? 1 : 0;
    setSpriteCell (inputMeterLabel, 0, row);
    setSpriteCell (outputMeterLabel, 0, row);
    modeDisplay.showActive (!bypassed, !bypassed);
    moduleGlow.setVisible (!bypassed);
}

void IndividualAudioProcessorEditor::showOverlay (bool bypassed)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    if (!bypassed)
    {
        // At once, even half-way through a fade in: the fade must not bring it back.
        animator.cancelAnimation (&screenModOff, false);
        // Zero alpha is also what the test below looks for, so the next bypass can fade in again.
        screenModOff.setAlpha (0.0f);
        return;
    }
    // Only from fully transparent, so that a repeated notification does not restart a fade.
    if (screenModOff.getAlpha() == 0.0f && !(screenModOff.isVisible() && screenModOff.getAlpha() == 1.0f))
    {
        screenModOff.setAlpha (0.0f);
        screenModOff.setVisible (true);
        // The target bounds are the present ones, so the overlay stays in place and only its alpha
        // moves, to 1 within overlayFadeMs.
        animator.animateComponent (&screenModOff, screenModOff.getBounds(), 1.0f, overlayFadeMs, false, 1.0, 1.0);
    }
}

void IndividualAudioProcessorEditor::styleValueDisplay (DraggableParamValue& d, juce::Justification justification)
{
    d.setJustification (justification);
    // The table's index is the state's index in stateColours, so the order normal, under the
    // mouse, pressed, disabled must be kept. The first byte is the alpha: 0xbf is about 75 % and
    // 0x80 about 50 %.
    for (size_t i = 0; i < std::size (valueDisplayColours); ++i)
        d.stateColours[i] = juce::Colour (valueDisplayColours[i]);
    d.editor.setTextColour (juce::TextEditor::textColourId, juce::Colour (valueTypingColour));
}

void IndividualAudioProcessorEditor::styleFramedValueDisplay (DraggableParamValue& d)
{
    d.valueFont = d.labelFont = d.valueFont.withHeight (14.0f);
    // In a juce::TextEditor, setFont governs text added later and applyFontToAllText restyles what
    // is already there, so both are needed.
    d.editor.setFont (d.valueFont);
    d.editor.applyFontToAllText (d.valueFont);
    styleValueDisplay (d, juce::Justification::centredRight);
}

//==============================================================================
juce::Component* IndividualAudioProcessorEditor::findComponent (const juce::String& path)
{
    // The first match wins: the shared frame, the overlay, the gains and modes, then the product.
    // A product therefore cannot replace a path that an earlier step knows.
    if (auto* base = findBaseComponent (path))
        return base;
    if (path == "screenModOff")
        return &screenModOff;
    // Without the base's stages their widgets are not the layout's to place.
    if (auto* stage = individualProcessor.hasGainsMetersAndModes() ? findGainOrModeComponent (path) : nullptr)
        return stage;
    return findProductComponent (path);
}

juce::Component* IndividualAudioProcessorEditor::findGainOrModeComponent (const juce::String& path)
{
    if (auto* named = findNamed (path, {
                                           {"inputMeterLabel", &inputMeterLabel},
                                           {"outputMeterLabel", &outputMeterLabel},
                                           {"moduleGlow", &moduleGlow},
                                       }))
        return named;

    if (auto* gain = gains.findComponent (path))
        return gain;
    return modeDisplay.findComponent (path);
}
