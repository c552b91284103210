#include "products/individual/IndividualAudioProcessorEditor.h"

#include "ui/KeloSlider.h"
#include "ui/ModeIconAnimation.h"
#include "ui/ParameterChange.h"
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

IndividualAudioProcessorEditor::IndividualAudioProcessorEditor (IndividualAudioProcessor& p, int width, int height)
    : KeloAudioProcessorEditor (p, width, height)
    , individualProcessor (p)
{
    prevModeButton.onClick = [this]
    { stepMode (-1); };
    nextModeButton.onClick = [this]
    { stepMode (1); };
    p.setMetersViewed (true);
}

IndividualAudioProcessorEditor::~IndividualAudioProcessorEditor()
{
    individualProcessor.setMetersViewed (false);
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&screenModOff, false);
    ModeIconAnimation::cancel (modeIcons, modeLabels);
}

//==============================================================================
void IndividualAudioProcessorEditor::parameterValueChanged (int parameterIndex, float newValue)
{
    KeloAudioProcessorEditor::parameterValueChanged (parameterIndex, newValue);

    auto* mode = individualProcessor.modeParameter;
    if (mode == nullptr || parameterIndex != mode->getParameterIndex())
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateModeDisplay (true);
    else
        pendingModeDisplay.raise (1);
}

void IndividualAudioProcessorEditor::initUI_pregen()
{
    if (!individualProcessor.hasGainsMetersAndModes())
        return;

    auto& p = individualProcessor;
    auto* undo = &undoManagerReference;

    inputKnob.setControlParameter (p.inputGainParameter, undo);
    outputKnob.setControlParameter (p.outputGainParameter, undo);
    for (auto* knob : {&inputKnob, &outputKnob})
        knob->setSkewFactor (1.0, true);

    styleGainEditor (inputGainEditor, p.inputGainParameter, undo);
    styleGainEditor (outputGainEditor, p.outputGainParameter, undo);

    for (int channel = 0; channel < 2; ++channel)
    {
        inputMeter[(size_t) channel].setMeter (p.inputMeter, channel);
        outputMeter[(size_t) channel].setMeter (p.outputMeter, channel);
    }

    const int count = p.modeParameter != nullptr ? p.modeParameter->choices.size() : 0;
    for (int i = 0; i < count; ++i)
    {
        modeIcons.add (new SpriteComponent());
        modeLabels.add (new SpriteComponent());
        auto* selector = modeSelectors.add (new SpriteButton());
        selector->onClick = [this, i]
        { selectMode (i); };
    }
}

void IndividualAudioProcessorEditor::initUI_postgen()
{
    if (!individualProcessor.hasGainsMetersAndModes())
        return;

    if (!modeIcons.isEmpty())
        modeIconHome = modeIcons[0]->getPosition();

    // The pictures stay where the layout put them; the click areas grow.
    prevModeButton.spriteBorder = juce::BorderSize<int> (25, 20, 25, 10);
    prevModeButton.setBounds (prevModeButton.getBounds().withTrimmedLeft (-20).withTrimmedRight (-10).expanded (0, 25));
    nextModeButton.spriteBorder = juce::BorderSize<int> (25, 10, 25, 20);
    nextModeButton.setBounds (nextModeButton.getBounds().withTrimmedLeft (-10).withTrimmedRight (-20).expanded (0, 25));

    if (!modeSelectors.isEmpty())
    {
        auto* first = modeSelectors[0];
        const auto laidOut = first->getBounds();
        const int n = modeSelectors.size();
        const int w = laidOut.getWidth();
        const int x0 = selectorRowStart (laidOut.getX(), w, n);
        const int stackIndex = getIndexOfChildComponent (first);
        first->setTopLeftPosition (x0, laidOut.getY());

        for (int i = 0; i < n; ++i)
        {
            auto* selector = modeSelectors[i];
            if (i > 0)
            {
                selector->setName ("*modeSelectors[" + juce::String (i) + "]");
                selector->setSprite (first->getSpriteName());
                selector->setVisible (true);
                addChildComponent (selector, stackIndex);
                selector->setTopLeftPosition (x0 + i * (w + selectorGap), laidOut.getY());
            }
            selector->spriteBorder = juce::BorderSize<int> (3);
            selector->setBounds (selector->getBounds().expanded (3));
        }
    }

    updateModeDisplay (false);
}

void IndividualAudioProcessorEditor::bypassStateChanged (bool bypassed)
{
    if (individualProcessor.hasGainsMetersAndModes())
        showGainsAndModesBypassed (bypassed);
    showOverlay (bypassed);
}

void IndividualAudioProcessorEditor::showGainsAndModesBypassed (bool bypassed)
{
    for (auto* knob : {&inputKnob, &outputKnob})
    {
        knob->setEnabled (!bypassed);
        if (bypassed)
            knob->setLook (3);
        else
            knob->setLooks (0, 1, 2);
    }
    inputGainEditor.setEnabled (!bypassed);
    outputGainEditor.setEnabled (!bypassed);

    const int row = bypassed ? 1 : 0;
    setSpriteCell (inputMeterLabel, 0, row);
    setSpriteCell (outputMeterLabel, 0, row);
    for (auto* arr : {&modeIcons, &modeLabels})
        for (auto* c : *arr)
            setSpriteCell (*c, 0, row);

    prevModeButton.setEnabled (!bypassed);
    nextModeButton.setEnabled (!bypassed);
    for (auto* selector : modeSelectors)
        selector->setEnabled (!bypassed);

    updateModeSelector();
    moduleGlow.setVisible (!bypassed);
}

