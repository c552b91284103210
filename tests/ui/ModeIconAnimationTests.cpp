#include "UiTestSupport.h"
#include "ui/ModeIconAnimation.h"

// The mode display's change, one path for the suite's panels and the single-module editors.
namespace
{
class ModeIconAnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.setSize (300, 200);
        for (int i = 0; i < 3; ++i)
        {
            editor.addAndMakeVisible (icons.add (new SpriteComponent()));
            icons.getLast()->setBounds (home);
            editor.addAndMakeVisible (labels.add (new SpriteComponent()));
            labels.getLast()->setBounds (labelPlace);
        }
        ModeIconAnimation::show (icons, labels, 0, home.getPosition(), false);
    }

    void TearDown() override { ModeIconAnimation::cancel (icons, labels); }

    bool settled() const
    {
        for (auto* arr : {&icons, &labels})
            for (auto* c : *arr)
                if (animator().isAnimating (c))
                    return false;
        return true;
    }

    static juce::ComponentAnimator& animator() { return juce::Desktop::getInstance().getAnimator(); }

    /** Only the pair at i shows (opacity 1, the label visible), the icon at home. */
    void expectShowing (int shown)
    {
        for (int i = 0; i < icons.size(); ++i)
        {
            EXPECT_FLOAT_EQ (icons[i]->getAlpha(), i == shown ? 1.0f : 0.0f) << i;
            EXPECT_FLOAT_EQ (labels[i]->getAlpha() * (labels[i]->isVisible() ? 1.0f : 0.0f), i == shown ? 1.0f : 0.0f) << i;
        }
        EXPECT_EQ (icons[shown]->getBounds(), home);
    }

    const juce::Rectangle<int> home{40, 50, 30, 20}, labelPlace{40, 80, 30, 10};
    juce::Component editor;
    juce::OwnedArray<SpriteComponent> icons, labels;
};
} // namespace

TEST_F (ModeIconAnimationTest, WithoutAnimationOnlyTheOpacitiesChange)
{
    expectShowing (0);
    ModeIconAnimation::show (icons, labels, 2, home.getPosition(), false);
    EXPECT_TRUE (settled());
    expectShowing (2);
    for (auto* label : labels)
        EXPECT_TRUE (label->isVisible());

    // A mode whose icon is out of range shows none.
    ModeIconAnimation::show (icons, labels, -1, home.getPosition(), false);
    for (auto* icon : icons)
        EXPECT_FLOAT_EQ (icon->getAlpha(), 0.0f);
}

TEST_F (ModeIconAnimationTest, TheOldIconRisesTwelvePixelsAndTheNewRisesIntoHomeIn233Ms)
{
    EXPECT_EQ (ModeIconAnimation::durationMs, 233);
    EXPECT_EQ (ModeIconAnimation::risePixels, 12);

    // JUCE's shared animator counts a new animation's time from its own last tick, which
    // earlier work (or a loaded machine) may have left long past. A probe moving a pixel a
    // millisecond keeps it ticking; the animation starts right after a tick that moved the
    // probe, and its time is taken from before the pump that ran that tick.
    juce::Component probe;
    animator().animateComponent (&probe, {1000000, 0, 10, 10}, 1.0f, 1000000, false, 1.0, 1.0);
    const auto x = probe.getX();
    double started = 0.0;
    ASSERT_TRUE (kelotest::pumpUntil ([&]
                                      {
                                          if (probe.getX() != x)
                                              return true;
                                          started = juce::Time::getMillisecondCounterHiRes();
                                          return false; }));
    ModeIconAnimation::show (icons, labels, 2, home.getPosition(), true);

    EXPECT_EQ (icons[2]->getBounds(), home.translated (0, 12)) << "the new icon starts 12 px low";
    EXPECT_FLOAT_EQ (icons[2]->getAlpha(), 0.0f);
    EXPECT_EQ (animator().getComponentDestination (icons[2]), home);
    EXPECT_EQ (animator().getComponentDestination (icons[0]), home.translated (0, -12));
    EXPECT_FALSE (animator().isAnimating (icons[1])) << "neither left nor entered";
    EXPECT_FALSE (labels[0]->isVisible()) << "the old label goes at once; a proxy fades when it shows";
    EXPECT_TRUE (labels[2]->isVisible());
    EXPECT_TRUE (animator().isAnimating (labels[2]));

    ASSERT_TRUE (kelotest::pumpUntil ([this]
                                      { return settled(); }));
    // It never ends before its time is up (the animator's clock counts whole milliseconds).
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, (double) ModeIconAnimation::durationMs - 1.0);
    animator().cancelAnimation (&probe, false);
    expectShowing (2);
    EXPECT_EQ (icons[0]->getBounds(), home.translated (0, -12));
}

TEST_F (ModeIconAnimationTest, ABurstEndsOnItsLastModeAndTheSuitesOwnFiguresApply)
{
    ModeIconAnimation::show (icons, labels, 1, home.getPosition(), true);
    ModeIconAnimation::show (icons, labels, 2, home.getPosition(), true);
    ModeIconAnimation::show (icons, labels, 0, home.getPosition(), true, 50, 5);
    EXPECT_EQ (icons[0]->getBounds(), home.translated (0, 5));
    ASSERT_TRUE (kelotest::pumpUntil ([this]
                                      { return settled(); }));
    expectShowing (0);
}
