#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows one whole image of the graphics store at its own logical size
    (pictures, glows, overlays; the base of the image tooltip). Never takes a
    click meant for the control beneath it. */
class ImageComponent : public juce::Component
{
public:
    ImageComponent();

    /** Stores the name and takes the image's logical size, keeping the position. */
    void setImage (const juce::String& name);
    const juce::String& getImageName() const noexcept { return imageName; }

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void visibilityChanged() override;

protected:
    juce::String imageName;

private:
    // What was last drawn: holding it keeps it decoded while it is on screen.
    juce::Image shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageComponent)
};
