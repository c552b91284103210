/*
 * Tests the components that appear above an editor: the fading tooltip, the dialog box with its
 * row of buttons, and the browser with its groups of entries. Mouse events are handed straight to
 * the listeners and components. Some effects come later, namely fades, triggered clicks and the
 * stacking of browser groups, so the tests pump messages or end the animation before they look at
 * the outcome. Sizes and positions are compared with exact pixels.
 */
#include "UiTestSupport.h"
#include "support/PendingWork.h"
#include "ui/PopUpBrowser.h"
#include "ui/Tooltip.h"

namespace
{
// The animator shared by the whole desktop; the tooltip's fades run on it, so they can be watched
// and cut short from here.
juce::ComponentAnimator& animator()
{
    return juce::Desktop::getInstance().getAnimator();
}
} // namespace

TEST (Tooltip, FadesTakeTheTimeLeftFromTheCurrentOpacity)
{
    juce::Component editor, target;
    editor.setSize (300, 200);
    editor.addAndMakeVisible (target);
    Tooltip tooltip;
    editor.addChildComponent (tooltip);
    tooltip.setImage ("photo");
    tooltip.addTarget (&target);
    // A null target is accepted and must not disturb the real one.
    tooltip.addTarget (nullptr);

    // A complete fade lasts 200 ms and a partial one takes its share: from 0.25 up to 1 is 0.75 *
    // 200 = 150 ms, and from 0.25 down to 0 is 50 ms. Turning round halfway therefore keeps the
    // same speed.
    const std::pair<float, int> toShow[] = {{0.0f, 200}, {0.5f, 100}, {0.25f, 150}, {1.0f, 0}};
    for (const auto& [alpha, ms] : toShow)
    {
        tooltip.setAlpha (alpha);
        EXPECT_EQ (tooltip.fadeTimeTo (1.0f), ms) << alpha;
        EXPECT_EQ (tooltip.fadeTimeTo (0.0f), juce::roundToInt (alpha * 200.0f)) << alpha;
    }

    // Left opaque but invisible on purpose: the first showing has to reset the opacity to 0
    // itself, or the tooltip would appear at once.
    tooltip.setAlpha (1.0f);
    EXPECT_FALSE (tooltip.isVisible());
    tooltip.getTargetListener().mouseEnter (kelotest::mouseEventOn (target));
    EXPECT_TRUE (tooltip.isVisible());
    EXPECT_EQ (tooltip.getAlpha(), 0.0f) << "a first showing starts from transparent";
    EXPECT_TRUE (animator().isAnimating (&tooltip));

    tooltip.getTargetListener().mouseExit (kelotest::mouseEventOn (target));
    EXPECT_TRUE (tooltip.isVisible()) << "hiding only fades";
    EXPECT_TRUE (kelotest::pumpUntil ([&]
                                      { return !animator().isAnimating (&tooltip); }));
    // The fade ends at zero opacity, and nothing here requires the component to be made invisible
    // as well.
    EXPECT_EQ (tooltip.getAlpha(), 0.0f);

    // Starting values opposite to the expected result, so the call has to write them.
    bool selfClicks = true, childClicks = false;
    tooltip.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks) << "never takes a click from the control beneath";
}

TEST (Tooltip, DisabledTargetsAndTheSwitch)
{
    juce::Component editor, target;
    editor.addAndMakeVisible (target);
    Tooltip tooltip;
    editor.addChildComponent (tooltip);
    tooltip.setImage ("photo");
    tooltip.addTarget (&target);
    auto& listener = tooltip.getTargetListener();

    target.setEnabled (false);
    listener.mouseEnter (kelotest::mouseEventOn (target));
    EXPECT_FALSE (tooltip.isVisible()) << "a disabled target shows nothing";
    tooltip.showOnDisabledTargets = true;
    listener.mouseEnter (kelotest::mouseEventOn (target));
    EXPECT_TRUE (tooltip.isVisible());
    // Passing true jumps to the end of the fade, leaving the tooltip fully opaque so that there is
    // something to fade out next.
    animator().cancelAnimation (&tooltip, true);

    tooltip.setEnabled (false); // the switch off: the one showing fades
    EXPECT_TRUE (animator().isAnimating (&tooltip));
    animator().cancelAnimation (&tooltip, true);
    EXPECT_EQ (tooltip.getAlpha(), 0.0f);
    listener.mouseEnter (kelotest::mouseEventOn (target));
    // The target may be hovered and even showOnDisabledTargets is set, but the tooltip's own
    // switch comes first.
    EXPECT_FALSE (animator().isAnimating (&tooltip)) << "switched off: hovering shows nothing";
}

