/*
 * Checks that widgets bound to parameters leave the work of a change to the message thread, and
 * that they let go of their parameters when destroyed. BoundWidgets ties one set to the fixture's
 * product and undo holder, with several widgets sharing the gain. The tests send changes from a
 * second thread, join it, and pump messages so that the widgets can catch up.
 */
#include "ScopedAllocationCounter.h"
#include "UiTestSupport.h"
#include "ui/DraggableParamValue.h"
#include "ui/EditableParamValue.h"
#include "ui/SliderWithMeter.h"
#include "ui/SpriteParamToggleButton.h"
#include "ui/ValueEditor.h"

#include <thread>

namespace
{
/** One of every widget that listens to parameters, bound as an editor binds them. */
struct BoundWidgets
{
    BoundWidgets (kelotest::TestProductProcessor& product, TargetedUndoManagerReference& undo)
    {
        parent.setSize (300, 300);
        // The casts give the list one element type, which the loop needs to deduce it.
        for (juce::Component* c : {(juce::Component*) &toggle, (juce::Component*) &knob, (juce::Component*) &fader,
                                   (juce::Component*) &field, (juce::Component*) &draggable})
            parent.addAndMakeVisible (c);
        toggle.setSprite ("button");
        toggle.setControlParameter (product.switchParameter, &undo);
        knob.setSprite ("knob");
        knob.setControlParameter (product.gainParameter, &undo);
        knob.addValueEditor (10, 10, "value-editor");
        fader.setControlParameter (product.gainParameter, &undo);
        field.setControlParameter (product.gainParameter, &undo);
        draggable.setControlParameter (product.unsavedParameter, &undo);
    }

    juce::Component parent;
    SpriteParamToggleButton toggle;
    SpriteKnob knob;
    SliderWithMeter fader;
    EditableParamValue field;
    DraggableParamValue draggable;
};

class WidgetLifecycle : public kelotest::ProductWithUndo
{
};
} // namespace

TEST_F (WidgetLifecycle, ParameterChangesOffTheMessageThreadNeitherAllocateNorPost)
{
    BoundWidgets widgets (*product, undo);
    juce::AudioProcessorParameter::Listener* listeners[] = {&widgets.toggle, &widgets.knob, &widgets.fader,
                                                            &widgets.field, &widgets.draggable};
    // Starts at 1, so the check fails if the thread does not write its count.
    size_t allocations = 1;
    std::thread ([&]
                 {
        // Created inside the thread and after it has started, so the cost of starting it is not
        // counted. The listeners are then called directly, past the parameter.
        kelotest::ScopedAllocationCounter counter;
        for (int round = 0; round < 100; ++round)
            for (auto* l : listeners)
                l->parameterValueChanged (0, 0.25f);
        allocations = counter.getCount(); })
        .join();
    EXPECT_EQ (allocations, 0u);

    // The work then happens on the message thread.
    std::thread ([this]
                 { setNormalised (*product->gainParameter, 0.75f); })
        .join();
    EXPECT_TRUE (kelotest::pumpUntil ([&]
                                      { return std::abs (widgets.knob.getValue() - 0.75) < 1e-6; }));
    EXPECT_EQ (widgets.field.getText(), product->gainParameter->getCurrentValueAsText());
}

TEST_F (WidgetLifecycle, WidgetsComeAndGoManyTimesAndLeaveNoListenerBehind)
{
    for (int i = 0; i < 200; ++i)
    {
        BoundWidgets widgets (*product, undo);
        // In rounds 0, 50, 100 and 150 the widgets are destroyed with a change from another thread
        // still undelivered, as no messages are pumped before the scope ends.
        if (i % 50 == 0)
            std::thread ([this]
                         { setNormalised (*product->switchParameter, 1.0f); })
                .join(); // left pending
    }
    // Changes after the widgets are gone reach nothing that was freed.
    setNormalised (*product->gainParameter, 0.3f);
    setNormalised (*product->switchParameter, 0.0f);
    std::thread ([this]
                 { setNormalised (*product->gainParameter, 0.6f); })
        .join();
    kelotest::pumpMessages (60);
    // Changes made through the parameter are no user edits, so the undo history stays empty.
    EXPECT_FALSE (manager().canUndo());
}
