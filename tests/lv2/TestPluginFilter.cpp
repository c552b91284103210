// The plug-in the LV2 instance tests make: a few parameters and a state that holds
// their values, so that what a save keeps and a restore brings back can be read.
#include "StubProcessor.h"

#include "dsp/ParameterBuilders.h"

namespace
{
class StateOfParameters final : public StubProcessor
{
public:
    StateOfParameters()
        : StubProcessor ("State of parameters")
    {
        addParameter (zufx::makeLinearGainParameter ({"input_gain", 1}, "Input Gain", zufx::gainToShortText).release());
        addParameter (new zufx::FloatParameter ({"amount", 1}, "Amount", {0.5f, 2.0f}, 1.0f, zufx::makeAttributes ("%", zufx::percentToIntegerText), zufx::HostScale::percent));
        addParameter (new juce::AudioParameterChoice ({"mode", 1}, "Mode", {"Soft", "Hard", "Loud"}, 1));
    }

    // "id=normalised" lines.
    void getStateInformation (juce::MemoryBlock& block) override
    {
        juce::String text;
        for (auto* parameter : getParameters())
            text << dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID << "=" << juce::String (parameter->getValue(), 9) << "\n";
        block.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    void setStateInformation (const void* data, int size) override
    {
        const auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (static_cast<const char*> (data), size));
        for (auto* parameter : getParameters())
            for (const auto& line : lines)
                if (line.upToFirstOccurrenceOf ("=", false, false) == dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID)
                    parameter->setValueNotifyingHost (line.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
    }
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new StateOfParameters();
}
