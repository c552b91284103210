#include "UiTestSupport.h"
#include "ui/DraggableParamValue.h"

class DraggableParamValueTest : public kelotest::ProductWithUndo
{
};

TEST_F (DraggableParamValueTest, DrawsItsValueAndHandsTypingToItsField)
{
    juce::Component parent;
    parent.setSize (200, 100);
    DraggableParamValue value;
    parent.addAndMakeVisible (value);
    value.setBounds (10, 10, 80, 20);
    EXPECT_EQ (value.editor.getBounds(), juce::Rectangle<int> (0, 0, 82, 20)) << "the whole widget plus 2";

    // Unbound: draws nothing.
    const auto blank = kelotest::renderAtScale (value);
    for (int x = 0; x < 80; x += 4)
        EXPECT_EQ (blank.getPixelAt (x, 10).getAlpha(), 0);

    value.setControlParameter (product->gainParameter, &undo);
    value.valueToTextFunction = [] (float v, int)
    { return juce::String (v, 1); };
    EXPECT_EQ (value.valueText(), "0.0");
    EXPECT_EQ (value.editor.getControlParameter(), product->gainParameter);
    const auto drawn = kelotest::renderAtScale (value);
    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x)
            inked += drawn.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (inked, 10);

    value.setTextArea ({5, 2, 40, 14});
    EXPECT_EQ (value.editor.getBounds(), juce::Rectangle<int> (5, 2, 42, 14));

    // A double-click on a disabled widget does nothing; the slider's reset is replaced.
    parent.setEnabled (false);
    value.mouseDoubleClick (kelotest::mouseEventOn (value));
    EXPECT_FALSE (value.editor.isVisible());
    EXPECT_EQ (value.displayState(), 3);
    parent.setEnabled (true);
    EXPECT_FALSE (value.isDoubleClickReturnEnabled());

    // While the field is open the widget draws no text of its own.
    value.editor.setVisible (true);
    const auto open = kelotest::renderAtScale (value);
    int ownInk = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 50; x < 80; ++x) // beside the field's area
            ownInk += open.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_EQ (ownInk, 0);

    // A drag is a slider change like any other.
    value.startedDragging();
    value.setValue (0.75, juce::sendNotificationSync);
    value.stoppedDragging();
    EXPECT_EQ (undoNames(), juce::StringArray ("Slider change Test Gain"));
}
