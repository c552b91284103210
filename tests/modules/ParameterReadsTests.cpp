/*
 * Pins what the parameter readers return for a stored choice and for a null pointer.
 */
#include "products/modules/ParameterReads.h"

#include <gtest/gtest.h>

TEST (ParameterReads, ChoiceIndexRoundsTheStoredValue)
{
    juce::AudioParameterChoice choice ({"mode", 1}, "Mode", {"a", "b", "c"}, 2);
    EXPECT_EQ (choiceIndex (&choice), 2);
    // Index 1 of three is stored as 0.5.
    choice.setValueNotifyingHost (choice.convertTo0to1 (1.0f));
    EXPECT_EQ (choiceIndex (&choice), 1);
}

TEST (ParameterReads, AMissingParameterReadsAsOffOrZero)
{
    EXPECT_FALSE (isOn (nullptr));
    EXPECT_EQ (choiceIndex (nullptr), 0);
    EXPECT_EQ (plainValue (nullptr), 0.0f);
}
