/*
 * Runs one module panel of the suite editor: bypass, solo, header, glow, trim and the mode
 * widgets. Clicks on bypass and solo only change parameters; the new look comes back through the
 * parameter listener, which recomputes the whole panel from the enable, solo and global enable
 * parameters. No copy of that state is kept, so host automation and undo take the same route as a
 * click. The constructor does not apply the state; finishLayout does so for the first time.
 */
#include "products/pro/ModuleDisplay.h"

#include "products/pro/KeloProAudioProcessorEditor.h"
#include "ui/ParameterChange.h"
#include "ui/SpriteCell.h"

// panelIndex counts from 1, because 0 in the solo parameter stands for no solo. Panel 1 therefore
// reads modeLists[0], and passing 0 would wrap around to a huge index.
ModuleDisplay::ModuleDisplay (KeloProAudioProcessorEditor& ed, int panelIndex, juce::AudioParameterBool* enable,
                              juce::AudioParameterChoice* mode, juce::AudioParameterFloat* trim)
    : modes (mode, ed.getSuiteProcessor().modeLists[(size_t) (panelIndex - 1)], ed.undoManagerReference)
    , editor (ed)
    , index (panelIndex)
    , enableParameter (enable)
    , trimParameter (trim)
{
    jassert (enable != nullptr && mode != nullptr && trim != nullptr);

    bypassButton.onClick = [this]
    { toggleEnable(); };
    soloButton.onClick = [this]
    { toggleSolo(); };

    trimKnob.setControlParameter (trimParameter, &editor.undoManagerReference);

    trimEditor.applyFontToAllText (trimEditor.getFont().withHeight (8.0f));
    trimEditor.setControlParameter (trimParameter, &editor.undoManagerReference);
    trimEditor.updateText();
    trimEditor.setSpaceBeforeLabel (true);
    trimEditor.setStateAlpha (EditableParamValue::normalState, 0.75f);
    trimEditor.setStateAlpha (EditableParamValue::mouseOverState, 0.85f);
    trimEditor.setStateAlpha (EditableParamValue::focusedState, 0.95f);
    trimEditor.setStateAlpha (EditableParamValue::disabledState, 0.6f);

    // These three parameters are exactly the inputs of currentState; a further input would need
    // its own listener here, in the destructor and in the filter of parameterValueChanged.
    editor.processor.globalEnableParameter->addListener (this);
    editor.getSuiteProcessor().getHostParameters().soloParam->addListener (this);
    enableParameter->addListener (this);
}

ModuleDisplay::~ModuleDisplay()
{
    // The parameters belong to the processor, which outlives the editor, so a listener left
    // registered would be called after this object is gone.
    enableParameter->removeListener (this);
    editor.getSuiteProcessor().getHostParameters().soloParam->removeListener (this);
    editor.processor.globalEnableParameter->removeListener (this);
}

// Reads the parameters afresh on each call. The solo index is passed together with this panel's
// own number, so the computation can tell whether this panel or another one is soloed.
ModulePanelState ModuleDisplay::currentState() const
{
    auto& pro = editor.getSuiteProcessor();
    return ModulePanelState::compute (enableParameter->get(), pro.getHostParameters().soloParam->getIndex(), pro.globalEnableParameter->get(), index);
}

void ModuleDisplay::finishLayout()
{
    updateActiveState();
    // Builds the path prefix used by the mode rows of the layout text; a panel member called
    // dynDisplay gives "*dynDisplay->".
    modes.finishLayout (editor, "*" + editor.getPanelMemberName (index) + "->");
}

// Touches components, so it must run on the message thread. It sets everything from the state and
// toggles nothing, so repeated calls are harmless.
void ModuleDisplay::updateActiveState()
{
    // One snapshot serves the whole update, so the widgets agree with each other even if a
    // parameter changes meanwhile.
    const auto s = currentState();

    bypassButton.setBaseRow (s.bypassBaseRow);
    setSpriteCell (header, 0, s.headerRow);
    glow.setVisible (s.glowVisible);
    trimKnob.setLooks (s.trimLooks[0], s.trimLooks[1], s.trimLooks[2]);

    bypassButton.setEnabled (s.bypassAndSoloEnabled);
    soloButton.setEnabled (s.bypassAndSoloEnabled);
    trimKnob.setEnabled (s.controlsOn);
    trimEditor.setEnabled (s.controlsOn);
    modes.showActive (s.active, s.controlsOn);

    soloButton.setBaseRow (s.soloBaseRow);

    // The editor supplies the controls that belong to this panel's module: some take the state
    // through showOn, the rest are plainly enabled or disabled.
    const auto controls = editor.getModuleControls (index);
    for (auto* panel : controls.panels)
        panel->showOn (s.controlsOn);
    for (auto* c : controls.others)
        c->setEnabled (s.controlsOn);

    if (auto* screen = controls.screenOff)
    {
        auto& animator = juce::Desktop::getInstance().getAnimator();
        if (!s.screenOffShown)
        {
            // A running fade would go on raising the alpha after it is set to zero, so it is
            // cancelled first; false keeps the component from jumping to the fade's end state.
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

// Can arrive on any thread, the audio thread included. The new value is ignored because the state
// is read again from the parameters.
void ModuleDisplay::parameterValueChanged (int parameterIndex, float)
{
    if (parameterIndex != enableParameter->getParameterIndex() && parameterIndex != editor.getSuiteProcessor().getHostParameters().soloParam->getParameterIndex() && parameterIndex != editor.processor.globalEnableParameter->getParameterIndex())
        return;
    // Components may be changed directly only on the message thread; from elsewhere the update is
    // just flagged.
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateActiveState();
    else
        pendingUpdates.raise (1);
}

// Takes a normalised value from 0 to 1. The gesture calls enclose the change so that the host sees
// it as one complete user action, and both must stay paired.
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
    auto& solo = *editor.getSuiteProcessor().getHostParameters().soloParam;
    // Solo is exclusive and toggles. With panel 2 soloed, a click on panel 3 moves the solo
    // straight to 3; a second click there leaves target at 0 and clears it.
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
    // The choice index has to be normalised first: with five choices, index 2 would become 0.5.
    changeWithUndo (solo, solo.convertTo0to1 ((float) target), "ModuleDisplay::soloButton change solo");
}

// Maps a member name from the layout text to its component by exact comparison, so renaming one
// means changing the text as well. Names not listed here are left to the mode widgets, whose
// answer is returned as it is.
juce::Component* ModuleDisplay::findComponent (const juce::String& member)
{
    if (member == "bypassButton")
        return &bypassButton;
    if (member == "header")
        return &header;
    if (member == "soloButton")
        return &soloButton;
    if (member == "glow")
        return &glow;
    if (member == "trimKnob")
        return &trimKnob;
    if (member == "trimEditor")
        return &trimEditor;
    return modes.findComponent (member);
}
