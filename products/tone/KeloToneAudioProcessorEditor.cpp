#include "products/tone/KeloToneAudioProcessorEditor.h"

#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"
#include "fft/FFTDisplay.h"
#include "products/tone/KeloToneEditorLayout.h"
#include "ui/ValueEditor.h"

#include <cmath>

namespace
{

/** "analyzer-button": on shows rows 0 to 2 (normal, under the mouse, pressed), off rows
    3 to 5, enabled or not. The pressed-and-hovered cells keep the button's own row. */
void setAnalyserCells (SpriteButton& b)
{
    for (int on = 0; on < 2; ++on)
        for (int disabled = 0; disabled < 2; ++disabled)
            for (int state = 0; state < 3; ++state)
                b.stateFrames[(size_t) (8 * on + 4 * disabled + state)] = {0, (on ? 0 : 3) + state};
    b.repaint();
}

/** "air-switch-ind": row 0 for "Modern", row 1 for "Vintage", in every mouse state. */
void setAirSwitchCells (SpriteButton& b)
{
    for (size_t cell = 0; cell < 8; ++cell)
        b.stateFrames[cell] = {0, 0};
    b.repaint();
    for (size_t cell = 8; cell < 15; ++cell)
        b.stateFrames[cell] = {0, 1};
    b.repaint();
}

void showCutoff (KeloSlider& slider, zufx::ParamMapper* mapper, zufx::IIRFilter* filter)
{
    if (auto* ve = slider.getValueEditor(); ve != nullptr && filter != nullptr)
    {
        ve->editor.setMappedParameter (mapper, filter->findParameter ("cutoff"));
        ve->editor.updateText();
    }
}
} // namespace

KeloToneAudioProcessorEditor::KeloToneAudioProcessorEditor (KeloToneAudioProcessor& p)
    : IndividualAudioProcessorEditor (p, designWidth, designHeight)
    , productProcessor (p)
    , eqCurveSource (p.eqCurveParts())
    , eqCurveView (eqCurveSource, undoManagerReference)
    , eqFFTDisplayView (*p.tone.eqFFTDisplay)
{
}

KeloToneAudioProcessorEditor::~KeloToneAudioProcessorEditor() = default;

KeloToneAudioProcessorEditor::Track KeloToneAudioProcessorEditor::filterSliderTrack (int h) noexcept
{
    const int c = (h - 34) / 2;
    return {{42 - c, 0, h - 18, h}, {c - h + 318, 0}};
}

KeloToneAudioProcessorEditor::Track KeloToneAudioProcessorEditor::verticalSliderTrack (int w) noexcept
{
    const int c = (w - 20) / 2;
    return {{0, c - w + 127, w, w}, {0, 8 - c}};
}

int KeloToneAudioProcessorEditor::airGlowAlpha (float amount) noexcept
{
    if (!std::isfinite (amount))
        return 0;
    return juce::jlimit (0, 255, (int) std::nearbyint ((double) amount * 0.8 * 255.0));
}

//==============================================================================
void KeloToneAudioProcessorEditor::initUI_pregen()
{
    IndividualAudioProcessorEditor::initUI_pregen();

    auto& p = productProcessor;
    auto* undo = &undoManagerReference;

    juce::RangedAudioParameter* gains[] = {p.toneLowParameter, p.toneMidParameter, p.toneHighParameter};
    for (size_t i = 0; i < eqSlider.size(); ++i)
    {
        eqSlider[i].setControlParameter (gains[i], undo);
        eqSlider[i].setSkewFactor (1.0, true);
    }

    setAnalyserCells (eqFFTDisplayButton);
    eqFFTDisplayButton.setClickingTogglesState (true);
    eqFFTDisplayButton.setToggleState (true, juce::dontSendNotification);
    // Editor state only: every new editor starts with the analyser shown.
    eqFFTDisplayButton.onClick = [this]
    { eqFFTDisplayView.setVisible (eqFFTDisplayButton.getToggleState()); };

    airSlider.setControlParameter (p.toneExciterGainParameter, undo);
    hpfSlider.setControlParameter (p.toneHpfParameter, undo);
    lpfSlider.setControlParameter (p.toneLpfParameter, undo);
    airModeButton.setControlParameter (p.airModeParameter, undo);
}

void KeloToneAudioProcessorEditor::initUI_gen()
{
    applyLayout (KeloToneEditorLayout::getText());
}

