// The pop-ups and the credit screen of KeloAudioProcessorEditor: preset browser, save
// and delete dialogs, the user guide, the web pages and the UI-size buttons.

#include "ui/KeloAudioProcessorEditor.h"

#include "dsp/DeveloperLog.h"
#include "plugin/PresetDirectoryWatcher.h"
#include "plugin/PresetFolders.h"
#include "plugin/SettingsFile.h"
#include "ui/DesktopServices.h"
#include "ui/GraphicsResource.h"
#include "ui/UiScale.h"

#include <fcntl.h>
#include <unistd.h>

namespace
{
const juce::Colour versionColour{0x80a3a6b5u};
const juce::Colour messageColour{0xffa3a6b5u};
const juce::Rectangle<int> deleteDialogPanel{419, 67, 289, 147};
constexpr int sizeButtonBorderX = 20;
constexpr int sizeButtonBorderY = 15;

void styleDeleteDialog (DialogBox& dialog)
{
    auto* store = GraphicsResource::getInstance();
    dialog.content.setBounds (deleteDialogPanel);
    const auto w = deleteDialogPanel.getWidth();
    const auto h = deleteDialogPanel.getHeight();

    dialog.title.setBounds (19, 18, juce::jmax (0, w - 38), 20);
    dialog.title.setFont (store->getFont (0).withHeight (14.0f));
    dialog.title.setColour (juce::Label::textColourId, juce::Colours::white);
    dialog.title.setJustificationType (juce::Justification::topLeft);
    dialog.title.setBorderSize ({});

    auto& message = dialog.message;
    message.setBounds (19, 38, juce::jmax (0, w - 38), juce::jmax (0, h - 76));
    // The text starts where the title does, not 5 px further in (a text field's own
    // border and indent).
    message.setIndents (0, 0);
    message.setBorder ({});
    message.setFont (store->getFont (2).withHeight (11.0f));
    message.setColour (juce::TextEditor::textColourId, messageColour);
    message.setColour (juce::TextEditor::highlightColourId, messageColour);
    message.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    for (auto id : {juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                    juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId})
        message.setColour (id, juce::Colours::transparentBlack);
    message.setColour (juce::CaretComponent::caretColourId, juce::Colours::transparentBlack);
}
} // namespace

void KeloAudioProcessorEditor::initPopups()
{
    presetBrowser = std::make_unique<PresetBrowser> (processor, *presetManager, undoManagerReference);
    presetName.onClick = [this]
    { openPresetBrowser(); };
    presetBrowser->onBackgroundClick = [this]
    { presetBrowser->setVisible (false); };

    savePresetDialog = std::make_unique<SavePresetDialog> (*presetManager);
    presetSaveButton.onClick = [this]
    { openSaveDialog(); };

    deletePresetDialog = std::make_unique<DialogBox>();
    styleDeleteDialog (*deletePresetDialog);
    deletePresetDialog->onBackgroundClick = [this]
    { deletePresetDialog->setVisible (false); };
    presetBrowser->onDeletePreset = [this] (int id)
    { openDeleteConfirmation (id); };

    presetBrowser->setVisible (false);
    savePresetDialog->setVisible (false);
    deletePresetDialog->setVisible (false);
}

void KeloAudioProcessorEditor::openPresetBrowser()
{
    if (presetBrowser != nullptr)
        presetBrowser->showAtCurrentPreset();
}

void KeloAudioProcessorEditor::openSaveDialog()
{
    if (savePresetDialog != nullptr)
        savePresetDialog->open();
}

void KeloAudioProcessorEditor::openDeleteConfirmation (int presetId)
{
    if (deletePresetDialog == nullptr)
        return;

    const auto info = presetManager->getPreset (presetId);
    auto& dialog = *deletePresetDialog;
    dialog.clearButtons();
    dialog.setTitle ("Delete User Preset");
    dialog.setMessage ("Are you sure you want to delete \"" + info.getLabel() + "\"? This cannot be undone.");
    dialog.addButton ("cancel-button", [this]
                      { deletePresetDialog->setVisible (false); });
    dialog.addButton ("delete-button", [this, presetId]
                      { deletePreset (presetId); });
    dialog.setVisible (true);
}

