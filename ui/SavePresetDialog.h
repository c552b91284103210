#pragma once

#include "plugin/PresetManager.h"
#include "ui/ImageComponent.h"
#include "ui/PopUpModal.h"
#include "ui/SpriteButton.h"
#include "ui/Tooltip.h"

/** The pop-up in which the user names a user preset and saves it, as a new preset or
    over the user preset of that name. The name is checked on every keystroke and only
    the action a save under it takes is enabled (PresetManager::findSaveTarget, which the
    save itself follows); a new name with a character our rule keeps out of preset names
    shows the error image. The dialog names the file a save writes where the typed name
    alone does not say which. Save errors are shown in a message box and leave the dialog
    open. */
class SavePresetDialog : public PopUpModal,
                         private PresetChangeListener
{
public:
    /** What the typed name allows. */
    struct ButtonStates
    {
        bool illegalCharacter = false; // the error image shows
        bool saveNew = false;
        bool overwrite = false;
        bool overwriteTooltip = false;
        bool saveNewTooltip = false;
        juce::String refusal; // why a typed name cannot be saved, when no image says it
        juce::String target;  // the file a save writes (overwritePrefix or saveNewPrefix and its label), when the typed name does not say which

        bool operator== (const ButtonStates& o) const noexcept
        {
            return illegalCharacter == o.illegalCharacter && saveNew == o.saveNew && overwrite == o.overwrite && overwriteTooltip == o.overwriteTooltip && saveNewTooltip == o.saveNewTooltip && refusal == o.refusal && target == o.target;
        }
    };

    static ButtonStates statesFor (const PresetManager& manager, const juce::String& name);
    static ButtonStates statesFor (const PresetManager::SaveTarget& target, const juce::String& name);

    static constexpr const char* userSuffix = " - User";
    static constexpr const char* overwritePrefix = "Overwrites ";
    static constexpr const char* saveNewPrefix = "Saves as ";
    static constexpr const char* libraryNameRefusal = "Library presets cannot be overwritten: save under a new name";
    static constexpr const char* filesChangedRefusal = "Nothing was saved: the preset files changed while the dialog was open. Check what it shows now and save again.";

    explicit SavePresetDialog (PresetManager& manager);
    ~SavePresetDialog() override;

    /** Proposes the current preset's name (with " - User" unless it is a user preset),
        shows the dialog and puts the keyboard focus in the name field. */
    void open();

    /** Enables what the typed name allows; again whenever the list or the current preset
        changes while the dialog shows. */
    void updateButtonStates();

    /** The name a save takes: the proposed name while the field shows it as proposed
        (a name holding characters one line cannot show is shown readable,
        PresetFile::readableName), else the field's text. */
    juce::String getTypedName() const;

    void saveAsNew();
    void overwrite();

    /** Return: overwrite when allowed, else save as new when allowed, else nothing. */
    void performDefaultAction();

    bool keyPressed (const juce::KeyPress& key) override;

    juce::Label titleLabel;
    juce::TextEditor nameEditor;
    SpriteButton cancelButton, saveNewButton, overwriteButton;
    Tooltip overwriteLibraryTooltip, saveExistingTooltip;
    ImageComponent illegalCharacterError;
    /** Says why a name without illegal characters is refused (blank, a leading dot...),
        where the illegal-character image would show. */
    juce::Label refusalLabel;
    /** Names the file a save writes (ButtonStates::target) where the typed name alone does
        not say which: a twin, another case, the loaded preset's file gone. */
    juce::Label targetLabel;

    static juce::Rectangle<int> panelBounds() { return {377, 67, 418, 200}; }

private:
    juce::Component& keyboardTarget() override { return nameEditor; }
    void currentPresetChanged (PresetInfo) override;
    void presetModifiedChanged (bool) override {}
    void presetListChanged() override;

    void setActionEnabled (SpriteButton& button, bool enabled);
    /** Saves when a save under the typed name still takes that action and writes the file
        the dialog stood for, else refreshes the dialog and says why not. */
    void save (PresetManager::SaveTarget::Action action);
    void showError (const juce::String& title, const juce::String& message);

    PresetManager& presetManager;
    juce::String proposedName;
    /** The file the enabled button stood for when the dialog last looked. */
    juce::File shownFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetDialog)
};
