#include "products/tone/KeloToneAudioProcessorEditor.h"

#include "fft/FFTDisplay.h"
#include "products/tone/KeloToneEditorLayout.h"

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
} // namespace

KeloToneAudioProcessorEditor::KeloToneAudioProcessorEditor (KeloToneAudioProcessor& p)
    : IndividualAudioProcessorEditor (p, designWidth, designHeight)
    , productProcessor (p)
    , tonePanel (p.eqCurveParts(), *p.getTone().getAnalyser(), undoManagerReference)
{
}

KeloToneAudioProcessorEditor::~KeloToneAudioProcessorEditor() = default;

SliderTrack KeloToneAudioProcessorEditor::filterSliderTrack (int h) noexcept
{
    const int c = (h - 34) / 2;
    return {{42 - c, 0, h - 18, h}, {c - h + 318, 0}};
}

//==============================================================================
void KeloToneAudioProcessorEditor::initUI_pregen()
{
    IndividualAudioProcessorEditor::initUI_pregen();

    auto& p = productProcessor;
    auto* undo = &undoManagerReference;

    tonePanel.bind ({{p.toneLowParameter, p.toneMidParameter, p.toneHighParameter}, p.toneExciterGainParameter, p.airModeParameter, p.toneHpfParameter, p.toneLpfParameter},
                    undo);
    for (auto& slider : tonePanel.eqSlider)
        slider.setSkewFactor (1.0, true);

    auto& fftButton = tonePanel.eqFFTDisplayButton;
    setAnalyserCells (fftButton);
    fftButton.setClickingTogglesState (true);
    fftButton.setToggleState (true, juce::dontSendNotification);
    // Editor state only: every new editor starts with the analyser shown.
    fftButton.onClick = [this]
    { tonePanel.eqFFTDisplayView.setVisible (tonePanel.eqFFTDisplayButton.getToggleState()); };
}

void KeloToneAudioProcessorEditor::initUI_gen()
{
    applyLayout (KeloToneEditorLayout::getText());
}

void KeloToneAudioProcessorEditor::initUI_postgen()
{
    IndividualAudioProcessorEditor::initUI_postgen();

    // The two filters share one track: each takes only clicks on its own thumb.
    tonePanel.hpfSlider.thumbOnlyHitTest = true;
    tonePanel.lpfSlider.thumbOnlyHitTest = true;
    tonePanel.finishLayout (*this, productProcessor.getToneFilters(), filterSliderTrack);
}

void KeloToneAudioProcessorEditor::bypassStateChanged (bool bypassed)
{
    IndividualAudioProcessorEditor::bypassStateChanged (bypassed);

    // The curve and the glows stay as they are: the curve can still be dragged.
    tonePanel.showOn (!bypassed);
}

//==============================================================================
juce::Component* KeloToneAudioProcessorEditor::findProductComponent (const juce::String& path)
{
    return tonePanel.findComponent (path);
}

juce::Rectangle<int>* KeloToneAudioProcessorEditor::findRectangle (const juce::String& path)
{
    return tonePanel.findRectangle (path);
}
