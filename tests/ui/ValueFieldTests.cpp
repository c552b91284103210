/*
 * Types text into a value field and checks what reaches the parameter and what the field shows
 * afterwards. A test binds a field, puts words in with setText and applies them with commitText,
 * then reads the parameter's plain value or its own text. Fixture tests use the product's
 * parameters and undo holder and can look at the undo history; the other field tests build
 * parameters of their own and bind without a holder. Some case tables put the value back between
 * rows and others build on the row before, so row order can matter.
 */
#include "UiTestSupport.h"
#include "dsp/ParamMapper.h"
#include "dsp/ParameterBuilders.h"
#include "ui/EditableParamValue.h"
#include "ui/ValueEditor.h"

namespace
{
// The text function gives the bare number, -12 as "-12.0", and the unit sits in the label alone,
// so a test can see what the field itself puts between and behind them.
std::unique_ptr<juce::AudioParameterFloat> decibelParameter()
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID ("level", 1), "Level", juce::NormalisableRange<float> (-24.0f, 24.0f), -12.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (
            [] (float v, int)
            { return juce::String (v, 1); }));
}

float plainOf (juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue());
}
} // namespace

TEST (EditableParamValue, ShowsTheValueWithOrWithoutItsLabel)
{
    auto level = decibelParameter();
    // Declared after the parameter, so the field is destroyed first, while the parameter it is
    // bound to still exists.
    EditableParamValue field;
    EXPECT_EQ (field.getText(), "") << "unbound";
    field.setControlParameter (level.get(), nullptr);

    const struct
    {
        // The blank belongs to the label: the last row asks for it with the label off and expects
        // no trailing space.
        bool showLabel, space;
        const char* text;
    } cases[] = {{true, true, "-12.0 dB"}, {true, false, "-12.0dB"}, {false, true, "-12.0"}};
    for (const auto& c : cases)
    {
        field.setShowLabel (c.showLabel);
        field.setSpaceBeforeLabel (c.space);
        EXPECT_EQ (field.getText(), c.text);
    }

    field.valueToTextFunction = [] (float v, int)
    { return "<" + juce::String (v, 0) + ">"; };
    // Asks for the text again after the function was swapped. The loop above left the label off,
    // so nothing follows the closing bracket.
    field.updateText();
    EXPECT_EQ (field.getText(), "<-12>");

    // Nothing in this test sets a colour or font, so these are the field's own defaults.
    EXPECT_EQ (field.findColour (juce::TextEditor::textColourId), juce::Colour (0xffa3a6b5));
    EXPECT_EQ (field.findColour (juce::TextEditor::backgroundColourId).getAlpha(), 0);
    EXPECT_EQ (field.getFont().getHeight(), 11.0f);
}

class EditableParamValueTest : public kelotest::ProductWithUndo
{
};

TEST_F (EditableParamValueTest, ACommitIsOneNamedUndoStepAndAnEqualValueNone)
{
    juce::RangedAudioParameter& gain = *product->gainParameter;
    EditableParamValue field;
    field.setControlParameter (&gain, &undo);

    // The gain starts at 0, so this commit is the equal value: it must leave the history empty and
    // still replace the typed "0" with the parameter's own wording.
    field.setText ("0");
    field.commitText();
    EXPECT_FALSE (manager().canUndo()) << "the value it already has";
    EXPECT_EQ (field.getText(), gain.getCurrentValueAsText()) << "the value shows again, as the parameter gives it";

    // Writes down the order of the calls and marks a value change by whether a gesture was open at
    // that moment, so one string list proves both the order and the count.
    struct GestureLog : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { events.add (inGesture ? "value in" : "value out"); }
        void parameterGestureChanged (int, bool starting) override
        {
            inGesture = starting;
            events.add (starting ? "begin" : "end");
        }
        juce::StringArray events;
        bool inGesture = false;
    } log;
    // Added after the equal-value commit, so the log holds the real change alone.
    gain.addListener (&log);
    field.setText ("6");
    field.commitText();
    // Taken off before undoNames, which undoes and redoes the history and would add more events;
    // the log is also a local that must not stay registered.
    gain.removeListener (&log);
    EXPECT_FLOAT_EQ (plainOf (gain), 6.0f);
    EXPECT_EQ (log.events, juce::StringArray ("begin", "value in", "end")) << "inside a gesture, for touch automation";
    // undoNames walks the history back and then forward again, so the gain is at 6 here once more
    // and the undo below has a step to take back.
    EXPECT_EQ (undoNames(), juce::StringArray ("EditableParamValue change Test Gain"));
    manager().undo();
    EXPECT_FLOAT_EQ (plainOf (gain), 0.0f);
}

