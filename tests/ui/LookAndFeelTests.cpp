/*
 * Compares the look-and-feel's computed rectangles, colours and slider geometry with fixed
 * numbers, and checks its painting by reading pixels back from an in-memory image. The last test
 * plays alert sounds through a helper that points the process's standard output at a temporary
 * file, so C, C++ and direct writes are all caught. Components borrow a look-and-feel local to the
 * test and are detached from it before the test ends.
 */
#include "UiTestSupport.h"
#include "ui/KeloLookAndFeel.h"
#include "ui/SpriteSlider.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace lookandfeeltests
{
// What a call writes to standard output (the descriptor itself, C and C++ streams flushed).
std::string standardOutputOf (const std::function<void()>& call)
{
    // Text already waiting in the buffers must go to the real output first, or it would land in
    // the capture file and count as the call's own.
    std::cout.flush();
    std::fflush (stdout);
    const auto saved = ::dup (STDOUT_FILENO);
    auto* capture = std::tmpfile();
    // The returned text is not empty, so a caller that expects no output fails instead of passing
    // without a capture.
    if (capture == nullptr)
        return "(no temporary file to capture it)";
    ::dup2 (::fileno (capture), STDOUT_FILENO);
    call();
    // Flushed while the descriptor still points at the file; later, buffered text would escape to
    // the real output and be missing from the result.
    std::cout.flush();
    std::fflush (stdout);
    ::dup2 (saved, STDOUT_FILENO);
    ::close (saved);
    std::string written;
    // The redirected descriptor shares its file position with capture, so after the writes reading
    // has to go back to the start.
    std::rewind (capture);
    for (int c = std::fgetc (capture); c != EOF; c = std::fgetc (capture))
        written += (char) c;
    std::fclose (capture);
    return written;
}
} // namespace lookandfeeltests

TEST (KeloLookAndFeel, ScrollbarThumbIsAThinCentredBarAtTwoOpacities)
{
    // The alpha replaces the colour's own instead of scaling it: 0x99 is 60% of 255, 0xd9 is 85%,
    // and the third colour goes from 0x10 to 0xd9.
    EXPECT_EQ (KeloLookAndFeel::scrollbarThumbColour (juce::Colour (0xffff0000), false), juce::Colour (0x99ff0000));
    EXPECT_EQ (KeloLookAndFeel::scrollbarThumbColour (juce::Colour (0xffff0000), true), juce::Colour (0xd9ff0000));
    EXPECT_EQ (KeloLookAndFeel::scrollbarThumbColour (juce::Colour (0x10123456), true), juce::Colour (0xd9123456));

    // The bar is 4 thick and centred across the scrollbar: width 12 gives (12 - 4) / 2 = 4, and
    // width 13 at x 5 gives 5 + 4.5 = 9.5. Along the scrollbar the start is used as it is, so the
    // last case stays at 0 although y is 7.
    const struct
    {
        int x, y, w, h;
        bool vertical;
        int start, size;
        juce::Rectangle<float> thumb;
    } cases[] = {
        {0, 0, 12, 200, true, 30, 50, {4.0f, 30.0f, 4.0f, 50.0f}},
        {0, 0, 200, 10, false, 30, 50, {30.0f, 3.0f, 50.0f, 4.0f}},
        {5, 7, 13, 100, true, 0, 20, {9.5f, 0.0f, 4.0f, 20.0f}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (KeloLookAndFeel::scrollbarThumb (c.x, c.y, c.w, c.h, c.vertical, c.start, c.size), c.thumb);

    EXPECT_EQ (KeloLookAndFeel::textEditorFrame (100, 20), juce::Rectangle<float> (0.5f, 0.5f, 99.0f, 19.0f));
    EXPECT_EQ (KeloLookAndFeel::textEditorFrame (0, 0), juce::Rectangle<float> (0.5f, 0.5f, 0.0f, 0.0f));
}

TEST (KeloLookAndFeel, TransparentTextFieldColoursDrawNothing)
{
    KeloLookAndFeel laf;
    juce::TextEditor field;
    field.setLookAndFeel (&laf);
    field.setSize (100, 20);
    // Alpha is 0 but red is not, so painting that dropped the alpha would show up in the pixels.
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00ff0000));
    field.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x0000ff00));

    juce::Image image (juce::Image::ARGB, 100, 20, true);
    {
        juce::Graphics g (image);
        laf.fillTextEditorBackground (g, 100, 20, field);
        laf.drawTextEditorOutline (g, 100, 20, field);
    }
    EXPECT_EQ (image.getPixelAt (50, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 10).getAlpha(), 0);

    field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0000ff));
    {
        juce::Graphics g (image);
        laf.fillTextEditorBackground (g, 100, 20, field);
    }
    EXPECT_EQ (image.getPixelAt (50, 10), juce::Colour (0xff0000ff));
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0x40) << "rounded corners";
    field.setLookAndFeel (nullptr);
}

