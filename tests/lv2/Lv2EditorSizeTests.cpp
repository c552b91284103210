#include "StubProcessor.h"

#include "products/lv2/Lv2EditorSize.h"

#include "plugin/SettingsFile.h"
#include "support/PendingWork.h"
#include "support/TestHelpers.h"
#include "ui/ResizableEditor.h"

#include <gtest/gtest.h>

namespace lv2size
{
using kelo::lv2::EditorSize;

/** A product editor's design: 400 × 300. */
struct Design final : public juce::Component
{
    explicit Design (juce::AudioProcessor&) { setSize (400, 300); }
};

/** Every deliverable's editor wrapper around the design, with the LV2 UI's window,
    and the sizes the host was told through ui:resize. */
class Lv2EditorSize : public ::testing::Test
{
protected:
    StubProcessor processor{"Sized"};
    std::unique_ptr<ResizableEditor<Design>> editor;
    juce::Component window;
    std::vector<juce::Point<int>> told;
    LV2UI_Resize resize{this, [] (LV2UI_Feature_Handle handle, int width, int height)
                        {
                            static_cast<Lv2EditorSize*> (handle)->told.push_back ({width, height});
                            return 0;
                        }};

    void SetUp() override { setScale (SettingsFile::defaultUIScale); }
    void TearDown() override { SettingsFile::getInstance()->removeValue (SettingsFile::uiScaleKey); }

    /** What a size button on the credit screen writes, then the message it sends. */
    static void setScale (int percent)
    {
        SettingsFile::getInstance()->setValue (SettingsFile::uiScaleKey, percent);
        kelotest::deliverPendingWork();
    }

    void open() { editor = std::make_unique<ResizableEditor<Design>> (processor); }
};

TEST_F (Lv2EditorSize, ASizePickedInTheEditorReachesTheHost)
{
    open();
    EditorSize size (window, *editor, &resize);
    size.report();
    ASSERT_EQ (told, std::vector<juce::Point<int>> ({{400, 300}}));

    for (const auto percent : UiScale::percents)
    {
        told.clear();
        setScale (percent);
        const auto expected = UiScale::scaledBounds ({0, 0, 400, 300}, UiScale::scaleOf (percent));
        SCOPED_TRACE (percent);
        EXPECT_EQ (window.getBounds(), expected);
        EXPECT_EQ (told, std::vector<juce::Point<int>> ({expected.getBottomRight()}));
    }
}

TEST_F (Lv2EditorSize, AHostResizeIsTakenOnlyByAnEditorTheHostSizes)
{
    // At a fixed scale the editor keeps its size and says so.
    open();
    EditorSize fixed (window, *editor, &resize);
    EXPECT_EQ (fixed.hostResized (800, 600), 0);
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (400, 300));
    EXPECT_EQ (told, std::vector<juce::Point<int>> ({{400, 300}}));

    // Sized by the host: a size in the design's proportions is taken as it is, without
    // telling the host its own request back; another is fitted to them and reported.
    told.clear();
    setScale (0);
    ASSERT_TRUE (editor->isResizable());
    EXPECT_EQ (fixed.hostResized (800, 600), 0);
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (800, 600));
    EXPECT_TRUE (told.empty());
    EXPECT_EQ (fixed.hostResized (800, 700), 0);
    EXPECT_EQ (told.size(), 1u);
    EXPECT_NEAR ((double) window.getWidth() / window.getHeight(), 4.0 / 3.0, 0.01);
    EXPECT_EQ (fixed.hostResized (0, 600), 1);
}
} // namespace lv2size
