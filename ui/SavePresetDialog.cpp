#include "ui/SavePresetDialog.h"

#include "plugin/PresetFile.h"
#include "ui/DesktopServices.h"
#include "ui/GraphicsResource.h"

namespace
{
const juce::Colour fieldText{0xffa3a6b5u};
const juce::Colour fieldAccent{0xff4a4d61u};
constexpr int fieldIndent = 3;
} // namespace

SavePresetDialog::ButtonStates SavePresetDialog::statesFor (const PresetManager& manager, const juce::String& name)
{
    return statesFor (manager.findSaveTarget (name), name);
}

SavePresetDialog::ButtonStates SavePresetDialog::statesFor (const PresetManager::SaveTarget& target, const juce::String& name)
{
    using Action = PresetManager::SaveTarget::Action;
    ButtonStates states;

    // A new name against our rule: the image says so; another refusal: the words (an
    // empty field needs none). A library preset's name: neither action, the tooltips say why.
    if (target.action == Action::refused)
    {
        states.illegalCharacter = name.containsAnyOf (PresetManager::illegalNameCharacters);
        if (!states.illegalCharacter && name.isNotEmpty())
            states.refusal = target.refusal;
        return states;
    }

    if (target.libraryName)
    {
        states.overwriteTooltip = states.saveNewTooltip = true;
        return states;
    }

    states.overwrite = target.action == Action::overwrite;
    states.saveNew = target.action == Action::saveNew;
    states.saveNewTooltip = states.overwrite;

    if (target.label != name)
        states.target = (target.action == Action::overwrite ? overwritePrefix : saveNewPrefix) + target.label;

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
    // 6 above, 15 left and right. Most of the left inset is a border, like the right one,
    // so that a long name scrolled to its end is cut inside the outline, not on it; the
    // rest is an indent, which leaves room for a first letter that reaches left of its origin.
    nameEditor.setIndents (fieldIndent, 6);
    nameEditor.setBorder ({0, 15 - fieldIndent, 0, 15});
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
    targetLabel.setName ("targetLabel");
    for (auto* label : {&refusalLabel, &targetLabel})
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
    panel.addChildComponent (targetLabel);

    addChildComponent (overwriteLibraryTooltip);
    addChildComponent (saveExistingTooltip);

    content.setBounds (panelBounds());
    titleLabel.setBounds (15, 18, juce::jmax (0, panel.getWidth() - 30), 20);
    nameEditor.setBounds (19, 69, 377, 35);
    illegalCharacterError.setTopLeftPosition (19, 42);
    refusalLabel.setBounds (19, 44, 377, 20);
    targetLabel.setBounds (refusalLabel.getBounds());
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
    presetManager.addListener (this);
}

SavePresetDialog::~SavePresetDialog()
{
    presetManager.removeListener (this);
}

void SavePresetDialog::currentPresetChanged (PresetInfo)
{
    if (isVisible())
        updateButtonStates();
}

void SavePresetDialog::presetListChanged()
{
    if (isVisible())
        updateButtonStates();
}

void SavePresetDialog::open()
{
    const auto current = presetManager.getCurrentPreset();
    proposedName = current.isUserPreset ? current.name : current.name + userSuffix;
    nameEditor.setText (PresetFile::readableName (proposedName), true);
    updateButtonStates();
    setVisible (true);
    overwriteLibraryTooltip.hide();
    saveExistingTooltip.hide();
    nameEditor.grabKeyboardFocus();
    // All selected with the caret at the end: at the start, the caret would cover the
    // left edge of the first letter ("Bass" read "3ass").
    nameEditor.setCaretPosition (0);
    nameEditor.moveCaretToEnd (true);
}

juce::String SavePresetDialog::getTypedName() const
{
    const auto text = nameEditor.getText();
    return proposedName.isNotEmpty() && text == PresetFile::readableName (proposedName) ? proposedName : text;
}

void SavePresetDialog::updateButtonStates()
{
    const auto name = getTypedName();
    const auto target = presetManager.findSaveTarget (name);
    const auto states = statesFor (target, name);
    shownFile = target.file;

    illegalCharacterError.setVisible (states.illegalCharacter);
    refusalLabel.setText (states.refusal, juce::dontSendNotification);
    refusalLabel.setVisible (states.refusal.isNotEmpty());
    targetLabel.setText (states.target, juce::dontSendNotification);
    targetLabel.setVisible (states.target.isNotEmpty());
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
    save (PresetManager::SaveTarget::Action::saveNew);
}

void SavePresetDialog::overwrite()
{
    save (PresetManager::SaveTarget::Action::overwrite);
}

void SavePresetDialog::save (PresetManager::SaveTarget::Action action)
{
    using Action = PresetManager::SaveTarget::Action;
    const auto name = getTypedName();

    try
    {
        // The button stood for what a save under the name did when it was enabled; a
        // file that came or went since then makes it the other action, which is not saved.
        const auto target = presetManager.findSaveTarget (name);

        if (target.action == Action::refused)
            throw PresetException (target.refusal);

        if (target.libraryName)
            throw PresetException (libraryNameRefusal);

        if (action == Action::saveNew && target.action != Action::saveNew)
            throw PresetException ("User preset named '" + name + "' already exists");

        if (action == Action::overwrite && target.action != Action::overwrite)
            throw PresetException ("No user preset named '" + name + "' to overwrite");

        // Another file under the name than the one the dialog stood for (the one shown
        // went, a twin takes its place): the user has not seen that one named.
        if (target.file != shownFile)
            throw PresetException (filesChangedRefusal);

        presetManager.savePreset (target);
        setVisible (false);
    }
    catch (const PresetException& e)
    {
        updateButtonStates();
        showError (action == Action::saveNew ? "Error" : "", e.getMessage());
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

void SavePresetDialog::showError (const juce::String& title, const juce::String& message)
{
    // The box takes the keyboard; once it is closed (by its button or Escape), the name
    // field has it again, so that the user can correct the name, retry with Return or
    // leave with Escape.
    DesktopServices::showMessageBox ({title, message, "OK", [safeThis = juce::Component::SafePointer<SavePresetDialog> (this)]
                                      {
                                          if (safeThis != nullptr && safeThis->isShowing())
                                              safeThis->nameEditor.grabKeyboardFocus();
                                      },
                                      this});
}
