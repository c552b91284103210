/*
 * Lays out a question inside the panel inherited from EditorPopUp: title on top, read-only message
 * below it, buttons in a row. Styling happens once in the constructor, while texts and buttons can
 * change for each question. Since addButton appends, removeAllButtons has to come first when a new
 * set is wanted.
 */
#include "ui/ConfirmationDialog.h"

#include "ui/GraphicsResource.h"

namespace
{
const juce::Colour messageColour{0xffa3a6b5u};
}

ConfirmationDialog::ConfirmationDialog()
{
    auto* store = GraphicsResource::getInstance();

    titleLabel.setFont (store->getFont (0).withHeight (14.0f));
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    titleLabel.setJustificationType (juce::Justification::topLeft);
    titleLabel.setBorderSize ({});

    message.setReadOnly (true);
    message.setMultiLine (true, true);
    // A juce::TextEditor applies its font and text colour to text inserted afterwards, so both are
    // set before setMessage can run.
    message.setFont (store->getFont (2).withHeight (11.0f));
    message.setColour (juce::TextEditor::textColourId, messageColour);
    message.setColour (juce::TextEditor::highlightColourId, messageColour);
    message.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    for (auto id : {juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                    juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId})
        message.setColour (id, juce::Colours::transparentBlack);
    message.setColour (juce::CaretComponent::caretColourId, juce::Colours::transparentBlack);
    message.setCaretVisible (false);

    getPanel().addAndMakeVisible (titleLabel);
    getPanel().addAndMakeVisible (message);
}

SpriteButton& ConfirmationDialog::addButton (const juce::String& sprite, std::function<void()> onClick)
{
    auto* button = buttons.add (std::make_unique<SpriteButton>());
    button->setName (sprite);
    button->setSprite (sprite);
    // The new button is already counted, hence size() - 1: x runs 18, 151, 284.
    button->setTopLeftPosition (firstButtonX + buttonSpacing * (buttons.size() - 1), buttonY);
    button->onClick = std::move (onClick);
    getPanel().addAndMakeVisible (*button);
    return *button;
}

void ConfirmationDialog::removeAllButtons()
{
    // Destroys the buttons, so references returned by addButton end here.
    buttons.clear();
}

void ConfirmationDialog::panelResized()
{
    const auto w = getPanel().getWidth();
    const auto h = getPanel().getHeight();
    titleLabel.setBounds (19, 18, juce::jmax (0, w - 38), 20);
    // Leaves 38 px free above and below; jmax keeps a tiny panel from giving negative sizes.
    message.setBounds (19, 38, juce::jmax (0, w - 38), juce::jmax (0, h - 76));
}
