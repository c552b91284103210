/*
 * Exercises the editor's preset dialogs in a window that really is on the desktop, so that
 * visibility and keyboard focus are the system's and not assumed. Setting up opens the editor,
 * puts its wrapper on the desktop and pumps messages until the window has a peer. The tests then
 * go through saving, listing, loading and deleting. Text and Return go to whichever component
 * holds the focus at that moment, so a dialog that failed to take it fails the test. Pending work
 * is delivered after each such input, before anything is checked.
 */
#include "EditorTestFixture.h"
#include "EditorTestSupport.h"
#include "support/PendingWork.h"

using namespace kelotest;

namespace
{
/** The fixture with the wrapper in a real window; skipped without a display. */
class OnScreen : public EditorFixture
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs a display (the editor_on_screen test runs this under Xvfb)";

        EditorFixture::SetUp();
        editor = &openEditor();
        auto& wrapper = *wrappers.back();
        wrapper.setVisible (true);
        wrapper.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        ASSERT_TRUE (pumpUntil ([&wrapper]
                                { return wrapper.isShowing() && wrapper.getPeer() != nullptr; }));
        deliverPendingWork();
    }

    void TearDown() override
    {
        // After a skip the base SetUp has not run and editor is still null, so the base TearDown
        // must not run either.
        if (editor != nullptr)
            EditorFixture::TearDown();
    }

    /** Types as the keyboard would into whatever has the focus. */
    static void typeIntoFocus (const juce::String& text)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE (focused, nullptr);
        // Inserting at the caret replaces a selection, as typing does. If something other than a
        // text field has the focus, the text is dropped and the caller's checks fail.
        if (auto* field = dynamic_cast<juce::TextEditor*> (focused))
            field->insertTextAtCaret (text);
        deliverPendingWork();
    }

    static void pressReturn()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE (focused, nullptr);
        focused->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        deliverPendingWork();
    }

    /** Opens the save dialog and waits until its name field has the keyboard focus,
        which on a real display comes with the window's focus events. */
    void openSaveDialog()
    {
        editor->presetSaveButton.triggerClick();
        auto& dialog = *editor->savePresetDialog;
        // Only an EXPECT, so the caller carries on after a timeout and has to check for itself
        // whatever it can't do without.
        EXPECT_TRUE (pumpUntil ([&dialog]
                                { return dialog.isShowing() && juce::Component::getCurrentlyFocusedComponent() == &dialog.nameEditor; }));
    }

    MinimalEditor* editor = nullptr;
};
} // namespace

TEST_F (OnScreen, SaveListLoadAndDeleteThroughTheWindow)
{
    auto& dialog = *editor->savePresetDialog;
    auto& browser = *editor->presetBrowser;

    openSaveDialog();
    ASSERT_TRUE (dialog.isShowing());
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &dialog.nameEditor);

    typeIntoFocus ("Live Take"); // replaces the selected proposal
    EXPECT_EQ (dialog.nameEditor.getText(), "Live Take");
    pressReturn();
    EXPECT_FALSE (dialog.isVisible());
    // A copy: its id and file are still needed after the preset has gone from the list.
    const auto saved = product->presetManager->findPreset ({}, "Live Take");
    ASSERT_NE (saved.id, 0);
    EXPECT_TRUE (saved.isUserPreset);

    editor->presetName.mouseDown (mouseAt (editor->presetName, {20.0f, 10.0f}));
    pumpUntil ([&browser]
               { return browser.isShowing(); });
    ASSERT_TRUE (browser.isShowing());
    ASSERT_NE (browser.findItem (saved.id), nullptr);
    EXPECT_TRUE (browser.findItem (saved.id)->selected);

    // The saved preset is already the current one, so the default is loaded first; otherwise the
    // click on the saved item would prove nothing.
    browser.findItem (PresetManager::defaultPresetId)->onClick();
    editor->presetName.mouseDown (mouseAt (editor->presetName, {20.0f, 10.0f}));
    browser.findItem (saved.id)->onClick();
    EXPECT_EQ (product->presetManager->getCurrentPreset().name, "Live Take");

    editor->presetName.mouseDown (mouseAt (editor->presetName, {20.0f, 10.0f}));
    browser.findItem (saved.id)->deleteButton->triggerClick();
    pumpUntil ([this]
               { return editor->deletePresetDialog->isShowing(); });
    ASSERT_TRUE (editor->deletePresetDialog->isShowing());
    editor->deletePresetDialog->buttons[1]->triggerClick();
    pumpUntil ([&browser, &saved]
               { return browser.findItem (saved.id) == nullptr; });
    EXPECT_EQ (browser.findItem (saved.id), nullptr);
    EXPECT_FALSE (saved.file.exists());
}

TEST_F (OnScreen, ASlashTypedIntoTheNameIsRefusedOnTheSpot)
{
    auto& dialog = *editor->savePresetDialog;
    openSaveDialog();

    typeIntoFocus ("../outside");
    EXPECT_TRUE (dialog.illegalCharacterError.isShowing());
    EXPECT_FALSE (dialog.saveNewButton.isEnabled());
    EXPECT_FALSE (dialog.overwriteButton.isEnabled());
    // Return must not get round the disabled buttons: the dialog stays open and the default
    // remains the only preset.
    pressReturn();
    EXPECT_TRUE (dialog.isShowing());
    EXPECT_EQ (presetNames(), "Default");

    // Without selecting everything first, the new text would be added to the refused name and the
    // slash would stay.
    dialog.nameEditor.selectAll();
    typeIntoFocus ("outside");
    EXPECT_FALSE (dialog.illegalCharacterError.isVisible());
    EXPECT_TRUE (dialog.saveNewButton.isEnabled());
}
