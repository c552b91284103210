#include "products/space/KeloSpaceAudioProcessorEditor.h"

#include "convolution/Convolution2.h"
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

KeloSpaceAudioProcessorEditor::Track KeloSpaceAudioProcessorEditor::colorSliderTrack (int h) noexcept
{
    const int d = (h - 30) / 2;
    return {{23 - d, 0, h - 18, h}, {d - h + 319, 0}};
}

//==============================================================================
void KeloSpaceAudioProcessorEditor::initUI_pregen()
{
    IndividualAudioProcessorEditor::initUI_pregen();

    auto& p = productProcessor;
    auto* undo = &undoManagerReference;

    reverbKnob.setControlParameter (p.spaceReverbLevelParameter, undo);
    delayKnob.setControlParameter (p.spaceDelayLevelParameter, undo);

    delayModeButton.setControlParameter (p.delayModeParameter, undo);
    setDelayModeCells (delayModeButton);

    reverbDuckValue.setControlParameter (p.reverbDuckParameter, undo);
    reverbDuckValue.editor.updateText();
    styleValueDisplay (reverbDuckValue, juce::Justification::centredRight);

    delayDuckValue.setControlParameter (p.delayDuckParameter, undo);
    delayDuckValue.editor.updateText();
    styleValueDisplay (delayDuckValue, juce::Justification::centredRight);

    // The label shows the decay time the reverb computes, not the knob's position;
    // typed seconds go back through the mapper.
    reverbTimeValue.setControlParameter (p.reverbDecayTimeParameter, undo);
    if (auto* reverb = p.space.convolutionReverb)
        reverbTimeValue.setMappedParameter (p.space.reverbDecayTimeParamMapper,
                                            reverb->findParameter ("decayTimeDisplay"));
    reverbTimeValue.editor.updateText();
    styleValueDisplay (reverbTimeValue, juce::Justification::centredRight);

    delayTimeValue.setControlParameter (p.delayRateParameter, undo);
    delayTimeValue.editor.updateText();
    styleValueDisplay (delayTimeValue, juce::Justification::centred);

    spaceColorSlider.setControlParameter (p.spaceToneParameter, undo);

    auto& s = p.space;
    const std::pair<std::array<SpriteVolumeMeter, 2>*, zufx::VolumeMeter*> meters[] = {
        {&reverbInMeter, s.reverbInMeter},
        {&reverbDuckMeter, s.reverbDuckMeter},
        {&reverbOutMeter, s.reverbOutMeter},
        {&delayInMeter, s.delayInMeter},
        {&delayDuckMeter, s.delayDuckMeter},
        {&delayOutMeter, s.delayOutMeter},
    };
    for (size_t channel = 0; channel < 2; ++channel)
        for (auto& [pair, node] : meters)
        {
            (*pair)[channel].setMeter (node, (int) channel);
            (*pair)[channel].repaint();
        }

    dryKnob.setControlParameter (p.dryLevelParameter, undo);
}

void KeloSpaceAudioProcessorEditor::initUI_gen()
{
    applyLayout (KeloSpaceEditorLayout::getText());
}

void KeloSpaceAudioProcessorEditor::initUI_postgen()
{
    IndividualAudioProcessorEditor::initUI_postgen();

    const auto track = colorSliderTrack (spaceColorSlider.getHeight());
    spaceColorSlider.setTrack (track.start, track.end);

    auto textArea = [] (DraggableParamValue& label, int x, int right, int minimumWidth)
    {
        const int w = juce::jmax (label.getWidth(), minimumWidth);
        label.setTextArea ({x, 0, juce::jmax (0, w - right), label.getHeight()});
        label.repaint();
    };
    textArea (reverbDuckValue, 0, 10, 10);
    textArea (delayDuckValue, 0, 10, 10);
    textArea (reverbTimeValue, 0, 21, 21);
    textArea (delayTimeValue, 30, 30, 0);

    delayModeButton.spriteBorder = juce::BorderSize<int> (6);
    delayModeButton.setBounds (delayModeButton.getBounds().expanded (6));

    // The dry pop-up shows the dry path's real gain in dB.
    if (auto* ve = dryKnob.getValueEditor(); ve != nullptr && productProcessor.dryGain != nullptr)
    {
        auto& field = ve->editor;
        field.setMappedParameter (productProcessor.dryParamMapper, productProcessor.dryGain->findParameter ("gain"));
        field.updateText();
        field.valueToTextFunction = [] (float v, int maximumLength)
        { return KeloSpaceAudioProcessor::dryGainToText (v, maximumLength); };
        field.updateText();
    }
}

void KeloSpaceAudioProcessorEditor::bypassStateChanged (bool bypassed)
{
    IndividualAudioProcessorEditor::bypassStateChanged (bypassed);

    for (SpriteSlider* s : {(SpriteSlider*) &reverbKnob, (SpriteSlider*) &delayKnob, (SpriteSlider*) &spaceColorSlider})
    {
        s->setLook (bypassed ? 1 : 0);
        s->setEnabled (!bypassed);
    }
    for (juce::Component* c : {(juce::Component*) &reverbDuckValue, (juce::Component*) &delayDuckValue,
                               (juce::Component*) &reverbTimeValue, (juce::Component*) &delayTimeValue,
                               (juce::Component*) &delayModeButton})
        c->setEnabled (!bypassed);
}

//==============================================================================
juce::Component* KeloSpaceAudioProcessorEditor::findProductComponent (const juce::String& path)
{
    if (auto* named = findNamed (path, {
                                           {"reverbKnob", &reverbKnob},
                                           {"delayKnob", &delayKnob},
                                           {"dryKnob", &dryKnob},
                                           {"spaceColorSlider", &spaceColorSlider},
                                           {"delayModeButton", &delayModeButton},
                                           {"reverbDuckValue", &reverbDuckValue},
                                           {"delayDuckValue", &delayDuckValue},
                                           {"reverbTimeValue", &reverbTimeValue},
                                           {"delayTimeValue", &delayTimeValue},
                                       }))
        return named;

    juce::String arrayName;
    int i = 0;
    if (!splitIndex (path, arrayName, i) || !juce::isPositiveAndBelow (i, 2))
        return nullptr;
    const std::pair<const char*, std::array<SpriteVolumeMeter, 2>*> meters[] = {
        {"reverbInMeter", &reverbInMeter},
        {"reverbDuckMeter", &reverbDuckMeter},
        {"reverbOutMeter", &reverbOutMeter},
        {"delayInMeter", &delayInMeter},
        {"delayDuckMeter", &delayDuckMeter},
        {"delayOutMeter", &delayOutMeter},
    };
    for (auto& [name, pair] : meters)
        if (arrayName == name)
            return &(*pair)[(size_t) i];
    return nullptr;
}
