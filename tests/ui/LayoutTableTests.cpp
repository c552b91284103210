/*
 * Tests the text table that places an editor's components: parse turns lines into entries, and
 * apply carries them out through the Target interface. RecordingTarget implements that interface,
 * so a test can read back what was placed and what was requested. Two kinds of failure are kept
 * apart: malformed text fails in parse, while a well-formed line naming something the editor lacks
 * fails in apply. The tests of apply therefore assert first that parse succeeded.
 */
#include "ui/LayoutTable.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace
{
/** A stand-in editor: plain components made on first lookup from a fixed list of paths,
    sprites that size a widget from a small size table, and records of the value editors,
    tooltips and pop-up panels the interpreter asked for. */
struct RecordingTarget : LayoutTable::Target
{
    // Declared before components so that it is destroyed after them; each component then leaves a
    // parent that still exists.
    juce::Component root;
    std::map<juce::String, std::unique_ptr<juce::Component>> components;
    std::map<juce::String, juce::Rectangle<int>> rectangles;
    std::map<juce::String, juce::Point<int>> spriteSizes{{"knob", {30, 20}}, {"dot", {4, 4}}};
    juce::StringArray valueEditors, tooltips;
    juce::Rectangle<int> popupContent;

    explicit RecordingTarget (juce::StringArray paths)
    {
        root.setSize (200, 100);
        for (auto& p : paths)
            components[p] = std::make_unique<juce::Component>();
        // The one rectangle this editor has. It starts out empty, so its later value must come
        // from apply.
        rectangles["area"] = {};
    }

    juce::Component& getLayoutRoot() override { return root; }
    juce::Component* findComponent (const juce::String& path) override
    {
        // Null is how the target reports an unknown path, and the last test checks that apply
        // turns it into an error.
        auto it = components.find (path);
        return it == components.end() ? nullptr : it->second.get();
    }
    juce::Rectangle<int>* findRectangle (const juce::String& path) override
    {
        auto it = rectangles.find (path);
        return it == rectangles.end() ? nullptr : &it->second;
    }
    void setSprite (juce::Component& c, const juce::String& sprite) override
    {
        // The part before the first "-" picks the size, so "knob-2" would be sized as "knob". The
        // at call throws for a sprite not in the table, so tests that apply a layout may use only
        // "knob" and "dot".
        auto s = spriteSizes.at (sprite.upToFirstOccurrenceOf ("-", false, false));
        c.setSize (s.x, s.y);
    }
    bool addValueEditor (const juce::String& owner, const juce::String& image, juce::Point<int> p, bool lower) override
    {
        // Returning false reports an unknown owner, from which apply makes its error message.
        if (findComponent (owner) == nullptr)
            return false;
        valueEditors.add (owner + " " + image + " " + p.toString() + (lower ? " lower" : ""));
        return true;
    }
    void addTooltip (const juce::String& image, juce::Point<int> p, const juce::Array<juce::Component*>& targets) override
    {
        // apply names the components it places, so "?" marks a target that exists in the editor
        // but has not been laid out.
        juce::StringArray names;
        for (auto* t : targets)
            names.add (t->getName().isEmpty() ? "?" : t->getName());
        tooltips.add (image + " " + p.toString() + " " + names.joinIntoString (","));
    }
    void setPopupContentBounds (juce::Component&, juce::Rectangle<int> content) override { popupContent = content; }
};

juce::StringArray childNames (juce::Component& c)
{
    // Children are listed in stacking order from back to front, so comparing the names also checks
    // which component covers which.
    juce::StringArray names;
    for (auto* child : c.getChildren())
        names.add (child->getName());
    return names;
}
} // namespace

TEST (LayoutTable, RejectsMalformedLinesNamingTheLine)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"widget a - 1 2", "line 1: widget 'a' has neither a sprite nor a size"},
        {"\n# comment\nwidget a knob 1", "line 3: widget needs"},
        {"widget a knob 1 y", "line 1: widget 'a' has a bad number"},
        {"widget a - 1 2 -3 4", "negative size"},
        {"widget a knob 1 2 for=3..1", "bad range"},
        {"widget a knob 1 2 lowerText", "option not allowed"},
        {"rect r 1 2 3", "rect needs"},
        {"tooltip t 1 2", "tooltip needs"},
        {"popup p 1 2 3 4 in=x", "option not allowed"},
        {"button b knob 1 2", "unknown entry 'button'"},
    };
    for (const auto& c : cases)
    {
        LayoutTable table;
        auto result = table.parse (c.text);
        EXPECT_TRUE (result.failed()) << c.text;
        EXPECT_TRUE (result.getErrorMessage().contains (c.expected)) << c.text << " -> " << result.getErrorMessage();
        // A failed parse leaves no entries behind, so half a table cannot be applied by mistake.
        EXPECT_TRUE (table.getEntries().empty()) << c.text;
    }
}