void IndividualAudioProcessorEditor::showOverlay (bool bypassed)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    if (!bypassed)
    {
        // At once, even half-way through a fade in: the fade must not bring it back.
        animator.cancelAnimation (&screenModOff, false);
        screenModOff.setAlpha (0.0f);
        return;
    }
    // Only from fully transparent, so that a repeated notification does not restart a fade.
    if (screenModOff.getAlpha() == 0.0f && !(screenModOff.isVisible() && screenModOff.getAlpha() == 1.0f))
    {
        screenModOff.setAlpha (0.0f);
        screenModOff.setVisible (true);
        animator.animateComponent (&screenModOff, screenModOff.getBounds(), 1.0f, overlayFadeMs, false, 1.0, 1.0);
    }
}

void IndividualAudioProcessorEditor::styleValueDisplay (DraggableParamValue& d, juce::Justification justification)
{
    d.setJustification (justification);
    for (size_t i = 0; i < std::size (valueDisplayColours); ++i)
        d.stateColours[i] = juce::Colour (valueDisplayColours[i]);
    d.editor.setTextColour (juce::TextEditor::textColourId, juce::Colour (valueTypingColour));
}

void IndividualAudioProcessorEditor::styleFramedValueDisplay (DraggableParamValue& d)
{
    d.valueFont = d.labelFont = d.valueFont.withHeight (14.0f);
    d.editor.setFont (d.valueFont);
    d.editor.applyFontToAllText (d.valueFont);
    styleValueDisplay (d, juce::Justification::centredRight);
}

//==============================================================================
int IndividualAudioProcessorEditor::currentModeIndex() const
{
    auto* mode = individualProcessor.modeParameter;
    return mode != nullptr ? mode->getIndex() : 0;
}

void IndividualAudioProcessorEditor::updateModeDisplay (bool animate)
{
    const int choice = currentModeIndex();
    const auto& list = individualProcessor.modeList;
    const int current = juce::isPositiveAndBelow (choice, list.size()) ? list.getReference (choice).iconIndex : -1;
    ModeIconAnimation::show (modeIcons, modeLabels, current, modeIconHome, animate);
    updateModeSelector();
}

void IndividualAudioProcessorEditor::updateModeSelector()
{
    const bool active = individualProcessor.globalEnableParameter == nullptr || individualProcessor.globalEnableParameter->get();
    const int c = currentModeIndex();
    for (int i = 0; i < modeIcons.size() && i < modeSelectors.size(); ++i)
    {
        auto* selector = modeSelectors[i];
        for (int cell = 0; cell < SpriteButton::numStates; ++cell)
        {
            const bool down = (cell & 2) != 0, over = (cell & 1) != 0;
            int row;
            if (!active)
                row = i == c ? selectorCurrentBypassed : selectorOtherBypassed;
            else if (i == c)
                row = selectorCurrent;
            else
                row = down ? selectorOtherDown : over ? selectorOtherOver
                                                      : selectorOther;
            selector->stateFrames[(size_t) cell] = {0, row};
        }
        selector->repaint();
    }
}

void IndividualAudioProcessorEditor::changeMode (int target, const juce::String& transactionPrefix)
{
    auto* mode = individualProcessor.modeParameter;
    if (mode == nullptr)
        return;
    mode->beginChangeGesture();
    kelo::ui::changeParameter (*mode, mode->convertTo0to1 ((float) target), &undoManagerReference,
                               transactionPrefix + mode->getName (1024));
    mode->endChangeGesture();
}

void IndividualAudioProcessorEditor::stepMode (int direction)
{
    auto* mode = individualProcessor.modeParameter;
    if (mode == nullptr)
        return;
    const int n = mode->choices.size();
    const int c = currentModeIndex();
    if (direction < 0)
        changeMode (previousMode (c, n), prevModeTransaction);
    else
        changeMode (nextMode (c, n), nextModeTransaction);
}

void IndividualAudioProcessorEditor::selectMode (int choice)
{
    changeMode (choice, selectorTransaction);
}

//==============================================================================
juce::Component* IndividualAudioProcessorEditor::findComponent (const juce::String& path)
{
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
                                           {"inputKnob", &inputKnob},
                                           {"outputKnob", &outputKnob},
                                           {"inputGainEditor", &inputGainEditor},
                                           {"outputGainEditor", &outputGainEditor},
                                           {"inputMeterLabel", &inputMeterLabel},
                                           {"outputMeterLabel", &outputMeterLabel},
                                           {"prevModeButton", &prevModeButton},
                                           {"nextModeButton", &nextModeButton},
                                           {"moduleGlow", &moduleGlow},
                                       }))
        return named;

    juce::String arrayName;
    int i = 0;
    if (!splitIndex (path, arrayName, i))
        return nullptr;
    if (arrayName == "inputMeter")
        return juce::isPositiveAndBelow (i, 2) ? &inputMeter[(size_t) i] : nullptr;
    if (arrayName == "outputMeter")
        return juce::isPositiveAndBelow (i, 2) ? &outputMeter[(size_t) i] : nullptr;
    // Held through owning pointers: "*modeIcons[3]".
    if (arrayName == "*modeIcons")
        return modeIcons[i];
    if (arrayName == "*modeLabels")
        return modeLabels[i];
    if (arrayName == "*modeSelectors")
        return modeSelectors[i];
    return nullptr;
}
