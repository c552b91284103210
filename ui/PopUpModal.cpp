#include "ui/PopUpModal.h"

PopUpModal::PopUpModal()
{
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    addAndMakeVisible (content);
}

PopUpModal::~PopUpModal()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void PopUpModal::dismiss()
{
    if (onBackgroundClick)
        onBackgroundClick();
}

void PopUpModal::mouseDown (const juce::MouseEvent&)
{
    // Presses on the panel and its children go to them and never reach here.
    dismiss();
}

bool PopUpModal::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    dismiss();
    return true;
}

void PopUpModal::visibilityChanged()
{
    // Keys go to the focused component and up through its parents, so the pop-up
    // must hold the focus (or hand it to a child) to hear Escape.
    if (isShowing())
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
        if (!hasKeyboardFocus (true))
            keyboardTarget().grabKeyboardFocus();
    }
    else
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    }
}

void PopUpModal::globalFocusChanged (juce::Component* focused)
{
    // A message box closed over the pop-up gives the window the keyboard back, and the
    // window hands it to itself, not to the pop-up: taken back, so that typing and Escape
    // reach the pop-up again.
    // Only a target that can hold it: one that cannot would hand it up to the window again.
    auto& target = keyboardTarget();
    if (focused != nullptr && focused->isParentOf (this) && isShowing() && !isCurrentlyBlockedByAnotherModalComponent() && target.isShowing() && target.isEnabled() && target.getWantsKeyboardFocus())
        target.grabKeyboardFocus();
}

juce::Path PopUpModal::panelPath (juce::Rectangle<int> r)
{
    juce::Path path;
    path.addRoundedRectangle ((float) r.getX() + 0.5f, (float) r.getY() + 0.5f, (float) juce::jmax (r.getWidth() - 1, 0),
                              (float) juce::jmax (r.getHeight() - 1, 0), 4.0f, 4.0f);
    return path;
}

void PopUpModal::paint (juce::Graphics& g)
{
    const auto path = panelPath (content.getBounds());
    shadow.drawForPath (g, path);
    g.setColour (juce::Colours::black);
    g.fillPath (path);
    g.setColour (juce::Colour (0xff393a40));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

//==============================================================================
DialogBox::DialogBox()
{
    message.setReadOnly (true);
    message.setMultiLine (true, true);
    message.onEscapeKey = [this]
    { dismiss(); };
    content.addAndMakeVisible (title);
    content.addAndMakeVisible (message);
}

DialogBox::~DialogBox()
{
    clearButtons();
}

void DialogBox::setTitle (const juce::String& text)
{
    title.setText (text, juce::dontSendNotification);
}

void DialogBox::setMessage (const juce::String& text)
{
    message.setText (text, false);
}

SpriteButton& DialogBox::addButton (const juce::String& spriteName, std::function<void()> onClick)
{
    auto button = std::make_unique<SpriteButton>();
    button->setSprite (spriteName);
    const int x = buttons.empty() ? firstButtonX : buttons.back()->getX() + buttonSpacing;
    button->setTopLeftPosition (x, buttonY);
    button->onClick = std::move (onClick);
    content.addAndMakeVisible (*button);
    buttons.push_back (std::move (button));
    return *buttons.back();
}

void DialogBox::clearButtons()
{
    while (!buttons.empty())
        buttons.pop_back(); // the last first
}
