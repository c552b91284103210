#pragma once

#include "ui/SpriteButton.h"

#include <functional>
#include <memory>
#include <vector>

/** An editor-sized layer that catches every click outside its content panel
    (handing it to onBackgroundClick) over a dark panel with a soft shadow; the
    base of the dialog box, the preset browser and the save dialog. It takes the
    keyboard focus when it shows, and Escape closes it as a click outside would. */
class PopUpModal : public juce::Component,
                   private juce::FocusChangeListener
{
public:
    PopUpModal();
    ~PopUpModal() override;

    /** What a click outside the panel or Escape does: onBackgroundClick. */
    void dismiss();

    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** The panel's outline for the content's bounds. */
    static juce::Path panelPath (juce::Rectangle<int> contentBounds);

    juce::Component content;
    std::function<void()> onBackgroundClick;
    juce::DropShadow shadow{juce::Colours::black.withAlpha ((juce::uint8) 0x59), 8, {7, 5}};

protected:
    /** What holds the keyboard while the pop-up shows: the pop-up, or a field of its own. */
    virtual juce::Component& keyboardTarget() { return *this; }

private:
    void globalFocusChanged (juce::Component* focused) override;
};

/** A pop-up with a title, a message and a row of sprite buttons. */
class DialogBox : public PopUpModal
{
public:
    static constexpr int firstButtonX = 18, buttonSpacing = 133, buttonY = 86;

    DialogBox();
    ~DialogBox() override;

    void setTitle (const juce::String& text);
    void setMessage (const juce::String& text);
    SpriteButton& addButton (const juce::String& spriteName, std::function<void()> onClick);
    void clearButtons();

    juce::Label title;
    juce::TextEditor message;
    std::vector<std::unique_ptr<SpriteButton>> buttons;
};
