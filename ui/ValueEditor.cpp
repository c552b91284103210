/*
 * Shows a picture with an editable field on it and hides it again after a wait. Losing keyboard
 * focus starts the wait; gaining it or calling show() stops it. The picture's logical size sets
 * the bounds that paint later fills.
 */
#include "ui/ValueEditor.h"

#include "ui/GraphicsResource.h"
#include "ui/SpriteComponentBase.h"

ValueEditor::ValueEditor()
{
    addAndMakeVisible (editor);
    setVisible (false);
}

void ValueEditor::setBackgroundImage (const juce::String& imageName)
{
    backgroundImageName = imageName;
    const auto size = GraphicsResource::getInstance()->getImageSize (imageName);
    setBounds (getX(), getY(), size.x, size.y);
    editor.setBounds (4, 3, size.x - 10, 18);
    repaint();
}

void ValueEditor::show()
{
    // Stopped before the visibility check, so a pop-up already waiting to hide stays open.
    stopTimer();
    if (isVisible())
        return;
    auto& animator = juce::Desktop::getInstance().getAnimator();
    animator.cancelAnimation (this, false);
    setAlpha (0.0f);
    setVisible (true);
    animator.animateComponent (this, getBounds(), 1.0f, fadeMs, false, 1.0, 1.0);
}

void ValueEditor::timerCallback()
{
    stopTimer();
    if (!isVisible() || hasKeyboardFocus (true))
        return;
    auto& animator = juce::Desktop::getInstance().getAnimator();
    animator.cancelAnimation (this, false);
    if (isShowing())
        animator.fadeOut (this, fadeMs); // a proxy image fades; the pop-up hides at once
    setVisible (false);
    // A fade-in cut short leaves the opacity part way, so it goes back to full once hidden.
    setAlpha (1.0f);
}

void ValueEditor::focusOfChildComponentChanged (FocusChangeType)
{
    // True counts children too, so focus moving within the pop-up does not start the wait.
    if (hasKeyboardFocus (true))
        stopTimer();
    else
        startTimer (hideDelayMs);
}

void ValueEditor::paint (juce::Graphics& g)
{
    shownBackground = GraphicsResource::getInstance()->getImage (g, backgroundImageName);
    if (shownBackground.isNull())
        return;
    const auto size = GraphicsResource::getInstance()->getImageSize (backgroundImageName);
    if (size.x < 1 || size.y < 1)
        g.drawImageAt (shownBackground, 0, 0);
    else
        drawStretched (g, shownBackground, getLocalBounds().toFloat());
}
