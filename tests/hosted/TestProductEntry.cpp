#include "MinimalEditor.h"
#include "TestProductProcessor.h"

#include "ui/ResizableEditor.h"

namespace
{
/** The test product with the minimal editor on the editor base, inside the host wrapper. */
class HostedTestProduct : public kelotest::TestProductProcessor
{
public:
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
