/*
 * Connects the Tone controls to their parameters and keeps the curve, the spectrum and the air
 * glow in step with them. The constructor registers the controls, bind attaches the parameters,
 * and finishLayout then does what depends on final sizes and starts listening to the air amount
 * and air mode. From then on a change of either leads to updateAirGlow, directly on the message
 * thread or through a raised flag from another thread.
 */
#include "products/modules/TonePanel.h"

#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"
#include "fft/FFTDisplay.h"
#include "products/modules/ToneHeadFilters.h"
#include "ui/KeloAudioProcessorEditor.h"
#include "ui/ValueEditor.h"

#include <cmath>

namespace
{
/** "air-switch-ind": row 0 for "Modern", row 1 for "Vintage", in every mouse state. */
void setAirSwitchCells (SpriteButton& b)
{
    for (size_t cell = 0; cell < 8; ++cell)
        b.stateFrames[cell] = {0, 0};
    for (size_t cell = 8; cell < (size_t) SpriteButton::numStates; ++cell)
        b.stateFrames[cell] = {0, 1};
    b.repaint();
}

// Does nothing when the slider has no value editor or the cut-off has no parameter. The text is
// refreshed at once because the new mapping changes what it should read.
void showCutoff (KeloSlider& slider, const MappedValue& cutoff)
{
    if (auto* ve = slider.getValueEditor(); ve != nullptr && cutoff.parameter != nullptr)
    {
        ve->editor.setMappedParameter (cutoff.mapper, cutoff.parameter);
        ve->editor.updateText();
    }
}
} // namespace

TonePanel::TonePanel (const ToneEQCurveSource::Parts& curveParts, FFTDisplay& analyser,
                      TargetedUndoManagerReference& undo)
    : eqCurveSource (curveParts)
    , eqCurveView (eqCurveSource, undo)
    , eqFFTDisplayView (analyser)
    , spectrum (analyser)
{
    for (size_t i = 0; i < eqSlider.size(); ++i)
        addControl ("eqSlider[" + juce::String ((int) i) + "]", eqSlider[i]);
    addControl ("airSlider", airSlider);
    addControl ("hpfSlider", hpfSlider);
    addControl ("lpfSlider", lpfSlider);
    addControl ("eqFFTDisplayView", eqFFTDisplayView);
    addControl ("eqFFTDisplayButton", eqFFTDisplayButton);
    addControl ("airModeButton", airModeButton);
    // The curve stays draggable while the module is off.
    addDisplay ("eqCurveView", eqCurveView);
    addDisplay ("airGlow", airGlow);
    addDisplay ("airGlowVintage", airGlowVintage);
}

TonePanel::~TonePanel()
{
    // Set only in finishLayout after both pointers were found non-null, so they need no check
    // here. They must still be the parameters listened to, so bind may not exchange them after
    // that.
    if (listening)
    {
        airAmount->removeListener (this);
        airMode->removeListener (this);
    }
}

void TonePanel::bind (const Parameters& p, TargetedUndoManagerReference* undo)
{
    for (size_t i = 0; i < eqSlider.size(); ++i)
        eqSlider[i].setControlParameter (p.bandGains[i], undo);
    airSlider.setControlParameter (p.airAmount, undo);
    hpfSlider.setControlParameter (p.hpf, undo);
    lpfSlider.setControlParameter (p.lpf, undo);
    airModeButton.setControlParameter (p.airMode, undo);
    airAmount = p.airAmount;
    airMode = p.airMode;
}