TEST_F (EditableParamValueTest, OnlyOneNumberWithOrWithoutItsUnitChangesTheValue)
{
    juce::RangedAudioParameter& gain = *product->gainParameter; // -24..24, linear, no label
    EditableParamValue field;
    // Styled as the products' gain fields: the unit after a blank, so "dB" is its unit.
    field.valueToTextFunction = [] (float v, int)
    { return juce::String (v, 1) + " dB"; };
    field.setShowLabel (false);
    field.setControlParameter (&gain, &undo);
    constexpr float unchanged = 5.0f;
    setNormalised (gain, gain.convertTo0to1 (unchanged));

    const struct
    {
        const char* text;
        float expected; // plain
    } cases[] = {
        // No number: no digits at all, or words that name no value.
        {"abc", unchanged},
        {"x", unchanged},
        {"dB", unchanged},
        {"", unchanged},
        {" ", unchanged},
        {"nan", unchanged},
        {"-nan", unchanged},
        {"inf", unchanged},
        {"+Infinity", unchanged},
        {"x5", unchanged},
        // Numbers the state's reader refuses: past a double's range, or an exponent too
        // long to read (JUCE's reader would make these 5 and 70).
        {"1e999", unchanged},
        {"-1e999 dB", unchanged},
        {"50e4294967295", unchanged},
        {"7e-4294967295 dB", unchanged},
        // A number run on into more digits, signs or points.
        {"0.-3 dB", unchanged},
        {"1..5", unchanged},
        {"1.2.3", unchanged},
        {"3-4", unchanged},
        {"2 4", unchanged},
        {"3-", unchanged},
        {"5e", unchanged},
        {"5e+", unchanged},
        {"1,2,5", unchanged},
        {"4 dB 2", unchanged},
        // A unit of another kind is junk here.
        {"4 Hz", unchanged},
        {"4 ms", unchanged},
        {"4 %", unchanged},
        {"4 V", unchanged},
        {"-inf V", unchanged},
        // Numbers, with or without the unit; outside the range they are clamped.
        {"-3,5", -3.5f},
        {"-3,5 dB", -3.5f},
        {"+4 dB", 4.0f},
        {"4dB", 4.0f},
        {".5", 0.5f},
        {"- 2", -2.0f},
        {"1.5e1", 15.0f},
        {"-2.5e-1 dB", -0.25f},
        // Past an end, however far, is that end.
        {"100", 24.0f},
        {"-1e30", -24.0f},
        {"1e40", 24.0f},
        {"-1e300 dB", -24.0f},
        {"-inf", -24.0f}, // the system's own text for silence: the range's start
    };
    for (const auto& c : cases)
    {
        field.setText (c.text);
        field.commitText();
        EXPECT_FLOAT_EQ (plainOf (gain), c.expected) << c.text;
        // An exact comparison works because the refused rows hold this very constant, and no
        // accepted row expects 5.
        if (c.expected == unchanged)
        {
            EXPECT_EQ (field.getText(), "5.0 dB") << c.text << ": the value shows again";
            // Needs an empty history. Putting the value back does not clear the undo steps, so the
            // refused rows must stay above the first row that commits a number.
            EXPECT_FALSE (manager().canUndo()) << c.text;
        }
        // Puts the value back without an undo step; otherwise "100" would leave the next row
        // starting at 24.
        setNormalised (gain, gain.convertTo0to1 (unchanged));
    }

    // A field's own conversion sees only the number that passed, and an unusable result changes nothing.
    juce::StringArray seen;
    field.textToValueFunction = [&seen] (const juce::String& t)
    {
        seen.add (t);
        return t.startsWith ("8") ? 1.0e9f : std::nanf ("");
    };
    for (const auto* text : {"abc", "7", "8,5 dB"})
    {
        field.setText (text);
        field.commitText();
    }
    // "abc" is stopped before the conversion. "7" arrives as typed, and "8,5 dB" arrives as "8.5",
    // its comma made a point and its unit cut off. The 1e9 returned for that one ends at the
    // range's top, 24.
    EXPECT_EQ (seen, juce::StringArray ("7", "8.5"));
    EXPECT_FLOAT_EQ (plainOf (gain), 24.0f);
}

