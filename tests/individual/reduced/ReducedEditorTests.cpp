#include "product/ReducedFixtureProcessor.h"

#include "products/individual/IndividualAudioProcessorEditor.h"
#include "support/TestHelpers.h"
#include "ui/ResizableEditor.h"

#include <gtest/gtest.h>

// The reduced editor base keeps only the bypass overlay.
namespace kelotest
{
namespace
{
/** The least a product on the reduced base lays out: its overlay. */
class ReducedFixtureEditor : public IndividualAudioProcessorEditor
{
public:
    explicit ReducedFixtureEditor (ReducedFixtureProcessor& p)
        : IndividualAudioProcessorEditor (p, 200, 100)
    {
    }

    void initUI_gen() override { layoutResult = applyLayout ("widget screenModOff - 10 20 180 60"); }

    juce::Result layoutResult = juce::Result::fail ("not laid out");
};

class ReducedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        product = std::make_unique<ReducedFixtureProcessor>();
        product->init();
        wrapper = std::make_unique<ResizableEditor<ReducedFixtureEditor>> (*product);
    }

    void TearDown() override
    {
        wrapper.reset();
        product.reset();
        pumpMessages (5);
    }

    ReducedFixtureEditor& editor() { return wrapper->getEditor(); }

    void bypass (bool bypassed) { product->globalEnableParameter->setValueNotifyingHost (bypassed ? 0.0f : 1.0f); }

    static void finishAnimations()
    {
        pumpUntil ([]
                   { return !juce::Desktop::getInstance().getAnimator().isAnimating(); });
    }

    std::unique_ptr<ReducedFixtureProcessor> product;
    std::unique_ptr<ResizableEditor<ReducedFixtureEditor>> wrapper;
};
} // namespace

TEST_F (ReducedEditor, BypassFadesOnlyTheOverlay)
{
    auto& ed = editor();
    ASSERT_TRUE (ed.layoutResult.wasOk()) << ed.layoutResult.getErrorMessage();
    EXPECT_EQ (ed.screenModOff.getBounds(), juce::Rectangle<int> (10, 20, 180, 60));
    EXPECT_FLOAT_EQ (ed.screenModOff.getAlpha(), 0.0f);
    // The single-module members of the full build do not exist here.
    for (auto* path : {"inputKnob", "moduleGlow", "prevModeButton", "*modeIcons[0]", "inputMeter[0]"})
        EXPECT_EQ (ed.findComponent (path), nullptr) << path;

    bypass (true);
    EXPECT_TRUE (ed.screenModOff.isVisible());
    EXPECT_LT (ed.screenModOff.getAlpha(), 1.0f);
    finishAnimations();
    EXPECT_FLOAT_EQ (ed.screenModOff.getAlpha(), 1.0f);

    bypass (false);
    EXPECT_FLOAT_EQ (ed.screenModOff.getAlpha(), 0.0f);

    // Switched on again half-way through the fade: transparent at once, and it stays so.
    bypass (true);
    pumpMessages (30);
    bypass (false);
    EXPECT_FLOAT_EQ (ed.screenModOff.getAlpha(), 0.0f);
    finishAnimations();
    EXPECT_FLOAT_EQ (ed.screenModOff.getAlpha(), 0.0f);
}
} // namespace kelotest
