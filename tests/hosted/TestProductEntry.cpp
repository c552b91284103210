#include "MinimalEditor.h"
#include "TestProductProcessor.h"

#include "ui/ResizableEditor.h"

namespace
{
/** The test product with the minimal editor on the editor base, inside the host wrapper,
    and a host parameter of JUCE's own kind: it takes a NaN or an infinity where the
    product kinds refuse one, so only the host wrapper keeps them from it. */
class HostedTestProduct : public kelotest::TestProductProcessor
{
public:
    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override
    {
        kelotest::TestProductProcessor::createParameters (layout);
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("test_plain", 1), "Test Plain",
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
    }

    juce::AudioProcessorEditor* createEditor() override
    {
        return new ResizableEditor<kelotest::MinimalEditor> (*this);
    }
};
} // namespace

// The bundle's factory: construct, then the second phase of the start.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new HostedTestProduct();
    processor->init();
    return processor;
}