TEST (Tooltip, OutlivesItsTargetsSafely)
{
    juce::Component editor;
    auto target = std::make_unique<juce::Component>();
    editor.addAndMakeVisible (*target);
    auto tooltip = std::make_unique<Tooltip>();
    editor.addChildComponent (*tooltip);
    tooltip->addTarget (target.get());
    // The target goes first, while the tooltip still lists it. Switching off and on and then
    // deleting the tooltip each have to cope with the missing target.
    target.reset();
    tooltip->setEnabled (false);
    tooltip->setEnabled (true);
    EXPECT_FALSE (tooltip->isVisible());
    tooltip.reset(); // unregisters nothing from the deleted target
}

TEST (DialogBox, ButtonsSitInOneRow)
{
    DialogBox dialog;
    std::vector<int> clicks;
    dialog.addButton ("button", [&]
                      { clicks.push_back (0); });
    dialog.addButton ("button", [&]
                      { clicks.push_back (1); });
    ASSERT_EQ (dialog.buttons.size(), 2u);
    EXPECT_EQ (dialog.buttons[0]->getBounds(), juce::Rectangle<int> (18, 86, 4, 2));
    // Buttons start at x 18 and follow in steps of 133: 18, 151, 284. The places do not depend on
    // how many buttons there are, as the three added further down show.
    EXPECT_EQ (dialog.buttons[1]->getPosition(), juce::Point<int> (151, 86));
    EXPECT_EQ (dialog.buttons[1]->getParentComponent(), &dialog.content);
    dialog.buttons[1]->triggerClick();
    kelotest::deliverPendingWork();
    EXPECT_EQ (clicks, std::vector<int> ({1}));

    dialog.clearButtons();
    EXPECT_TRUE (dialog.buttons.empty());
    // A button without a callback is allowed; only the layout matters here.
    dialog.addButton ("button", {});
    dialog.addButton ("button", {});
    dialog.addButton ("button", {});
    EXPECT_EQ (dialog.buttons[0]->getX(), 18);
    EXPECT_EQ (dialog.buttons[1]->getX(), 151);
    EXPECT_EQ (dialog.buttons[2]->getX(), 284);

    dialog.setTitle ("Error");
    dialog.setMessage ("Couldn't write");
    EXPECT_EQ (dialog.title.getText(), "Error");
    EXPECT_EQ (dialog.message.getText(), "Couldn't write");
    EXPECT_TRUE (dialog.message.isReadOnly());

    int background = 0;
    dialog.onBackgroundClick = [&]
    { ++background; };
    // The event's component is the dialog itself, not its content, which makes it a click on the
    // background.
    dialog.mouseDown (kelotest::mouseEventOn (dialog));
    EXPECT_EQ (background, 1);
}