// Call it after bind and once the controls have their bounds: the tracks and the display area are
// computed from current widths and heights, and without parameters no listener is added.
void TonePanel::finishLayout (juce::Component& editor, const ToneHeadFilters& filters, SliderTrack (*filterTrack) (int))
{
    eqCurveView.setReferenceArea (eqCurveViewReferencePoints);
    // Dragging a point shows its band's gain pop-up beside its own.
    for (size_t handle = 0; handle < eqSlider.size(); ++handle)
        eqCurveView.gainSliderValueEditors[handle] = eqSlider[handle].getValueEditor();

    // The spectrum shares the curve's place and frequency axis and lies directly behind it.
    eqFFTDisplayView.setBounds (eqCurveView.getBounds());
    {
        // The new area and the reset share one hold of the lock, so nobody who takes it meets the
        // new area with the old spectrum.
        const juce::ScopedLock sl (spectrum.getLock());
        spectrum.setDisplayArea (eqCurveView.getFrequencyRange(), (float) eqFFTDisplayView.getWidth(),
                                 (float) eqFFTDisplayView.getHeight());
        spectrum.reset();
    }
    eqFFTDisplayView.setVisible (eqFFTDisplayButton.getToggleState());
    // Inserting at the curve's own index pushes the curve one place forward: from index 5 it goes
    // to 6 and the spectrum takes 5. addChildComponent leaves visibility alone, so the button's
    // state set above stands.
    editor.addChildComponent (eqFFTDisplayView, editor.getIndexOfChildComponent (&eqCurveView));

    // The filter pop-ups show the cutoff in Hz; typed values go back through the mapper.
    showCutoff (hpfSlider, filters.hpfCutoffShown());
    const auto hpfTrack = filterTrack (hpfSlider.getHeight());
    hpfSlider.setTrack (hpfTrack.start, hpfTrack.end);
    showCutoff (lpfSlider, filters.lpfCutoffShown());
    const auto lpfTrack = filterTrack (lpfSlider.getHeight());
    lpfSlider.setTrack (lpfTrack.start, lpfTrack.end);
    lpfSlider.inverted = true;
    lpfSlider.updateFrame();

    for (auto* slider : {&eqSlider[0], &eqSlider[1], &eqSlider[2], &airSlider})
    {
        const auto t = verticalSliderTrack (slider->getWidth());
        slider->setTrack (t.start, t.end);
    }

    setAirSwitchCells (airModeButton);
    // Their sheets have no greyed frame: they fade with the greyed controls instead.
    airModeButton.disabledOpacity = KeloAudioProcessorEditor::greyedOpacity;
    eqFFTDisplayButton.disabledOpacity = KeloAudioProcessorEditor::greyedOpacity;
    // Needed once by hand, since listeners hear only later changes.
    updateAirGlow();

    if (airAmount != nullptr && airMode != nullptr && !listening)
    {
        airAmount->addListener (this);
        airMode->addListener (this);
        listening = true;
    }
}

// Gives the caller a pointer to the member itself, to be filled before finishLayout uses it; any
// other name yields null.
juce::Rectangle<int>* TonePanel::findRectangle (const juce::String& name)
{
    return name == "eqCurveViewReferencePoints" ? &eqCurveViewReferencePoints : nullptr;
}

void TonePanel::updateAirGlow()
{
    if (airAmount == nullptr || airMode == nullptr)
        return;

    const bool vintage = airMode->getIndex() == 1;
    airGlow.setVisible (!vintage);
    airGlowVintage.setVisible (vintage);

    auto& shown = vintage ? airGlowVintage : airGlow;
    const int alpha = airGlowAlpha (airAmount->convertTo0to1 (airAmount->get()));
    // Compared in whole steps of 255, so a knob move from 0.5 to 0.501, both giving 102, does not
    // touch the component.
    if (juce::roundToInt (shown.getAlpha() * 255.0f) != alpha)
        shown.setAlpha ((float) alpha / 255.0f);
}

// Parameter callbacks can come from any thread, but components may be changed only on the message
// thread. The arguments are ignored because updateAirGlow reads both parameters afresh.
void TonePanel::parameterValueChanged (int, float)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateAirGlow();
    else
        pendingAirGlow.raise (1);
}

// For w = 40, c is 10, so the track runs from y = 97 to y = -2. For w = 15, c is -2 and not -3,
// giving 110 and 10. With an even width the travel is always 99.
SliderTrack TonePanel::verticalSliderTrack (int w) noexcept
{
    const int c = (w - 20) / 2; // truncates toward zero, as the design's figures do
    return {{0, c - w + 127, w, w}, {0, 8 - c}};
}

// A full amount gives 204, not 255, because of the factor 0.8; half gives 102.
int TonePanel::airGlowAlpha (float amount) noexcept
{
    // Converting NaN or infinity to int is undefined, so such amounts leave here with no glow.
    if (!std::isfinite (amount))
        return 0;
    return juce::jlimit (0, 255, (int) std::nearbyint ((double) amount * 0.8 * 255.0));
}
