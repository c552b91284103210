#include "ui/SavePresetDialog.h"

#include "ui/DesktopServices.h"
#include "ui/GraphicsResource.h"

namespace
{
const juce::Colour fieldText{0xffa3a6b5u};
const juce::Colour fieldAccent{0xff4a4d61u};
} // namespace

SavePresetDialog::ButtonStates SavePresetDialog::statesFor (const PresetManager& manager, const juce::String& name)
{
    ButtonStates states;

    if (name.containsAnyOf (PresetManager::illegalNameCharacters))
    {
        states.illegalCharacter = true;
        return states;
    }

    // The user preset a save under that name writes, as the manager will pick it.
    const auto replaced = name.isNotEmpty() ? manager.findPresetToOverwrite (name) : PresetInfo();
    const auto existing = replaced.id != PresetManager::noPresetId ? replaced : manager.findPreset ({}, name);
    const bool taken = name.isNotEmpty() && existing.id != PresetManager::noPresetId;

    if (taken)
    {
        states.overwrite = existing.isUserPreset;
        states.overwriteTooltip = !existing.isUserPreset;
        states.saveNewTooltip = true;
        if (existing.isUserPreset && existing.getLabel() != name)
            states.replaces = existing.getLabel();
    }
    else
    {
        // Names the manager would refuse (blank, a leading dot, control characters) cannot be
        // saved either, and the dialog says why; an empty field needs no words.
        const auto problem = PresetManager::checkPresetName (name);
        states.saveNew = name.isNotEmpty() && problem.isEmpty();
        if (name.isNotEmpty())
            states.refusal = problem;
    }

    return states;
}

SavePresetDialog::SavePresetDialog (PresetManager& manager)
    : presetManager (manager)
{
    auto* store = GraphicsResource::getInstance();
    auto& panel = content;

    titleLabel.setText ("Save User Preset", juce::dontSendNotification);
    titleLabel.setFont (store->getFont (0).withHeight (14.0f));
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    titleLabel.setJustificationType (juce::Justification::topLeft);
    titleLabel.setBorderSize ({});

    nameEditor.setFont (store->getFont (2).withHeight (13.0f));
    nameEditor.setJustification (juce::Justification::topLeft);
    // 6 above, 15 left and right: the right inset is a border, as the indents only set
    // the left and top.
    nameEditor.setIndents (15, 6);
    nameEditor.setBorder ({0, 0, 0, 15});
    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
    nameEditor.setColour (juce::TextEditor::textColourId, fieldText);
    nameEditor.setColour (juce::TextEditor::highlightColourId, fieldAccent);
    nameEditor.setColour (juce::TextEditor::highlightedTextColourId, fieldText);
    nameEditor.setColour (juce::CaretComponent::caretColourId, fieldAccent);
    nameEditor.setColour (juce::TextEditor::outlineColourId, fieldAccent);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, fieldAccent);
    nameEditor.setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    nameEditor.onTextChange = [this]
    { updateButtonStates(); };
    nameEditor.onReturnKey = [this]
    { performDefaultAction(); };
    nameEditor.onEscapeKey = [this]
    { dismiss(); };

    cancelButton.setName ("cancelButton");
    saveNewButton.setName ("saveNewButton");
    overwriteButton.setName ("overwriteButton");
    overwriteLibraryTooltip.setName ("overwriteLibraryTooltip");
    saveExistingTooltip.setName ("saveExistingTooltip");
    illegalCharacterError.setName ("illegalCharacterError");
    refusalLabel.setName ("refusalLabel");
    replacesLabel.setName ("replacesLabel");
    for (auto* label : {&refusalLabel, &replacesLabel})
    {
        label->setFont (store->getFont (2).withHeight (11.0f));
        label->setColour (juce::Label::textColourId, fieldText);
        label->setJustificationType (juce::Justification::topLeft);
        label->setBorderSize ({});
    }

    cancelButton.setSprite ("cancel-button");
    saveNewButton.setSprite ("save-new-button");
    overwriteButton.setSprite ("overwrite-button");
    overwriteLibraryTooltip.setImage ("overwrite-tooltip");
    saveExistingTooltip.setImage ("tooltip-save-new-inactive");
    illegalCharacterError.setImage ("illegal-character-error");

    cancelButton.onClick = [this]
    { setVisible (false); };
    saveNewButton.onClick = [this]
    { saveAsNew(); };
    overwriteButton.onClick = [this]
    { overwrite(); };
    onBackgroundClick = [this]
    { setVisible (false); };

    for (auto* c : std::initializer_list<juce::Component*>{&titleLabel, &nameEditor, &illegalCharacterError, &cancelButton,
                                                           &saveNewButton, &overwriteButton})
        panel.addAndMakeVisible (c);
    panel.addChildComponent (refusalLabel);
    panel.addChildComponent (replacesLabel);

    addChildComponent (overwriteLibraryTooltip);
    addChildComponent (saveExistingTooltip);

    content.setBounds (panelBounds());
    titleLabel.setBounds (15, 18, juce::jmax (0, panel.getWidth() - 30), 20);
    nameEditor.setBounds (19, 69, 377, 35);
    illegalCharacterError.setTopLeftPosition (19, 42);
    refusalLabel.setBounds (19, 44, 377, 20);
    replacesLabel.setBounds (refusalLabel.getBounds());
    cancelButton.setTopLeftPosition (18, 138);
    saveNewButton.setTopLeftPosition (151, 138);
    overwriteButton.setTopLeftPosition (279, 138);
    overwriteLibraryTooltip.setTopLeftPosition (686, 248);
    saveExistingTooltip.setTopLeftPosition (553, 248);

    // A tooltip explains why its button is disabled, so it shows on a disabled target too.
    overwriteLibraryTooltip.addTarget (&overwriteButton);
    saveExistingTooltip.addTarget (&saveNewButton);
    overwriteLibraryTooltip.showOnDisabledTargets = true;
    saveExistingTooltip.showOnDisabledTargets = true;

    updateButtonStates();
}