TEST (PopUpBrowser, GroupsAreStackedOnceLaterWhateverTheNumberOfChanges)
{
    PopUpBrowser browser;
    browser.setSize (400, 400);
    browser.content.setBounds (50, 40, 212, 300);
    // 300 less 5 at the top and 5 at the bottom leaves 290.
    EXPECT_EQ (browser.viewport.getBounds(), juce::Rectangle<int> (0, 5, 212, 290)) << "5 pixels above and below";
    EXPECT_EQ (browser.listContent.getWidth(), 200) << "the viewport less its scroll bar";

    for (int g = 0; g < 10; ++g)
    {
        auto* group = new PopUpBrowser::GroupItem ("Group " + juce::String (g), false);
        // Groups get 0, 1 or 2 entries in turn, so their heights differ and a wrong running total
        // would show.
        for (int i = 0; i < g % 3; ++i)
            group->addItem (new PopUpBrowser::Item (g * 10 + i, "Item", false));
        browser.addGroup (group);
    }
    // Adding a group only requests the layout. It is done once from the message loop, so positions
    // are not valid until this flag clears.
    EXPECT_TRUE (browser.isPositioningPending());
    kelotest::pumpUntil ([&]
                         { return !browser.isPositioningPending(); });

    int y = 0;
    for (auto& group : browser.groups)
    {
        // Each group starts where the previous one ended, indented by 12 and 200 - 12 = 188 wide.
        EXPECT_EQ (group->getBounds(), juce::Rectangle<int> (12, y, 188, group->getHeight()));
        y += group->getHeight();
    }
    EXPECT_EQ (browser.listContent.getHeight(), y);

    // Three entries of 30 under the 50-pixel heading; a fourth grows the group and re-stacks the rest.
    auto& third = *browser.groups[2];
    EXPECT_EQ (third.getHeight(), 50 + 2 * 30);
    third.addItem (new PopUpBrowser::Item (99, "More", false));
    third.addItem (new PopUpBrowser::Item (98, "More", false));
    // The group's own height follows at once, 50 + 4 * 30 = 170, and the last entry sits at 50 + 3
    // * 30 = 140. The groups below move only after the next pass, hence the pumping before their
    // position is read.
    EXPECT_EQ (third.getHeight(), 170);
    EXPECT_EQ (third.items.back()->getBounds(), juce::Rectangle<int> (0, 140, 188, 30));
    kelotest::pumpUntil ([&]
                         { return !browser.isPositioningPending(); });
    EXPECT_EQ (browser.groups[3]->getY(), third.getBottom());

    browser.clearGroups();
    // Emptying the list also takes effect later; the content height drops to 0 only once the
    // pending layout has run.
    kelotest::deliverPendingWork();
    EXPECT_EQ (browser.listContent.getHeight(), 0);
}

TEST (PopUpBrowser, EntriesHighlightAndTheirDeleteButtonDeletes)
{
    // The last argument asks for a delete button; without it the pointer stays null, as the plain
    // entry at the end shows.
    PopUpBrowser::Item entry (7, "My preset", true);
    int clicked = 0, deleted = 0;
    entry.onClick = [&]
    { ++clicked; };
    entry.onDelete = [&]
    { ++deleted; };
    ASSERT_NE (entry.deleteButton, nullptr);
    // The button exists from the start but stays hidden until the mouse enters the entry.
    EXPECT_FALSE (entry.deleteButton->isVisible());
    EXPECT_EQ (entry.deleteButton->getPosition(), juce::Point<int> (96, 1));

    entry.mouseEnter (kelotest::mouseEventOn (entry));
    EXPECT_TRUE (entry.deleteButton->isVisible());
    entry.deleteButton->triggerClick();
    kelotest::deliverPendingWork();
    EXPECT_EQ (deleted, 1);
    EXPECT_EQ (clicked, 0);
    entry.mouseDown (kelotest::mouseEventOn (entry));
    EXPECT_EQ (clicked, 1);
    // The entry receives the event here, but it names the button as its component, and the entry
    // must tell the two apart.
    entry.mouseDown (kelotest::mouseEventOn (*entry.deleteButton));
    EXPECT_EQ (clicked, 1) << "a press on the button is no click on the entry";

    // Being entered and pressed has not raised the highlight; being selected does, to 0x33 out of
    // 0xff, a fifth of full opacity.
    EXPECT_EQ (entry.highlightAlpha(), 0);
    entry.selected = true;
    EXPECT_EQ (entry.highlightAlpha(), 0x33);
    PopUpBrowser::Item plain (1, "x", false);
    EXPECT_EQ (plain.deleteButton, nullptr);
}
