#include "products/pro/ModuleDisplay.h"

#include "products/pro/KeloProAudioProcessorEditor.h"
#include "products/pro/SuiteEditorGeometry.h"
#include "ui/ModeIconAnimation.h"
#include "ui/ParameterChange.h"
#include "ui/SpriteCell.h"

ModuleDisplay::ModuleDisplay (KeloProAudioProcessorEditor& ed, int panelIndex, juce::AudioParameterBool* enable,
                              juce::AudioParameterChoice* mode, juce::AudioParameterFloat* trim)
    : editor (ed)
    , index (panelIndex)
    , enableParameter (enable)
    , modeParameter (mode)
    , trimParameter (trim)
{
    jassert (enable != nullptr && mode != nullptr && trim != nullptr);

    bypassButton.onClick = [this]
    { toggleEnable(); };
    soloButton.onClick = [this]
    { toggleSolo(); };
    prevModeButton.onClick = [this]
    { stepMode (-1); };
    nextModeButton.onClick = [this]
    { stepMode (1); };

    const int count = modeParameter->choices.size();
    for (int i = 0; i < count; ++i)
    {
        modeIcons.add (new SpriteComponent());
        modeLabels.add (new SpriteComponent());
        auto* selector = modeSelectors.add (new SpriteButton());
        selector->onClick = [this, i]
        { selectMode (i); };
    }

    trimKnob.setControlParameter (trimParameter, &editor.undoManagerReference);

    trimEditor.applyFontToAllText (trimEditor.getFont().withHeight (8.0f));
    trimEditor.setControlParameter (trimParameter, &editor.undoManagerReference);
    trimEditor.updateText();
    trimEditor.setSpaceBeforeLabel (true);
    trimEditor.setStateAlpha (EditableParamValue::normalState, 0.75f);
    trimEditor.setStateAlpha (EditableParamValue::mouseOverState, 0.85f);
    trimEditor.setStateAlpha (EditableParamValue::focusedState, 0.95f);
    trimEditor.setStateAlpha (EditableParamValue::disabledState, 0.6f);

    editor.processor.globalEnableParameter->addListener (this);
    editor.getSuiteProcessor().soloParam->addListener (this);
    enableParameter->addListener (this);
    modeParameter->addListener (this);
}

ModuleDisplay::~ModuleDisplay()
{
    modeParameter->removeListener (this);
    enableParameter->removeListener (this);
    editor.getSuiteProcessor().soloParam->removeListener (this);
    editor.processor.globalEnableParameter->removeListener (this);
}

const juce::Array<ModeInfo>& ModuleDisplay::modeList() const
{
    return editor.getSuiteProcessor().modeLists[(size_t) (index - 1)];
}

int ModuleDisplay::currentModeChoice() const
{
    return modeParameter->getIndex();
}

ModulePanelState ModuleDisplay::currentState() const
{
    auto& pro = editor.getSuiteProcessor();
    return ModulePanelState::compute (enableParameter->get(), pro.soloParam->getIndex(), pro.globalEnableParameter->get(), index);
}

void ModuleDisplay::finishLayout()
{
    if (!modeIcons.isEmpty())
        iconBasePosition = modeIcons[0]->getPosition();

    prevModeButton.spriteBorder = juce::BorderSize<int> (25, 20, 25, 10);
    prevModeButton.setBounds (SuiteEditorGeometry::grownPrevModeButton (prevModeButton.getBounds()));
    nextModeButton.spriteBorder = juce::BorderSize<int> (25, 10, 25, 20);
    nextModeButton.setBounds (SuiteEditorGeometry::grownNextModeButton (nextModeButton.getBounds()));

    if (!modeSelectors.isEmpty())
    {
        auto* first = modeSelectors[0];
        const auto row = SuiteEditorGeometry::selectorRow (first->getBounds(), modeSelectors.size());
        const int stackIndex = editor.getIndexOfChildComponent (first);
        for (int i = 0; i < modeSelectors.size(); ++i)
        {
            auto* selector = modeSelectors[i];
            if (i > 0)
            {
                selector->setName ("*" + editor.getPanelMemberName (index) + "->modeSelectors[" + juce::String (i) + "]");
                selector->setSprite (first->getSpriteName());
                selector->setVisible (true);
                editor.addChildComponent (selector, stackIndex);
            }
            selector->spriteBorder = juce::BorderSize<int> (3);
            selector->setBounds (row[(size_t) i]);
        }
    }

    updateActiveState();
    updateModeDisplay (false);
}

