/*
 * Supplies the EQ view tests with mouse events, plain-value parameter changes and a fake product.
 * The product gives its parameters to the layout but keeps pointers to them by handle index, and
 * applies one constant factor as its response.
 */
#include "EditorTestSupport.h"

namespace kelotest
{
// Press and current position are the same and the event is marked as not dragged, so a drag
// handler cannot learn the distance moved from the event itself.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, clicks,
                             false);
}

void setPlain (juce::RangedAudioParameter& parameter, float plainValue)
{
    // The host call expects 0 to 1, so a knob value of 0.5 is sent as 0.75.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

void EQTestProduct::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    const char* ids[] = {"tone_low", "tone_mid", "tone_high"};
    const char* names[] = {"Tone Low", "Tone Mid", "Tone High"};

    for (size_t i = 0; i < 3; ++i)
    {
        auto f = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID (juce::String (ids[i]) + "_freq", 1),
                                                              juce::String (names[i]) + " Freq",
                                                              juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f);
        auto g = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID (ids[i], 1), names[i],
                                                              juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f);
        // The pointers are taken before the moves below, which leave f and g empty.
        frequency[i] = f.get();
        gain[i] = g.get();
        layout.add (std::move (f), std::move (g));
    }
}

// Scales what is already in the array, so 0.5 with a factor of 2 becomes 1; on false the array is
// left untouched.
bool EQTestProduct::multiplyMagnitudeResponse (const juce::Array<double>&, juce::Array<double>& magnitudes)
{
    if (!hasCurve)
        return false;

    for (auto& m : magnitudes)
        m *= responseMagnitude;

    return true;
}
} // namespace kelotest