TEST (KeloLookAndFeel, SliderGeometryAndTheMeterColour)
{
    KeloLookAndFeel laf;
    // Half the side across the track, rounded down and capped at 12: height for the horizontal
    // styles (15 / 2 = 7), width for the others (9 / 2 = 4). The 30 by 5 vertical slider gives 12,
    // as its height plays no part.
    const struct
    {
        juce::Slider::SliderStyle style;
        int width, height, radius;
    } cases[] = {
        {juce::Slider::LinearHorizontal, 100, 30, 12},
        {juce::Slider::LinearHorizontal, 100, 15, 7},
        {juce::Slider::LinearBar, 100, 9, 4},
        {juce::Slider::RotaryHorizontalVerticalDrag, 9, 100, 4},
        {juce::Slider::LinearVertical, 30, 5, 12},
    };
    for (const auto& c : cases)
    {
        juce::Slider plain (c.style, juce::Slider::NoTextBox);
        plain.setSize (c.width, c.height);
        EXPECT_EQ (laf.getSliderThumbRadius (plain), c.radius) << c.width << "x" << c.height;
    }

    // A KeloSlider answers for itself, whatever its size and style.
    SpriteVerticalSlider fader;
    fader.setBounds (0, 0, 40, 200);
    fader.setTrack ({5, 150, 30, 12}, {5, 10});
    EXPECT_EQ (laf.getSliderThumbRadius (fader), 12);
    // The layout runs from the travel's end at y 10 to the bottom of the thumb's rectangle, 150 +
    // 12 = 162, hence a height of 152.
    EXPECT_EQ (laf.getSliderLayout (fader).sliderBounds, juce::Rectangle<int> (5, 10, 30, 152));
    KeloSlider knob (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setSize (6, 6);
    EXPECT_EQ (laf.getSliderThumbRadius (knob), 12);
    EXPECT_EQ (laf.getSliderLayout (knob).sliderBounds, juce::Rectangle<int> (0, 0, 6, 6));

    juce::Component editor, child;
    editor.setLookAndFeel (&laf);
    editor.addAndMakeVisible (child);
    EXPECT_EQ (child.findColour (KeloLookAndFeel::meterColourId, false), juce::Colour (0xffa5deff));
    EXPECT_EQ (laf.findColour (juce::ResizableWindow::backgroundColourId),
               juce::LookAndFeel_V4().findColour (juce::ResizableWindow::backgroundColourId));
    editor.setLookAndFeel (nullptr);
}

// The host's standard output is not ours: JUCE's alert, played when a click meets a component
// blocked by a modal window such as a message box, writes nothing there, whichever
// look-and-feel plays it (a message box without a component takes JUCE's default).
TEST (KeloLookAndFeel, AlertSoundWritesNothingToStandardOutput)
{
    KeloLookAndFeel laf;
    juce::Component editor, child, elsewhere;
    editor.setLookAndFeel (&laf);
    editor.addAndMakeVisible (child);
    // Four routes: a child under laf, a component without a parent that falls back on the default,
    // the default itself, and a plain LookAndFeel_V2.
    auto playAlerts = [&]
    {
        child.inputAttemptWhenModal();
        elsewhere.inputAttemptWhenModal();
        juce::LookAndFeel::getDefaultLookAndFeel().playAlertSound();
        juce::LookAndFeel_V2().playAlertSound();
    };
    EXPECT_EQ (lookandfeeltests::standardOutputOf (playAlerts), "");
    editor.setLookAndFeel (nullptr);
}
