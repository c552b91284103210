/*
 * Checks the writes that touch a parameter only when the clamped value differs from the one it
 * holds. A listener on the parameter counts callbacks, so the tests can hold the returned flags
 * against what was heard: true goes with one notification, false with none. Null parameters have
 * to give false as well.
 */
#include "dsp/ParameterWrites.h"

#include <gtest/gtest.h>

namespace
{
// Declare this after the parameter it watches: it is then destroyed first and can still remove
// itself from a live object.
struct Notifications : juce::AudioProcessorParameter::Listener
{
    explicit Notifications (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~Notifications() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float newValue) override
    {
        ++count;
        last = newValue;
    }
    void parameterGestureChanged (int, bool) override { ++gestures; }

    juce::AudioProcessorParameter& parameter;
    int count = 0, gestures = 0;
    // Callbacks carry normalised values from 0 to 1, so -1 means that none has arrived yet.
    float last = -1.0f;
};
} // namespace

TEST (ParameterWrites, SetIfDiffersClampsWritesOnceAndNotifies)
{
    juce::AudioParameterFloat owned ({"f", 1}, "F", {20.0f, 20000.0f, 0.0f, 0.3f}, 1000.0f);
    // AudioParameterFloat keeps setValue and getValue private; through the base class they can be
    // called.
    juce::RangedAudioParameter& ranged = owned;
    Notifications heard (owned);

    // Both comparisons: in plain values for a float parameter, in normalised values otherwise.
    const std::function<bool (float)> writes[] = {[&] (float v)
                                                  { return zufx::setPlainIfDiffers (&owned, v); },
                                                  [&] (float v)
                                                  { return zufx::setIfDiffers (&ranged, v); }};
    for (const auto& write : writes)
    {
        heard.count = 0;
        // setValue does not notify listeners, so the count stays at 0 while each round starts
        // again from 1000.
        ranged.setValue (ranged.convertTo0to1 (1000.0f));

        EXPECT_TRUE (write (440.0f));
        EXPECT_NEAR (owned.get(), 440.0f, 1.0e-3f);
        EXPECT_EQ (heard.count, 1);
        EXPECT_FLOAT_EQ (heard.last, ranged.getValue());

        EXPECT_FALSE (write (owned.get())) << "the value it holds";
        EXPECT_EQ (heard.count, 1);

        EXPECT_TRUE (write (50000.0f));
        EXPECT_FLOAT_EQ (owned.get(), 20000.0f) << "clamped to the range";
        EXPECT_FALSE (write (30000.0f)) << "clamps to what it holds";
        // The writes of 440 and 50000 count; 30000 also clamps to 20000, which is already held.
        EXPECT_EQ (heard.count, 2);
    }
    EXPECT_EQ (heard.gestures, 0);

    EXPECT_FALSE (zufx::setPlainIfDiffers (nullptr, 1.0f));
    EXPECT_FALSE (zufx::setIfDiffers (static_cast<juce::RangedAudioParameter*> (nullptr), 1.0f));
}

TEST (ParameterWrites, SetIfDiffersOnAChoiceWritesTheIndex)
{
    juce::AudioParameterChoice choice ({"c", 1}, "C", {"a", "b", "c", "d"}, 0);
    Notifications heard (choice);

    EXPECT_TRUE (zufx::setIfDiffers (&choice, 2.0f));
    EXPECT_EQ (choice.getIndex(), 2);
    EXPECT_FALSE (zufx::setIfDiffers (&choice, 2.0f));
    // Index 9 clamps to 3, the last of the four choices, and that differs from the 2 held.
    EXPECT_TRUE (zufx::setIfDiffers (&choice, 9.0f));
    EXPECT_EQ (choice.getIndex(), 3);
    EXPECT_EQ (heard.count, 2);
}

TEST (ParameterWrites, SwitchIfDiffers)
{
    juce::AudioParameterBool flag ({"b", 1}, "B", false);
    Notifications heard (flag);

    EXPECT_FALSE (zufx::switchIfDiffers (&flag, false));
    EXPECT_TRUE (zufx::switchIfDiffers (&flag, true));
    EXPECT_TRUE (flag.get());
    EXPECT_FALSE (zufx::switchIfDiffers (&flag, true));
    EXPECT_TRUE (zufx::switchIfDiffers (&flag, false));
    EXPECT_EQ (heard.count, 2);
    EXPECT_EQ (heard.last, 0.0f);
    EXPECT_FALSE (zufx::switchIfDiffers (nullptr, true));
}