void SavePresetDialog::open()
{
    const auto current = presetManager.getCurrentPreset();
    nameEditor.setText (current.isUserPreset ? current.name : current.name + userSuffix, true);
    updateButtonStates();
    setVisible (true);
    overwriteLibraryTooltip.hide();
    saveExistingTooltip.hide();
    nameEditor.grabKeyboardFocus();
    nameEditor.selectAll();
}

void SavePresetDialog::updateButtonStates()
{
    const auto states = statesFor (presetManager, nameEditor.getText());

    illegalCharacterError.setVisible (states.illegalCharacter);
    refusalLabel.setText (states.refusal, juce::dontSendNotification);
    refusalLabel.setVisible (states.refusal.isNotEmpty());
    replacesLabel.setText (states.replaces.isNotEmpty() ? replacesPrefix + states.replaces : juce::String(), juce::dontSendNotification);
    replacesLabel.setVisible (states.replaces.isNotEmpty());
    setActionEnabled (saveNewButton, states.saveNew);
    setActionEnabled (overwriteButton, states.overwrite);
    overwriteLibraryTooltip.setEnabled (states.overwriteTooltip);
    saveExistingTooltip.setEnabled (states.saveNewTooltip);
}

void SavePresetDialog::setActionEnabled (SpriteButton& button, bool enabled)
{
    button.setEnabled (enabled);
    button.setBaseRow (enabled ? 0 : 3);
}

void SavePresetDialog::saveAsNew()
{
    const auto name = nameEditor.getText();

    try
    {
        if (name.containsAnyOf (PresetManager::illegalNameCharacters))
            throw PresetException (juce::String (illegalCharacterMessage) + PresetManager::illegalNameCharacters);

        if (PresetManager::getUserPresetFile (name).exists())
            throw PresetException ("User preset named '" + name + "' already exists");

        presetManager.savePreset (name);
        setVisible (false);
    }
    catch (const PresetException& e)
    {
        showError ("Error", e.getMessage(), "OK");
    }
}

void SavePresetDialog::overwrite()
{
    try
    {
        presetManager.savePreset (nameEditor.getText());
        setVisible (false);
    }
    catch (const PresetException& e)
    {
        showError ({}, e.getMessage(), {});
    }
}

void SavePresetDialog::performDefaultAction()
{
    if (overwriteButton.isVisible() && overwriteButton.isEnabled())
        overwriteButton.triggerClick();
    else if (saveNewButton.isVisible() && saveNewButton.isEnabled())
        saveNewButton.triggerClick();
}

bool SavePresetDialog::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::returnKey)
        return PopUpModal::keyPressed (key);

    performDefaultAction();
    return true;
}

void SavePresetDialog::showError (const juce::String& title, const juce::String& message, const juce::String& button)
{
    // The box takes the keyboard; once it is closed, the name field has it again, so that
    // the user can correct the name, retry with Return or leave with Escape.
    DesktopServices::showMessageBox ({title, message, button, [safeThis = juce::Component::SafePointer<SavePresetDialog> (this)]
                                      {
                                          if (safeThis != nullptr && safeThis->isShowing())
                                              safeThis->nameEditor.grabKeyboardFocus();
                                      }});
}