void ModuleDisplay::updateActiveState()
{
    const auto s = currentState();

    bypassButton.setBaseRow (s.bypassBaseRow);
    setSpriteCell (header, 0, s.headerRow);
    glow.setVisible (s.glowVisible);
    for (auto* c : modeIcons)
        setSpriteCell (*c, 0, s.headerRow);
    for (auto* c : modeLabels)
        setSpriteCell (*c, 0, s.headerRow);
    trimKnob.setLooks (s.trimLooks[0], s.trimLooks[1], s.trimLooks[2]);

    bypassButton.setEnabled (s.bypassAndSoloEnabled);
    soloButton.setEnabled (s.bypassAndSoloEnabled);
    for (juce::Component* c : {(juce::Component*) &prevModeButton, (juce::Component*) &nextModeButton,
                               (juce::Component*) &trimKnob, (juce::Component*) &trimEditor})
        c->setEnabled (s.controlsOn);
    for (auto* c : modeSelectors)
        c->setEnabled (s.controlsOn);

    soloButton.setBaseRow (s.soloBaseRow);
    updateSelectorButtons();

    const auto controls = editor.getModuleControls (index);
    for (auto* k : controls.knobsAndSliders)
    {
        k->setLook (s.moduleControlLook);
        k->setEnabled (s.controlsOn);
    }
    for (auto* c : controls.others)
        c->setEnabled (s.controlsOn);

    if (auto* screen = controls.screenOff)
    {
        auto& animator = juce::Desktop::getInstance().getAnimator();
        if (!s.screenOffShown)
        {
            animator.cancelAnimation (screen, false);
            screen->setAlpha (0.0f);
        }
        else if (screen->getAlpha() == 0.0f)
        {
            // Only from fully transparent, so notifications during a fade do not restart it.
            animator.fadeIn (screen, 100);
        }
    }
}

void ModuleDisplay::updateModeDisplay (bool animate)
{
    const int choice = currentModeChoice();
    const auto& list = modeList();
    const int current = juce::isPositiveAndBelow (choice, list.size()) ? list.getReference (choice).iconIndex : -1;
    ModeIconAnimation::show (modeIcons, modeLabels, current, iconBasePosition, animate,
                             (int) modeAnimationDuration.getValue(), (int) modeAnimationOffset.getValue());
    updateSelectorButtons();
}

void ModuleDisplay::updateSelectorButtons()
{
    if (modeSelectors.isEmpty())
        return;
    const auto s = currentState();
    const int mode = currentModeChoice();
    for (int i = 0; i < modeSelectors.size(); ++i)
    {
        auto* selector = modeSelectors[i];
        const auto rows = ModulePanelState::selectorRows (s.active, i == mode);
        bool changed = false;
        for (size_t cell = 0; cell < rows.size(); ++cell)
        {
            auto& frame = selector->stateFrames[cell];
            changed = changed || frame.row != rows[cell] || frame.column != 0;
            frame = {0, rows[cell]};
        }
        if (changed)
            selector->repaint();
    }
}

void ModuleDisplay::parameterValueChanged (int parameterIndex, float)
{
    std::uint32_t flags = 0;
    if (parameterIndex == modeParameter->getParameterIndex())
        flags = modeChanged;
    else if (parameterIndex == enableParameter->getParameterIndex() || parameterIndex == editor.getSuiteProcessor().soloParam->getParameterIndex() || parameterIndex == editor.processor.globalEnableParameter->getParameterIndex())
        flags = activeChanged;
    if (flags == 0)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (flags == activeChanged)
            updateActiveState();
        else
            updateModeDisplay (true);
    }
    else
    {
        pendingUpdates.raise (flags);
    }
}

void ModuleDisplay::changeWithUndo (juce::RangedAudioParameter& parameter, float newNormalised,
                                    const juce::String& transaction)
{
    parameter.beginChangeGesture();
    kelo::ui::changeParameter (parameter, newNormalised, &editor.undoManagerReference, transaction);
    parameter.endChangeGesture();
}

void ModuleDisplay::toggleEnable()
{
    changeWithUndo (*enableParameter, enableParameter->get() ? 0.0f : 1.0f,
                    "ModuleDisplay::bypassButton toggle " + enableParameter->getName (1024));
}

void ModuleDisplay::toggleSolo()
{
    auto& solo = *editor.getSuiteProcessor().soloParam;
    const int currentSolo = solo.getIndex();
    int target = 0;
    if (currentSolo != index)
    {
        // Soloing a module that is off switches it on first, outside the undo history,
        // so that undoing the solo leaves the module on.
        if (!enableParameter->get())
        {
            enableParameter->beginChangeGesture();
            enableParameter->setValueNotifyingHost (1.0f);
            enableParameter->endChangeGesture();
        }
        target = index;
    }
    changeWithUndo (solo, solo.convertTo0to1 ((float) target), "ModuleDisplay::soloButton change solo");
}

void ModuleDisplay::stepMode (int direction)
{
    const int n = modeParameter->choices.size();
    const int c = currentModeChoice();
    const int next = direction < 0 ? ModulePanelState::previousMode (c, n) : ModulePanelState::nextMode (c, n);
    changeWithUndo (*modeParameter, modeParameter->convertTo0to1 ((float) next),
                    juce::String (direction < 0 ? "ModuleDisplay::prevModeButton change " : "ModuleDisplay::nextModeButton change ") + modeParameter->getName (1024));
}

void ModuleDisplay::selectMode (int choice)
{
    changeWithUndo (*modeParameter, modeParameter->convertTo0to1 ((float) choice),
                    "ModuleDisplay mode selector change " + modeParameter->getName (1024));
}