void KeloToneAudioProcessorEditor::initUI_postgen()
{
    IndividualAudioProcessorEditor::initUI_postgen();

    eqCurveView.setReferenceArea (eqCurveViewReferencePoints);

    // Dragging a point shows its band's gain pop-up beside its own.
    for (size_t i = 0; i < eqSlider.size(); ++i)
        eqCurveView.gainSliderValueEditors[i] = eqSlider[i].getValueEditor();

    // The spectrum shares the curve's place and frequency axis and lies directly behind it.
    eqFFTDisplayView.setBounds (eqCurveView.getBounds());
    if (auto* analyser = productProcessor.tone.eqFFTDisplay)
    {
        const juce::ScopedLock sl (analyser->getLock());
        analyser->setDisplayArea (eqCurveView.getFrequencyRange(), (float) eqFFTDisplayView.getWidth(),
                                  (float) eqFFTDisplayView.getHeight());
        analyser->reset();
    }
    eqFFTDisplayView.setVisible (true);
    addChildComponent (eqFFTDisplayView, getIndexOfChildComponent (&eqCurveView));

    // The filter pop-ups show the cutoff in Hz; typed values go back through the mapper.
    auto& p = productProcessor;
    showCutoff (hpfSlider, p.toneFilters.toneHPFParamMapper, p.toneFilters.tonePreHPF);
    const auto hpfTrack = filterSliderTrack (hpfSlider.getHeight());
    hpfSlider.setTrack (hpfTrack.start, hpfTrack.end);
    hpfSlider.thumbOnlyHitTest = true;

    showCutoff (lpfSlider, p.toneFilters.toneLPFParamMapper, p.toneFilters.tonePreLPF);
    const auto lpfTrack = filterSliderTrack (lpfSlider.getHeight());
    lpfSlider.setTrack (lpfTrack.start, lpfTrack.end);
    // The two share one track: each takes only clicks on its own thumb.
    lpfSlider.thumbOnlyHitTest = true;
    lpfSlider.inverted = true;
    lpfSlider.updateFrame();

    for (auto* slider : {&eqSlider[0], &eqSlider[1], &eqSlider[2], &airSlider})
    {
        const auto t = verticalSliderTrack (slider->getWidth());
        slider->setTrack (t.start, t.end);
    }

    setAirSwitchCells (airModeButton);
    // Their sheets have no greyed frame: they fade with the greyed controls instead.
    airModeButton.disabledOpacity = greyedOpacity;
    eqFFTDisplayButton.disabledOpacity = greyedOpacity;
    updateAirGlow();
}

//==============================================================================
void KeloToneAudioProcessorEditor::updateAirGlow()
{
    auto* amount = productProcessor.toneExciterGainParameter;
    auto* mode = productProcessor.airModeParameter;
    if (amount == nullptr || mode == nullptr)
        return;

    const bool vintage = mode->getIndex() == 1;
    airGlow.setVisible (!vintage);
    airGlowVintage.setVisible (vintage);

    auto& shown = vintage ? airGlowVintage : airGlow;
    const int alpha = airGlowAlpha (amount->convertTo0to1 (amount->get()));
    if (juce::roundToInt (shown.getAlpha() * 255.0f) != alpha)
        shown.setAlpha ((float) alpha / 255.0f);
}

void KeloToneAudioProcessorEditor::parameterValueChanged (int parameterIndex, float newValue)
{
    IndividualAudioProcessorEditor::parameterValueChanged (parameterIndex, newValue);

    auto* amount = productProcessor.toneExciterGainParameter;
    auto* mode = productProcessor.airModeParameter;
    const bool air = (amount != nullptr && parameterIndex == amount->getParameterIndex()) || (mode != nullptr && parameterIndex == mode->getParameterIndex());
    if (!air)
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateAirGlow();
    else
        pendingAirGlow.raise (1);
}

void KeloToneAudioProcessorEditor::bypassStateChanged (bool bypassed)
{
    IndividualAudioProcessorEditor::bypassStateChanged (bypassed);

    for (SpriteSlider* s : {(SpriteSlider*) &eqSlider[0], (SpriteSlider*) &eqSlider[1], (SpriteSlider*) &eqSlider[2],
                            (SpriteSlider*) &airSlider, (SpriteSlider*) &hpfSlider, (SpriteSlider*) &lpfSlider})
    {
        s->setLook (bypassed ? 1 : 0);
        s->setEnabled (!bypassed);
    }
    for (juce::Component* c : {(juce::Component*) &eqFFTDisplayView, (juce::Component*) &eqFFTDisplayButton,
                               (juce::Component*) &airModeButton})
        c->setEnabled (!bypassed);
    // The curve and the glows stay as they are: the curve can still be dragged.
}

//==============================================================================
juce::Component* KeloToneAudioProcessorEditor::findProductComponent (const juce::String& path)
{
    if (auto* named = findNamed (path, {
                                           {"airSlider", &airSlider},
                                           {"lpfSlider", &lpfSlider},
                                           {"hpfSlider", &hpfSlider},
                                           {"eqCurveView", &eqCurveView},
                                           {"eqFFTDisplayView", &eqFFTDisplayView},
                                           {"eqFFTDisplayButton", &eqFFTDisplayButton},
                                           {"airGlow", &airGlow},
                                           {"airGlowVintage", &airGlowVintage},
                                           {"airModeButton", &airModeButton},
                                       }))
        return named;

    juce::String arrayName;
    int i = 0;
    if (splitIndex (path, arrayName, i) && arrayName == "eqSlider" && juce::isPositiveAndBelow (i, (int) eqSlider.size()))
        return &eqSlider[(size_t) i];
    return nullptr;
}

juce::Rectangle<int>* KeloToneAudioProcessorEditor::findRectangle (const juce::String& path)
{
    return path == "eqCurveViewReferencePoints" ? &eqCurveViewReferencePoints : nullptr;
}