TEST_F (EditableParamValueTest, AChoiceTakesOnlyItsOwnNames)
{
    auto& mode = *product->modeParameter;
    EditableParamValue field;
    field.setControlParameter (&mode, &undo);
    const auto names = mode.choices;
    // Ends the test here with fewer than two names, since the second one is typed below.
    ASSERT_GE (names.size(), 2);

    // Upper case, to show that a name is matched whatever its case.
    field.setText (names[1].toUpperCase());
    field.commitText();
    EXPECT_EQ (mode.getIndex(), 1);

    // "0" would be a valid index but is no name, so it must not select the first choice.
    for (const auto* text : {"abc", "0", ""})
    {
        field.setText (text);
        field.commitText();
        EXPECT_EQ (mode.getIndex(), 1) << text;
        EXPECT_EQ (field.getText(), names[1]) << text;
    }
}

TEST (EditableParamValue, ATypedNumberReachesTheFieldsConversionWhole)
{
    // Wide enough that no number here is past an end, so the conversion reads each one.
    juce::AudioParameterFloat frequency (juce::ParameterID ("freq", 1), "Freq", juce::NormalisableRange<float> (0.0f, 20000.0f),
                                         1000.0f);
    EditableParamValue field;
    field.setControlParameter (&frequency, nullptr);
    juce::StringArray seen;
    field.textToValueFunction = [&seen] (const juce::String& t)
    {
        seen.add (t);
        return t.getFloatValue();
    };

    // Nine significant digits: a float's every digit, not six of them ("1234.57").
    const std::pair<const char*, const char*> cases[] = {
        {"1234.5678", "1234.5678"},
        {"1234,5678", "1234.5678"},
        {"19999.9971", "19999.9971"},
        {"0.000123456789", "0.000123456789"},
    };
    for (const auto& [text, passed] : cases)
    {
        seen.clear();
        field.setText (text);
        field.commitText();
        // Joining the list also checks the number of calls: a second call would put " | " into the
        // text.
        EXPECT_EQ (seen.joinIntoString (" | "), juce::String (passed)) << text;
        const auto expected = juce::String (passed).getFloatValue();
        // The tolerance is relative. For 1234.5678 it is about 0.0012, while a text cut to six
        // digits, 1234.57, would be off by 0.0022.
        EXPECT_NEAR (frequency.get(), expected, expected * 1e-6f) << text;
    }
}

// A logarithm has no usable result for 0 or a negative number, so "-5" and "0" have to become 20
// before the curve turns them into a normalised value.
TEST (EditableParamValue, NumbersAreClampedBeforeALogarithmicCurve)
{
    juce::AudioParameterFloat frequency (juce::ParameterID ("freq", 1), "Freq", zufx::makeLogRange (20.0f, 20000.0f),
                                         1000.0f);
    EditableParamValue field;
    field.setControlParameter (&frequency, nullptr); // no undo holder: straight to the parameter

    // The last row leans on the one before it: "nan" is refused, so the 440 just typed has to
    // stay.
    const std::pair<const char*, float> cases[] = {
        {"-5", 20.0f},
        {"5", 20.0f},
        {"0", 20.0f},
        {"50000", 20000.0f},
        {"440", 440.0f},
        {"nan", 440.0f},
    };
    for (const auto& [text, expected] : cases)
    {
        field.setText (text);
        field.commitText();
        EXPECT_TRUE (std::isfinite (frequency.get())) << text;
        EXPECT_NEAR (frequency.get(), expected, expected * 1e-4f) << text;
    }
}

