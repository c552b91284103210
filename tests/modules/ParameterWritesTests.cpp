/*
 * Checks that the write helpers touch a parameter only when its value would change, and that they
 * accept a null pointer. A listener counts the notifications, since the value alone can't show a
 * needless write.
 */
#include "products/modules/ParameterWrites.h"

#include <gtest/gtest.h>

namespace
{
struct ChangeCount : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override {}
    int changes = 0;
};
} // namespace

TEST (ParameterWrites, SwitchWriteChangesAndNotifiesOnlyWhenTheStateDiffers)
{
    juce::AudioParameterBool target ({"on", 1}, "On", false);
    ChangeCount count;
    target.addListener (&count);

    // The target starts off, so this asks for the state it already has.
    switchWrite (&target, false);
    EXPECT_EQ (count.changes, 0);
    switchWrite (&target, true);
    EXPECT_TRUE (isOn (&target));
    EXPECT_EQ (count.changes, 1);
    switchWrite (&target, true);
    EXPECT_EQ (count.changes, 1);
    switchWrite (&target, false);
    EXPECT_FALSE (isOn (&target));
    EXPECT_EQ (count.changes, 2);

    target.removeListener (&count);
}

TEST (ParameterWrites, ValueWriteClampsToTheRangeAndSkipsAnEqualValue)
{
    juce::AudioParameterFloat target ({"gain", 1}, "Gain", -12.0f, 12.0f, 0.0f);
    ChangeCount count;
    target.addListener (&count);

    // The count of changes is a running total over the rows, not the number for one row.
    struct Row
    {
        float written, held;
        int changes;
    };
    // The second 6 leaves the total at 1. Then 40 is held as 12 and -40 as -12, with one
    // notification each.
    for (const auto& row : {Row{0.0f, 0.0f, 0}, Row{6.0f, 6.0f, 1}, Row{6.0f, 6.0f, 1}, Row{40.0f, 12.0f, 2}, Row{-40.0f, -12.0f, 3}})
    {
        valueWrite (&target, row.written);
        EXPECT_FLOAT_EQ (plainValue (&target), row.held) << row.written;
        EXPECT_EQ (count.changes, row.changes) << row.written;
    }

    // The counter is destroyed before the target, so it must leave the listener list first.
    target.removeListener (&count);
}

TEST (ParameterWrites, ChoiceIndexRoundsTheStoredValue)
{
    juce::AudioParameterChoice choice ({"mode", 1}, "Mode", {"a", "b", "c"}, 2);
    EXPECT_EQ (choiceIndex (&choice), 2);
    choice.setValueNotifyingHost (choice.convertTo0to1 (1.0f));
    EXPECT_EQ (choiceIndex (&choice), 1);
}

TEST (ParameterWrites, AMissingParameterReadsAsOffOrZeroAndTakesNoWrite)
{
    EXPECT_FALSE (isOn (nullptr));
    EXPECT_EQ (choiceIndex (nullptr), 0);
    EXPECT_EQ (plainValue (nullptr), 0.0f);
    // These pass by returning: there is no parameter whose value could be checked.
    switchWrite (nullptr, true);
    valueWrite (nullptr, 1.0f);
}
