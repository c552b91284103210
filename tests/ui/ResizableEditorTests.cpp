#include "TestProductProcessor.h"

#include "plugin/SettingsFile.h"
#include "support/PendingWork.h"
#include "support/TestHelpers.h"
#include "ui/ResizableEditor.h"

#include <gtest/gtest.h>

namespace
{
/** The smallest product editor: the suite's design size and nothing else. */
class DesignSizeEditor : public juce::Component
{
public:
    explicit DesignSizeEditor (juce::AudioProcessor&) { setSize (1094, 700); }
};

using Wrapper = ResizableEditor<DesignSizeEditor>;

class ResizableEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        product.init();
        settings().removeValue (SettingsFile::uiScaleKey);
        kelotest::pumpMessages (5);
    }

    void TearDown() override
    {
        settings().removeValue (SettingsFile::uiScaleKey);
        kelotest::pumpMessages (5);
    }

    static SettingsFile& settings() { return *SettingsFile::getInstance(); }

    static void writeScale (int percent)
    {
        settings().setValue (SettingsFile::uiScaleKey, percent);
        kelotest::deliverPendingWork(); // the change message is asynchronous
    }

    kelotest::TestProductProcessor product;
};
} // namespace

TEST_F (ResizableEditorTest, FixedScalesGiveTheDesignSizeTimesThePercent)
{
    struct Case
    {
        int percent;
        int width, height;
    };
    const Case cases[] = {{50, 547, 350}, {80, 875, 560}, {100, 1094, 700}, {120, 1313, 840}, {150, 1641, 1050}};

    for (const auto& c : cases)
    {
        writeScale (c.percent);
        Wrapper wrapper (product);
        EXPECT_EQ (wrapper.getWidth(), c.width) << c.percent;
        EXPECT_EQ (wrapper.getHeight(), c.height) << c.percent;
        EXPECT_FALSE (wrapper.isResizableByHost());
        EXPECT_EQ (wrapper.getEditor().getBounds(), juce::Rectangle<int> (0, 0, 1094, 700)); // laid out at design size
        // Drawn at the smaller of the two ratios of the rounded size to the design.
        const auto fit = std::min ((float) c.width / 1094.0f, (float) c.height / 700.0f);
        EXPECT_FLOAT_EQ (wrapper.getEditor().getTransform().mat00, fit);
    }
}

TEST_F (ResizableEditorTest, AnAbsentSettingIsAFixedHundredPercent)
{
    Wrapper wrapper (product);
    EXPECT_EQ (wrapper.getBounds(), juce::Rectangle<int> (0, 0, 1094, 700));
    EXPECT_FALSE (wrapper.isResizableByHost());
}

TEST_F (ResizableEditorTest, ZeroOrLessHandsTheSizeToTheHostWithTheDesignAspect)
{
    for (const int percent : {0, -20})
    {
        writeScale (percent);
        Wrapper wrapper (product);
        EXPECT_TRUE (wrapper.isResizableByHost()) << percent;
        EXPECT_EQ (wrapper.getBounds(), juce::Rectangle<int> (0, 0, 1094, 700)); // the size is kept
        EXPECT_DOUBLE_EQ (wrapper.getAspectConstrainer().getFixedAspectRatio(), 1094.0 / 700.0);

        // A host size slightly off the ratio: the editor is scaled by the smaller ratio.
        wrapper.setSize (800, 600);
        EXPECT_FLOAT_EQ (wrapper.getEditor().getTransform().mat00, 800.0f / 1094.0f);
        EXPECT_FLOAT_EQ (wrapper.getEditor().getTransform().mat11, 800.0f / 1094.0f);

        // The host's own resize goes through the constrainer and keeps the aspect.
        wrapper.setBoundsConstrained ({0, 0, 547, 600});
        EXPECT_EQ (wrapper.getWidth(), 547);
        EXPECT_EQ (wrapper.getHeight(), 350);
    }
}

TEST_F (ResizableEditorTest, ASettingsChangeIsAppliedInEveryOpenEditor)
{
    Wrapper first (product);
    Wrapper second (product);

    writeScale (150);
    EXPECT_EQ (first.getBounds().getWidth(), 1641);
    EXPECT_EQ (second.getBounds().getHeight(), 1050);

    writeScale (0); // resizable keeps the size until the host changes it
    EXPECT_TRUE (first.isResizableByHost());
    EXPECT_EQ (second.getWidth(), 1641);

    writeScale (80);
    EXPECT_FALSE (second.isResizableByHost());
    EXPECT_EQ (first.getWidth(), 875);
    EXPECT_EQ (second.getHeight(), 560);
}

TEST_F (ResizableEditorTest, AnEditorThatChangesItsOwnSizeIsFollowedAtTheCurrentScale)
{
    writeScale (80);
    Wrapper wrapper (product);
    wrapper.getEditor().setSize (420, 633);
    EXPECT_EQ (wrapper.getDesignBounds(), juce::Rectangle<int> (0, 0, 420, 633));
    EXPECT_EQ (wrapper.getWidth(), 336);
    EXPECT_EQ (wrapper.getHeight(), 506); // 506.4 to the nearest
    EXPECT_DOUBLE_EQ (wrapper.getAspectConstrainer().getFixedAspectRatio(), 420.0 / 633.0);

    // Collapsing to no height leaves no aspect instead of an infinite one.
    wrapper.getEditor().setSize (420, 0);
    EXPECT_DOUBLE_EQ (wrapper.getAspectConstrainer().getFixedAspectRatio(), 0.0);
}

TEST_F (ResizableEditorTest, AComponentBoundToNoParameterHasNoControlIndex)
{
    Wrapper wrapper (product);
    juce::Component plain;
    EXPECT_EQ (wrapper.getControlParameterIndex (plain), -1);
}