TEST (EditableParamValue, ATypedUnitIsReadInItsOwnSizeAndAForeignOneRefused)
{
    using zufx::FloatParameter;
    // Fields as the products build them: parameter, label and texts.
    FloatParameter kiloHertz (juce::ParameterID ("focus", 1), "Focus", zufx::makeLogRange (1.0f, 10.0f), 5.2f,
                              juce::AudioParameterFloatAttributes().withLabel ("kHz").withStringFromValueFunction ([] (float v, int)
                                                                                                                   { return zufx::shortNumberText (v); }));
    // This parameter's own text shortens thousands: 2500 reads "2.5k" and 440 stays "440",
    // whichever unit was typed.
    auto hertz = zufx::makeFrequencyParameter (juce::ParameterID ("cutoff", 1), "Cutoff", 1000.0f);
    juce::AudioParameterFloat seconds (juce::ParameterID ("decay", 1), "Decay", juce::NormalisableRange<float> (0.0f, 10.0f), 5.0f,
                                       zufx::makeAttributes ("s", zufx::textOneDecimal));
    FloatParameter milliseconds (juce::ParameterID ("attack", 1), "Attack", juce::NormalisableRange<float> (0.0f, 500.0f), 10.0f,
                                 zufx::makeAttributes ("ms", zufx::textThreeDecimals));
    auto decibels = zufx::makeLinearGainParameter (juce::ParameterID ("input", 1), "Input", zufx::gainToShortText);
    // The plain range is 0 to 1 while the texts are in percent, so a typed "25" must be stored as
    // 0.25 to read "25" again. Taken as a plain 25 it would end at the top.
    FloatParameter percent (juce::ParameterID ("amount", 1), "Amount", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f,
                            zufx::makeAttributes ("%", zufx::percentToIntegerText, zufx::percentFromText));

    // Results are given as the parameter's own text. A number without a unit counts in the field's
    // unit, a typed unit is converted ("2500 ms" is 2.5 in the seconds field, "0.25 s" is 250 in
    // the milliseconds field), and a lone "k" stands for kHz.
    const struct
    {
        juce::RangedAudioParameter* parameter;
        const char* text;
        const char* hostReads; // nullptr: refused, the value stays
    } cases[] = {
        {&kiloHertz, "5000 Hz", "5.0"},
        {&kiloHertz, "2500hz", "2.5"},
        {&kiloHertz, "4.5kHz", "4.5"},
        {&kiloHertz, "5k", "5.0"},
        {&kiloHertz, "7", "7.0"},
        {&kiloHertz, "50000 Hz", "10"}, // past the top
        {&kiloHertz, "5 V", nullptr},
        {&kiloHertz, "5 ms", nullptr},
        {&kiloHertz, "5 dB", nullptr},
        {&kiloHertz, "-inf", nullptr},
        {hertz.get(), "2.5 kHz", "2.5k"},
        {hertz.get(), "2.5k", "2.5k"},
        {hertz.get(), "440 Hz", "440"},
        {hertz.get(), "440", "440"},
        {hertz.get(), "1 s", nullptr},
        {&seconds, "2500 ms", "2.5"},
        {&seconds, "1.2 s", "1.2"},
        {&seconds, "3", "3.0"},
        {&seconds, "3 sec", nullptr},
        {&seconds, "3 Hz", nullptr},
        {&milliseconds, "0.25 s", "250.000"},
        {&milliseconds, "40ms", "40.000"},
        {&milliseconds, "40", "40.000"},
        {&milliseconds, "40 %", nullptr},
        {decibels.get(), "-6 dB", "-6.0"},
        {decibels.get(), "-6", "-6.0"},
        {decibels.get(), "-inf dB", "-\xe2\x88\x9e"},
        {decibels.get(), "-6 %", nullptr},
        {decibels.get(), "-6 kHz", nullptr},
        {&percent, "25 %", "25"},
        {&percent, "25%", "25"},
        {&percent, "25", "25"},
        {&percent, "25 dB", nullptr},
        {&percent, "50e4294967295", nullptr},
        {&percent, "7e-4294967295 %", nullptr},
    };
    for (const auto& c : cases)
    {
        EditableParamValue field;
        field.setSpaceBeforeLabel (true);
        field.setControlParameter (c.parameter, nullptr);
        // Starts each row from the default, so rows do not depend on each other and a refusal
        // shows as the default's text. The default is already normalised, as setValueNotifyingHost
        // expects.
        c.parameter->setValueNotifyingHost (static_cast<juce::AudioProcessorParameter*> (c.parameter)->getDefaultValue());
        const auto before = c.parameter->getCurrentValueAsText();
        field.setText (c.text);
        field.commitText();
        // Read as UTF-8 because the silence row holds a minus and infinity sign outside ASCII.
        EXPECT_EQ (c.parameter->getCurrentValueAsText(), c.hostReads != nullptr ? juce::String (juce::CharPointer_UTF8 (c.hostReads)) : before)
            << c.text << " in " << c.parameter->getName (100);
        if (c.hostReads == nullptr)
        {
            // The blank comes from setSpaceBeforeLabel above: after a refused "40 %" the
            // milliseconds field shows "10.000 ms" again.
            EXPECT_EQ (field.getText(), before + " " + c.parameter->getLabel()) << c.text << ": the value shows again";
        }
    }
}

