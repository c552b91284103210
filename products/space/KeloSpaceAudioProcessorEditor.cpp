/*
 * Connects the Space controls to the processor's parameters and places them from a layout text in
 * three ordered steps. initUI_pregen binds the controls, initUI_gen applies the layout, and
 * initUI_postgen sets the slider track and text areas, which need the sizes the layout has just
 * given. Member paths in the layout are resolved by findProductComponent, which answers for the
 * dry knob and leaves the others to the panel.
 */
#include "products/space/KeloSpaceAudioProcessorEditor.h"

#include "dsp/Gain.h"
#include "products/space/KeloSpaceEditorLayout.h"
#include "ui/ValueEditor.h"

namespace
{
/** "delay-mode" rows: on ("Ping-Pong") 0 to 3, off ("Mono") 4 to 7, each normal,
    under the mouse, pressed, disabled. Pressed with the mouse over keeps the start
    value (row 2) in both states. */
void setDelayModeCells (SpriteButton& b)
{
    // Each state has its own block of four rows: with the mouse over it, the button shows row 1
    // when on and row 4 + 1 = 5 when off.
    for (int on = 0; on < 2; ++on)
    {
        const int base = on ? 0 : 4;
        b.stateFrames[(size_t) SpriteButton::stateIndex (on, false, false, false)] = {0, base};
        b.stateFrames[(size_t) SpriteButton::stateIndex (on, false, false, true)] = {0, base + 1};
        b.stateFrames[(size_t) SpriteButton::stateIndex (on, false, true, false)] = {0, base + 2};
        b.stateFrames[(size_t) SpriteButton::stateIndex (on, true, false, false)] = {0, base + 3};
    }
    b.repaint();
}

} // namespace

KeloSpaceAudioProcessorEditor::KeloSpaceAudioProcessorEditor (KeloSpaceAudioProcessor& p)
    : IndividualAudioProcessorEditor (p, designWidth, designHeight)
    , productProcessor (p)
{
}

KeloSpaceAudioProcessorEditor::~KeloSpaceAudioProcessorEditor() = default;

SliderTrack KeloSpaceAudioProcessorEditor::colorSliderTrack (int h) noexcept
{
    // Half of the height beyond 30. At h = 30 the thumb starts at x 23 with width 12 and ends at x
    // 289; at h = 40, d is 5 and it starts at x 18 with width 22 and ends at x 284. The centre
    // thus runs from 29 to 295 in both cases.
    const int d = (h - 30) / 2;
    return {{23 - d, 0, h - 18, h}, {d - h + 319, 0}};
}

//==============================================================================
void KeloSpaceAudioProcessorEditor::initUI_pregen()
{
    IndividualAudioProcessorEditor::initUI_pregen();

    auto& p = productProcessor;
    auto* undo = &undoManagerReference;

    // The parameters are matched by position, and several share a type, so swapping two of them
    // would still compile but bind the wrong controls.
    spacePanel.bind ({p.spaceReverbLevelParameter, p.spaceDelayLevelParameter, p.delayModeParameter, p.reverbDuckParameter,
                      p.delayDuckParameter, p.reverbDecayTimeParameter, p.delayRateParameter, p.spaceToneParameter},
                     p.getSpace(), undo);
    setDelayModeCells (spacePanel.delayModeButton);
    for (auto* value : {&spacePanel.reverbDuckValue, &spacePanel.delayDuckValue, &spacePanel.reverbTimeValue})
    {
        value->editor.updateText();
        styleValueDisplay (*value, juce::Justification::centredRight);
    }
    spacePanel.delayTimeValue.editor.updateText();
    styleValueDisplay (spacePanel.delayTimeValue, juce::Justification::centred);

    dryKnob.setControlParameter (p.dryLevelParameter, undo);
}

void KeloSpaceAudioProcessorEditor::initUI_gen()
{
    applyLayout (KeloSpaceEditorLayout::getText());
}

void KeloSpaceAudioProcessorEditor::initUI_postgen()
{
    IndividualAudioProcessorEditor::initUI_postgen();

    // The track depends on the slider's height, which is known only once the layout has been
    // applied.
    const auto track = colorSliderTrack (spacePanel.spaceColorSlider.getHeight());
    spacePanel.spaceColorSlider.setTrack (track.start, track.end);

    auto textArea = [] (DraggableParamValue& label, int x, int right, int minimumWidth)
    {
        // With the layout's width of 70, the delay time gets x 30 and width 70 - 30 = 40; a duck
        // value of width 50 keeps 40 and leaves 10 free at the right. The lower limits keep a
        // label without a size from getting a negative width.
        const int w = juce::jmax (label.getWidth(), minimumWidth);
        label.setTextArea ({x, 0, juce::jmax (0, w - right), label.getHeight()});
        label.repaint();
    };
    textArea (spacePanel.reverbDuckValue, 0, 10, 10);
    textArea (spacePanel.delayDuckValue, 0, 10, 10);
    textArea (spacePanel.reverbTimeValue, 0, 21, 21);
    textArea (spacePanel.delayTimeValue, 30, 30, 0);
    spacePanel.finishLayout();

    // The dry pop-up shows the dry path's real gain in dB.
    const auto dryGain = productProcessor.dryGainShown();
    // Without a value editor or a built dry path, the pop-up keeps the text it has from its own
    // parameter.
    if (auto* ve = dryKnob.getValueEditor(); ve != nullptr && dryGain.parameter != nullptr)
    {
        auto& field = ve->editor;
        field.setMappedParameter (dryGain.mapper, dryGain.parameter);
        field.updateText();
        field.valueToTextFunction = [] (float v, int maximumLength)
        { return KeloSpaceAudioProcessor::dryGainToText (v, maximumLength); };
        // The text has to be made again, because the update above ran before the decibel function
        // was set.
        field.updateText();
    }
}

void KeloSpaceAudioProcessorEditor::bypassStateChanged (bool bypassed)
{
    IndividualAudioProcessorEditor::bypassStateChanged (bypassed);

    // The dry path stays as it is: it is not part of the effects.
    spacePanel.showOn (!bypassed);
}

//==============================================================================
juce::Component* KeloSpaceAudioProcessorEditor::findProductComponent (const juce::String& path)
{
    if (path == "dryKnob")
        return &dryKnob;
    return spacePanel.findComponent (path);
}
