// The plug-in the LV2 instance tests make: a few parameters, a state that holds
// their values (JUCE's binary XML, as the deliverables write theirs), and a gain that
// glides to its parameter as the deliverables' do, and whose first block after a
// prepare starts from the parameter as the deliverables' does, so that what a save
// keeps, what a restore brings back and where playing starts can be read.
#include "StubProcessor.h"

#include "dsp/ParameterBuilders.h"
#include "dsp/RefusableState.h"
#include "plugin/StateChunk.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include <utility>

namespace
{
class StateOfParameters final : public StubProcessor,
                                public zufx::RefusableState
{
public:
    static constexpr const char* stateTag = "TestState";
    static constexpr double glideSeconds = 0.01;

    StateOfParameters()
        : StubProcessor ("State of parameters")
    {
        addParameter (gain = zufx::makeLinearGainParameter ({"input_gain", 1}, "Input Gain", zufx::gainToShortText).release());
        addParameter (new zufx::FloatParameter ({"amount", 1}, "Amount", {0.5f, 2.0f}, 1.0f, zufx::makeAttributes ("%", zufx::percentToIntegerText), zufx::HostScale::percent));
        addParameter (new juce::AudioParameterChoice ({"mode", 1}, "Mode", {"Soft", "Hard", "Loud"}, 1));
    }

    void prepareToPlay (double sampleRate, int) override
    {
        smoothedGain.reset (sampleRate, glideSeconds);
        reset();
        firstBlockPending = true;
    }

    void reset() override { smoothedGain.setCurrentAndTargetValue (gain->get()); }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        if (std::exchange (firstBlockPending, false))
            reset();
        smoothedGain.setTargetValue (gain->get());
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto g = smoothedGain.getNextValue();
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.getWritePointer (ch)[i] *= g;
        }
    }

    // <TestState input_gain="normalised" .../>
    void getStateInformation (juce::MemoryBlock& block) override
    {
        juce::XmlElement xml (stateTag);
        for (auto* parameter : getParameters())
            xml.setAttribute (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID, (double) parameter->getValue());
        copyXmlToBinary (xml, block);
    }

    void setStateInformation (const void* data, int size) override { loadStateChunk (data, size); }

    // All or nothing, as the deliverables read theirs: a value that is no complete
    // number within 0 to 1 refuses the whole chunk.
    bool loadStateChunk (const void* data, int size) override
    {
        const auto xml = StateChunk::read (data, size);
        if (xml == nullptr || !xml->hasTagName (stateTag))
            return false;
        std::vector<std::pair<juce::AudioProcessorParameter*, float>> values;
        for (auto* parameter : getParameters())
            if (const auto& id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID; xml->hasAttribute (id))
            {
                const auto text = xml->getStringAttribute (id).toStdString();
                char* end = nullptr;
                const auto value = std::strtod (text.c_str(), &end);
                if (text.empty() || *end != 0 || !(value >= 0.0 && value <= 1.0))
                    return false;
                values.emplace_back (parameter, (float) value);
            }
        for (const auto& [parameter, value] : values)
            parameter->setValueNotifyingHost (value);
        return true;
    }

private:
    juce::AudioParameterFloat* gain = nullptr;
    juce::SmoothedValue<float> smoothedGain;
    bool firstBlockPending = false;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new StateOfParameters();
}