TEST (EditableParamValue, NumbersPastAGainFieldsRangeClampToItsEndsHoweverLarge)
{
    auto gain = zufx::makeLinearGainParameter (juce::ParameterID ("input", 1), "Input", zufx::gainToShortText);
    EditableParamValue field;
    field.setControlParameter (gain.get(), nullptr);
    const juce::String top ("+12"), silence (juce::CharPointer_UTF8 ("-\xe2\x88\x9e")), unchanged ("0.0");
    // Decibels become a linear factor, which grows fast: 999 dB is about 10^50, past a float's
    // largest value of about 3.4 * 10^38, and still has to end at the top. Numbers with 200 or 300
    // zeros fit a double but not a float; with 400 zeros they fit neither.
    const std::pair<juce::String, juce::String> cases[] = {
        {"12.04", top},
        {"13.5", top},
        {"99", top},
        {"999", top},
        {"1" + juce::String::repeatedString ("0", 200), top},
        {"1" + juce::String::repeatedString ("0", 300), top},
        // Past a double's range is no number the state would read: the value stays.
        {"1" + juce::String::repeatedString ("0", 400), unchanged},
        {"1e999", unchanged},
        {"-100", silence},
        {"-1000", silence},
        {"-1" + juce::String::repeatedString ("0", 200), silence},
        {"-inf", silence},
    };
    for (const auto& [text, expected] : cases)
    {
        // A factor of 1 is 0 dB, the "0.0" that refused rows expect to find again.
        gain->setValueNotifyingHost (gain->convertTo0to1 (1.0f));
        field.setText (text);
        field.commitText();
        // Cuts the message short, since some rows are hundreds of digits long.
        EXPECT_EQ (gain->getCurrentValueAsText(), expected) << text.substring (0, 12);
    }
}

TEST (ValueEditor, FadesInOnShowAndHidesWhenItsTimerFires)
{
    juce::Component parent;
    parent.setSize (100, 100);
    ValueEditor popUp;
    // Added hidden, so that the visibility checked below comes from show().
    parent.addChildComponent (popUp);
    popUp.setBackgroundImage ("value-editor");
    EXPECT_EQ (popUp.getBounds(), juce::Rectangle<int> (0, 0, 30, 12));
    EXPECT_EQ (popUp.editor.getBounds(), juce::Rectangle<int> (4, 3, 20, 18));

    popUp.show();
    EXPECT_TRUE (popUp.isVisible());
    // Stands for a hide that is already on its way; showing the pop-up again has to call it off.
    popUp.startTimer (ValueEditor::hideDelayMs);
    popUp.show();
    EXPECT_FALSE (popUp.isTimerRunning()) << "a second show only stops the timer";

    // Called directly, so the test need not wait for the delay.
    popUp.timerCallback(); // not on screen: hidden without an animation
    EXPECT_FALSE (popUp.isVisible());
    EXPECT_EQ (popUp.getAlpha(), 1.0f);
}

TEST_F (EditableParamValueTest, AMappedFieldReadsTheShownUnitsAndMovesOnlyTheControl)
{
    // Declared before the mapper and the field, so it outlives both, which are given pointers to
    // it or its gain.
    kelotest::TestGainProcessor target; // "gain": -60..24 dB
    target.setName ("drive");
    zufx::ParamMapper mapper (product->gainParameter, {{&target, target.gain, 0}}, 0);

    // Moves the control away from 0, its starting value. The commit below expects to land on 0,
    // and from there it would be an equal value without an undo step.
    setNormalised (*product->gainParameter, 0.9f);
    EditableParamValue field;
    field.setControlParameter (product->gainParameter, &undo);
    field.setMappedParameter (&mapper, target.gain);
    EXPECT_EQ (field.getShownParameter(), target.gain);
    EXPECT_EQ (field.getText(), target.gain->getCurrentValueAsText()) << "shows the mapped value";

    // The full target range follows the full control range, so -18 dB (half way) needs the control's middle.
    field.setText ("-18");
    field.commitText();
    EXPECT_NEAR (product->gainParameter->get(), 0.0f, 1e-3f);
    // One step, named after the control; the target's own move leaves none. Undoing and redoing
    // inside undoNames ends where the commit did, so the check below still holds.
    EXPECT_EQ (undoNames(), juce::StringArray ("EditableParamValue change Test Gain"));
    EXPECT_NEAR (target.gain->get(), -18.0f, 1e-3f) << "moved by the mapper, not by the field";

    field.setText ("-500"); // beyond the target's range: clamped there first
    field.commitText();
    // -500 becomes -60, the start of the target's range, and that belongs to the start of the
    // control's range, -24.
    EXPECT_NEAR (product->gainParameter->get(), -24.0f, 1e-3f);
}