TEST (LayoutTable, RepeatsExpandInOrderWithIndexAndOrdinal)
{
    LayoutTable table;
    // Both ends of the range belong to it, so 2..4 gives three entries. {i} is the index itself
    // and {i+1} the number after it: index 2 gives "icon-3" and index 4 gives "icon-5".
    ASSERT_TRUE (table.parse ("widget *p->icons[{i}] icon-{i+1} 5 6 for=2..4  # three\n").wasOk());
    const auto& e = table.getEntries();
    ASSERT_EQ (e.size(), 3u);
    EXPECT_EQ (e[0].path, "*p->icons[2]");
    EXPECT_EQ (e[0].sprite, "icon-3");
    EXPECT_EQ (e[2].path, "*p->icons[4]");
    EXPECT_EQ (e[2].sprite, "icon-5");
    EXPECT_EQ (e[1].bounds.getPosition(), juce::Point<int> (5, 6));
}

TEST (LayoutTable, AppliesNamesBoundsStackingParentsAndExtras)
{
    RecordingTarget target ({"back", "knob", "box", "holder", "inner", "sel[0]", "sel[1]", "sel[2]", "pop"});
    // "knob" is already a child of the root: it keeps its place, as addChildComponent does.
    target.root.addChildComponent (target.components["knob"].get());

    LayoutTable table;
    ASSERT_TRUE (table.parse (R"(
widget back   -     0  0  200 100
widget box    -    10 20   30  40
widget knob   knob  -5 7
widget holder -    50 50   20  20
widget inner  dot   3  4   in=holder
rect   area        1  2    3   4
valueEditor knob value 9 8 lowerText
tooltip tip  1 2  knob sel[*]
popup pop  11 12 13 14
)")
                     .wasOk());
    auto applied = table.apply (target);
    ASSERT_TRUE (applied.wasOk()) << applied.getErrorMessage();

    // New children follow in the order of the table, after "knob", which was there before. "inner"
    // is missing because it went into "holder", and the "sel" components because no widget line
    // places them.
    EXPECT_EQ (childNames (target.root), juce::StringArray ({"knob", "back", "box", "holder", "pop"}));
    EXPECT_EQ (target.components["box"]->getBounds(), juce::Rectangle<int> (10, 20, 30, 40));
    EXPECT_EQ (target.components["knob"]->getBounds(), juce::Rectangle<int> (-5, 7, 30, 20)); // the sprite's size
    EXPECT_TRUE (target.components["knob"]->isVisible());
    EXPECT_EQ (target.components["inner"]->getParentComponent(), target.components["holder"].get());
    // The position counts from the corner of "holder", not of the root, and the size 4 by 4 is
    // that of the "dot" sprite.
    EXPECT_EQ (target.components["inner"]->getBounds(), juce::Rectangle<int> (3, 4, 4, 4));
    EXPECT_EQ (target.rectangles["area"], juce::Rectangle<int> (1, 2, 3, 4));
    EXPECT_EQ (target.valueEditors, juce::StringArray ({"knob value 9, 8 lower"}));
    // "[*]" stands for every element the editor has; unnamed ones were never placed.
    EXPECT_EQ (target.tooltips, juce::StringArray ({"tip 1, 2 knob,?,?,?"}));

    // A pop-up covers the whole root and starts hidden. The rectangle on its line is not its own
    // bounds but is passed on as the bounds of its content.
    auto& pop = *target.components["pop"];
    EXPECT_EQ (pop.getName(), "pop");
    EXPECT_EQ (pop.getBounds(), target.root.getLocalBounds());
    EXPECT_FALSE (pop.isVisible());
    EXPECT_EQ (target.popupContent, juce::Rectangle<int> (11, 12, 13, 14));
}

TEST (LayoutTable, AnEditorMissingAPathFailsWithTheLine)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // Each of these lines parses; what is missing is something in the editor. The second row has a
    // known widget with an unknown parent, and the "ghost[*]" row shows that a pattern without a
    // match is an error rather than an empty list.
    const Case cases[] = {
        {"widget nothing - 0 0 1 1", "line 1: the editor has no widget 'nothing'"},
        {"widget a - 0 0 1 1 in=ghost", "parent 'ghost'"},
        {"rect nowhere 0 0 1 1", "rectangle 'nowhere'"},
        {"valueEditor ghost v 0 0", "value editor owner 'ghost'"},
        {"tooltip t 0 0 a ghost", "tooltip target 'ghost'"},
        {"tooltip t 0 0 ghost[*]", "tooltip target 'ghost[*]'"},
        {"popup ghost 0 0 1 1", "pop-up 'ghost'"},
    };
    for (const auto& c : cases)
    {
        // A fresh editor that knows only "a" is made for each case, so nothing placed by one line
        // can affect the next.
        RecordingTarget target ({"a"});
        LayoutTable table;
        ASSERT_TRUE (table.parse (c.text).wasOk()) << c.text;
        auto result = table.apply (target);
        EXPECT_TRUE (result.failed()) << c.text;
        EXPECT_TRUE (result.getErrorMessage().contains (c.expected)) << result.getErrorMessage();
    }
}