void KeloAudioProcessorEditor::deletePreset (int presetId)
{
    const auto info = presetManager->getPreset (presetId);
    const auto& file = info.file;

    // Only a user preset's own file inside the user folder is ever deleted, and none the
    // listing no longer reaches (a folder on its way made a link since it was listed).
    const auto folder = PresetFolders::getUserPresetFolder();

    if (info.isUserPreset && file != juce::File() && file.existsAsFile() && PresetFolders::isReachedWithoutLinks (file, folder))
    {
        zufx::DeveloperLog::line ("Deleting " + file.getFullPathName());

        // Removed from the folder as it was reached, held open: a folder on the way swapped
        // for a link meanwhile does not take the delete elsewhere.
        if (const auto held = PresetFolders::openFolderHolding (file, folder); held >= 0)
        {
            PresetDirectoryWatcher::testPoint ("deleting");
            ::unlinkat (held, file.getFileName().toRawUTF8(), 0);
            ::close (held);
        }

        if (auto* watcher = PresetDirectoryWatcher::getInstance())
            watcher->fileChanged (file);
    }

    if (deletePresetDialog != nullptr)
        deletePresetDialog->setVisible (false);
}

//==============================================================================
juce::File KeloAudioProcessorEditor::getUserGuideFile()
{
    return PresetFolders::getApplicationSupportFolder (PresetFolders::Scope::machine)
        .getChildFile (makerFolder)
        .getChildFile (userGuideFolder)
        .getChildFile (userGuideFileName);
}

void KeloAudioProcessorEditor::openUserGuide()
{
    const auto guide = getUserGuideFile();

    if (!(guide.existsAsFile() && DesktopServices::openFile (guide)))
        DesktopServices::showMessageBox ({userGuideErrorTitle, guide.getFullPathName(), "OK", {}, this});
}

void KeloAudioProcessorEditor::initCreditScreen()
{
    creditCloseButton.onClick = [this]
    { creditScreen.setVisible (false); };
    creditPdfButton.onClick = [this]
    { openUserGuide(); };
    creditUpdateButton.onClick = []
    { DesktopServices::openWebPage (juce::URL (versionHistoryPage)); };
    creditSupportButton.onClick = []
    { DesktopServices::openWebPage (juce::URL (supportPage)); };

    creditVersionLabel.setText (juce::String ("Version ") + versionText, juce::dontSendNotification);
    creditVersionLabel.setFont (GraphicsResource::getInstance()->getFont (2).withHeight (16.0f).withExtraKerningFactor (0.05f));
    creditVersionLabel.setColour (juce::Label::textColourId, versionColour);
    creditVersionLabel.setJustificationType (juce::Justification::centredTop);

    for (size_t i = 0; i < uiScaleButtons.size(); ++i)
    {
        auto& button = uiScaleButtons[i];
        const auto percent = UiScale::percents[i];
        button.setName (UiScale::buttonName (percent));
        button.spriteBorder = juce::BorderSize<int> (sizeButtonBorderY, sizeButtonBorderX, sizeButtonBorderY, sizeButtonBorderX);
        button.setBounds (button.getBounds().expanded (sizeButtonBorderX, sizeButtonBorderY));
        button.onClick = [percent]
        {
            if (auto* settings = SettingsFile::getInstance())
                settings->setValue (SettingsFile::uiScaleKey, percent);
        };
    }

    updateUIScaleButtons();

    creditScreen.setBounds (getLocalBounds());
    addChildComponent (creditScreen);
}

void KeloAudioProcessorEditor::updateUIScaleButtons()
{
    auto* settings = SettingsFile::getInstance();
    const auto selectedName = UiScale::buttonName (settings != nullptr ? settings->getUIScale() : SettingsFile::defaultUIScale);

    // Rows: 0 a size not chosen, 1 the chosen size, 2 pressed. The pointer over a size not
    // chosen leaves it as it is: its lit look would be a second chosen size (after a click
    // the editor takes its new size, and the pointer lies over another button).
    for (auto& button : uiScaleButtons)
    {
        if (button.getName() == selectedName)
            button.setStateRows (1, 1, 1);
        else
            button.setStateRows (0, 0, 2);
    }
}
