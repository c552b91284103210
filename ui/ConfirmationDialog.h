#pragma once

#include "ui/EditorPopUp.h"
#include "ui/SpriteButton.h"

#include <functional>

/** A question with a title, a wrapped message and a row of sprite buttons, rebuilt on
    every opening (the editor's delete-user-preset confirmation). */
class ConfirmationDialog : public EditorPopUp
{
public:
    static constexpr int firstButtonX = 18;
    static constexpr int buttonSpacing = 133;
    static constexpr int buttonY = 86;

    ConfirmationDialog();

    void setTitle (const juce::String& text) { titleLabel.setText (text, juce::dontSendNotification); }
    void setMessage (const juce::String& text) { message.setText (text, false); }

    /** Adds a button with that sprite after the existing ones. */
    SpriteButton& addButton (const juce::String& sprite, std::function<void()> onClick);
    void removeAllButtons();
    int getNumButtons() const noexcept { return buttons.size(); }
    SpriteButton* getButton (int index) const noexcept { return buttons[index]; }

    juce::Label titleLabel;
    juce::TextEditor message;

protected:
    void panelResized() override;

private:
    juce::OwnedArray<SpriteButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmationDialog)
};
