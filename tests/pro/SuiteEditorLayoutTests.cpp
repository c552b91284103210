#include "products/modules/TonePanel.h"
#include "products/pro/KeloProEditorLayout.h"
#include "products/pro/SuiteEditorGeometry.h"
#include "ui/LayoutTable.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

// The suite's layout against the design's own figures, typed here from the design
// rather than read from the table the editor uses. Until the art lands, a stand-in
// target sizes sprite widgets from the frame sizes the design gives in brackets.
#include "SuiteLayoutExpectations.h"

namespace
{
using kelotest::expectedWidgets;

/** Stands in for the suite editor: one plain component per member path the design names
    (plus the selectors the panels add later, the credit screen and the EQ points), and
    records of what the interpreter asks of value editors, tooltips and pop-ups. */
struct StandInEditor : LayoutTable::Target
{
    juce::Component root, creditScreen;
    // The paths are plain keys here: nothing follows the * or the ->, so a path has to match the
    // layout's spelling exactly.
    std::map<juce::String, std::unique_ptr<juce::Component>> components;
    std::map<juce::String, juce::Point<int>> frameSizes;
    // Only these two names can be looked up as rectangles. They start empty, so the values tested
    // later must have been written by apply.
    std::map<juce::String, juce::Rectangle<int>> rectangles{{"gateSlider.meterBounds", {}}, {"eqCurveViewReferencePoints", {}}};
    juce::StringArray valueEditors, tooltips;
    std::map<juce::String, juce::Rectangle<int>> popupContents;

    StandInEditor()
    {
        root.setSize (1094, 700);
        for (auto& p : expectedWidgets())
        {
            components[p.path] = std::make_unique<juce::Component>();
            // The frame size comes from the expected bounds, so for a sprite widget the size check
            // shows that setSprite was called, while the position is what tests the layout's own
            // numbers.
            frameSizes[p.path] = {p.bounds.getWidth(), p.bounds.getHeight()};
        }
        // The loop starts at 1, so 7 modes add modeSelectors[1] to modeSelectors[6]. The totals 7,
        // 7, 14 and 11 are also the target counts expected of the mode-select tooltips.
        for (auto [panel, modes] : {std::pair{"dynDisplay", 7}, {"toneDisplay", 7}, {"spaceDisplay", 14}, {"sfxDisplay", 11}})
            for (int i = 1; i < modes; ++i)
                components["*" + juce::String (panel) + "->modeSelectors[" + juce::String (i) + "]"] = std::make_unique<juce::Component>();
        // The points have to exist because they own value editors, and addValueEditor returns
        // false for an owner it cannot find.
        for (auto* p : {"*presetBrowser", "*deletePresetDialog", "*savePresetDialog", "eqCurveView.points[0]", "eqCurveView.points[1]", "eqCurveView.points[2]"})
            components[p] = std::make_unique<juce::Component>();
    }

    juce::Component& getLayoutRoot() override { return root; }
    // An unknown path gives nullptr instead of a new component, so a misspelt path in the layout
    // cannot pass unnoticed as a fresh entry.
    juce::Component* findComponent (const juce::String& path) override
    {
        if (path == "creditScreen")
            return &creditScreen;
        auto it = components.find (path);
        return it == components.end() ? nullptr : it->second.get();
    }
    // The caller writes through this pointer into the map entry. A std::map does not move its
    // entries, so the pointer stays valid while others are looked up or added.
    juce::Rectangle<int>* findRectangle (const juce::String& path) override
    {
        auto it = rectangles.find (path);
        return it == rectangles.end() ? nullptr : &it->second;
    }
    void setSprite (juce::Component& c, const juce::String&) override
    {
        // The lookup goes by component name, so the interpreter must name a component before
        // giving it a sprite; at() throws if the name has no frame size.
        auto s = frameSizes.at (c.getName()); // the art's frame size, as the design gives it
        c.setSize (s.x, s.y);
    }
    bool addValueEditor (const juce::String& owner, const juce::String& image, juce::Point<int> p, bool lower) override
    {
        // Gives lines such as "gateSlider value-editor-large 6, 633 lowered". The request is
        // recorded before the owner is looked up, so one with an unknown owner still appears in
        // the list.
        valueEditors.add (owner + " " + image + " " + p.toString() + (lower ? " lowered" : ""));
        return findComponent (owner) != nullptr;
    }
    void addTooltip (const juce::String& image, juce::Point<int> p, const juce::Array<juce::Component*>& targets) override
    {
        // Keeps only the number of targets, not which components they are: "tooltip-preset 520, 61
        // 3" has three.
        tooltips.add (image + " " + p.toString() + " " + juce::String (targets.size()));
    }
    void setPopupContentBounds (juce::Component& popup, juce::Rectangle<int> content) override
    {
        // Stored under the component's name, which therefore has to be set before this call.
        popupContents[popup.getName()] = content;
    }
};

// An empty entry list means not parsed yet, so a parse that yields no entries is tried and
// reported again by the next caller. It uses EXPECT because a fatal ASSERT only compiles in a
// function returning void.
LayoutTable& suiteTable()
{
    static LayoutTable table;
    if (table.getEntries().empty())
    {
        auto r = table.parse (KeloProEditorLayout::getText());
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    }
    return table;
}
} // namespace

TEST (SuiteEditorLayout, EveryWidgetTakesItsNameBoundsParentAndStackingPlace)
{
    StandInEditor editor;
    auto r = suiteTable().apply (editor);
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    const auto expected = expectedWidgets();
    // The loop below visits only what the list holds, so this count keeps a row dropped from the
    // list from going unnoticed.
    EXPECT_EQ (expected.size(), 192u);

    juce::StringArray editorOrder, creditOrder, gateOrder;
    for (auto& w : expected)
    {
        auto& c = *editor.components.at (w.path);
        EXPECT_EQ (c.getName(), w.path);
        EXPECT_EQ (c.getBounds(), w.bounds) << w.path;
        EXPECT_TRUE (c.isVisible()) << w.path;
        // An empty parent means the editor itself, "creditScreen" the separate screen, and other
        // text is the path of another widget in the map.
        auto* parent = w.parent == "creditScreen" ? &editor.creditScreen
                       : w.parent.isNotEmpty()    ? editor.components.at (w.parent).get()
                                                  : &editor.root;
        EXPECT_EQ (c.getParentComponent(), parent) << w.path;
        (w.parent.isEmpty() ? editorOrder : w.parent == "creditScreen" ? creditOrder
                                                                       : gateOrder)
            .add (w.path);
    }

    // The editor's children: the widgets lowest first, then the three pop-ups, hidden.
    editorOrder.addArray ({"*presetBrowser", "*deletePresetDialog", "*savePresetDialog"});
    // JUCE keeps children from back to front, so comparing the complete list of names checks the
    // stacking and also reveals a child the design does not have.
    juce::StringArray actual;
    for (auto* c : editor.root.getChildren())
        actual.add (c->getName());
    EXPECT_EQ (actual, editorOrder);
    actual.clear();
    for (auto* c : editor.creditScreen.getChildren())
        actual.add (c->getName());
    EXPECT_EQ (actual, creditOrder);

    // This is in editor coordinates; PostLayoutGeometry passes the same rectangle to gateGeometry,
    // which makes it relative to the slider.
    EXPECT_EQ (editor.rectangles["gateSlider.meterBounds"], juce::Rectangle<int> (34, 309, 6, 308));
    EXPECT_EQ (editor.rectangles["eqCurveViewReferencePoints"], juce::Rectangle<int> (426, 325, 58, 19));

    // Each pop-up covers the whole editor and stays hidden after the layout, while its visible box
    // is passed on separately as content bounds.
    for (auto* name : {"*presetBrowser", "*deletePresetDialog", "*savePresetDialog"})
    {
        auto& popup = *editor.components.at (name);
        EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (0, 0, 1094, 700)) << name;
        EXPECT_FALSE (popup.isVisible()) << name;
    }
    EXPECT_EQ (editor.popupContents["*presetBrowser"], juce::Rectangle<int> (419, 67, 289, 273));
    EXPECT_EQ (editor.popupContents["*deletePresetDialog"], juce::Rectangle<int> (419, 67, 289, 147));
    EXPECT_EQ (editor.popupContents["*savePresetDialog"], juce::Rectangle<int> (377, 67, 418, 200));
}

// Both lists are compared whole and in order, so an entry added, removed or moved in the layout
// needs the same change at the same place here.
TEST (SuiteEditorLayout, ValueEditorsThenTooltipsInOrder)
{
    StandInEditor editor;
    ASSERT_TRUE (suiteTable().apply (editor).wasOk());

    EXPECT_EQ (editor.valueEditors, juce::StringArray ({
                                        "compKnob value-editor 182, 245",
                                        "deEssKnob value-editor 182, 430",
                                        "eqSlider[0] value-editor 284, 393",
                                        "eqSlider[1] value-editor 352, 393",
                                        "eqSlider[2] value-editor 420, 393",
                                        "airSlider value-editor 488, 393",
                                        "eqCurveView.points[0] value-editor 345, 241",
                                        "eqCurveView.points[1] value-editor 402, 241",
                                        "eqCurveView.points[2] value-editor 461, 241",
                                        "gateSlider value-editor-large 6, 633 lowered",
                                        "hpfSlider value-editor-large 273, 639 lowered",
                                        "lpfSlider value-editor-large 485, 639 lowered",
                                        "spaceColorSlider value-editor-flip 659, 639 lowered",
                                        "reverbKnob value-editor 600, 389",
                                        "delayKnob value-editor 719, 389",
                                        "enhanceKnob value-editor 932, 442",
                                        "sfxKnob value-editor 932, 250",
                                    }));

    // Image, place and number of targets (the mode-select ones cover every selector).
    EXPECT_EQ (editor.tooltips, juce::StringArray ({
                                    "tooltip-bypass 862, 61 1",
                                    "tooltip-toggle 785, 61 1",
                                    "tooltip-save-new 633, 61 1",
                                    "tooltip-preset 520, 61 3",
                                    "tooltip-history 211, 61 2",
                                    "tooltip-de-ess 102, 581 1",
                                    "tooltip-sfx-trim 844, 131 2",
                                    "tooltip-space-trim 590, 131 2",
                                    "tooltip-tone-trim 311, 131 2",
                                    "tooltip-dynamics-trim 44, 131 2",
                                    "tooltip-ds 90, 164 1",
                                    "tooltip-gr 48, 201 1",
                                    "tooltip-sfx-solo 821, 113 1",
                                    "tooltip-sfx-bypass 817, 113 1",
                                    "tooltip-space-solo 537, 113 1",
                                    "tooltip-space-bypass 544, 113 1",
                                    "tooltip-tone-solo 271, 113 1",
                                    "tooltip-tone-bypass 271, 113 1",
                                    "tooltip-dyn-solo 0, 113 1",
                                    "tooltip-dyn-bypass 0, 113 1",
                                    "tooltip-sfx-mode-select 788, 122 11",
                                    "tooltip-space-mode-select 515, 122 14",
                                    "tooltip-tone-mode-select 308, 122 7",
                                    "tooltip-dyn-mode-select 33, 122 7",
                                    "tooltip-comp 102, 396 1",
                                    "tooltip-sfx 798, 416 1",
                                    "tooltip-enhancer 798, 608 1",
                                    "tooltip-delay 596, 529 1",
                                    "tooltip-reverb 560, 529 1",
                                    "tooltip-air 277, 562 1",
                                    "tooltip-air-switch 352, 595 1",
                                    "tooltip-high 361, 562 1",
                                    "tooltip-mid 294, 562 1",
                                    "tooltip-low 265, 562 1",
                                    "tooltip-filters 243, 493 2",
                                    "tooltip-delay-rate 790, 523 1",
                                    "tooltip-tone-display 276, 158 2",
                                    "tooltip-reverb-time 670, 523 1",
                                    "tooltip-ducking 544, 398 2",
                                    "tooltip-space-color 524, 496 1",
                                    "tooltip-routing 665, 97 2",
                                    "tooltip-ds-focus 254, 573 1",
                                    "tooltip-comp-color 254, 387 1",
                                    "tooltip-gate 7, 179 1",
                                    "tooltip-output 826, 583 2",
                                    "tooltip-input 1, 583 2",
                                }));
}

TEST (SuiteEditorLayout, PostLayoutGeometry)
{
    using namespace SuiteEditorGeometry;

    struct TrackCase
    {
        const char* name;
        Track track;
        juce::Rectangle<int> start;
        // Only the top left corner at the far end of the travel; the size is given by start alone.
        juce::Point<int> end;
    };
    // The argument returns as the height of the start rectangle. The two horizontal tracks move
    // right by 150 and 162 pixels, and the vertical one moves up by 99, from 97 to -2, so slightly
    // negative positions are expected.
    const TrackCase tracks[] = {
        {"filter", filterSliderTrack (45), {3, 0, 27, 45}, {153, 0}},
        {"space colour", spaceColorSliderTrack (55), {-4, 0, 37, 55}, {158, 0}},
        {"eq and air", TonePanel::verticalSliderTrack (40), {0, 97, 40, 40}, {0, -2}},
    };
    for (auto& t : tracks)
    {
        EXPECT_EQ (t.track.start, t.start) << t.name;
        EXPECT_EQ (t.track.end, t.end) << t.name;
    }

    // The inputs are in editor coordinates and the results relative to the slider's corner at (7,
    // 268). The meter moves to 34 - 7 = 27 and 309 - 268 = 41; the thumb's top is 591 - 268 = 323
    // at zero and 296 - 268 = 28 at one, so y falls as the value rises.
    auto gate = gateGeometry ({7, 268, 60, 375}, {34, 309, 6, 308}, {16, 591, 42, 46}, {16, 296, 42, 46});
    EXPECT_EQ (gate.meterBounds, juce::Rectangle<int> (27, 41, 6, 308));
    EXPECT_EQ (gate.thumb, juce::Rectangle<int> (9, 323, 42, 46));
    EXPECT_EQ (gate.thumbYAtZero, 323);
    EXPECT_EQ (gate.thumbYAtOne, 28);
    EXPECT_EQ (gate.track.start, juce::Rectangle<int> (0, 316, 60, 60));
    EXPECT_EQ (gate.track.end, juce::Point<int> (0, 14));

    struct AreaCase
    {
        juce::Rectangle<int> display;
        int x, margin;
        juce::Rectangle<int> expected;
    };
    // The width is the display's width less the margin, and x is not subtracted as well: for the
    // delay time 75 - 30 = 45, which starting at 30 ends exactly at the right edge. The last row
    // would give 5 - 12 = -7 and is held at 0.
    const AreaCase areas[] = {
        {{157, 410, 96, 24}, 0, 12, {0, 0, 84, 24}},   // compressor colour
        {{157, 595, 96, 24}, 0, 9, {0, 0, 87, 24}},    // de-esser frequency
        {{567, 367, 115, 32}, 0, 10, {0, 0, 105, 32}}, // ducking
        {{575, 543, 96, 24}, 0, 21, {0, 0, 75, 24}},   // reverb time
        {{694, 543, 75, 24}, 30, 30, {30, 0, 45, 24}}, // delay time
        {{0, 0, 5, 24}, 0, 12, {0, 0, 0, 24}},         // never negative
    };
    for (auto& a : areas)
        EXPECT_EQ (textArea (a.display, a.x, a.margin), a.expected) << a.display.toString();
}

TEST (SuiteEditorLayout, GateThresholdTextsBothWays)
{
    using namespace SuiteEditorGeometry;
    // The sign goes through CharPointer_UTF8 because juce::String expects plain ASCII from an
    // ordinary char literal.
    const juce::String infinity = juce::String ("-") + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));

    // Values of -79.9 and below show as minus infinity, while -79.8 is still written as a number.
    // Numbers keep one decimal, so 3.14 becomes "3.1".
    const std::pair<float, juce::String> toText[] = {
        {-80.0f, infinity},
        {-79.9f, infinity},
        {-120.0f, infinity},
        {-79.8f, "-79.8"},
        {3.14f, "3.1"},
        {0.0f, "0.0"},
    };
    for (auto& [value, text] : toText)
        EXPECT_EQ (gateThresholdToText (value), text) << value;

    // Minus infinity is accepted as a word in either case or as the sign, and becomes -80; a
    // threshold of -79.9 therefore returns from its own text as -80. Text without a number gives
    // 0, and so does 1e99, which fits a double but exceeds the range of a float.
    const std::pair<juce::String, float> fromText[] = {
        {"-INF", -80.0f},
        {"  -inf dB", -80.0f},
        {infinity, -80.0f},
        {"-12.5", -12.5f},
        {"-12.5 dB", -12.5f},
        {"abc", 0.0f},
        {"", 0.0f},
        {"1e99", 0.0f},
    };
    for (auto& [text, value] : fromText)
        EXPECT_FLOAT_EQ (gateThresholdFromText (text), value) << text;
}

// The limit applies to the result and not to the amount: 2 × 204 = 408 is held at 255 rather than
// 204, and a negative amount at 0. NaN needs a defined answer, here 0, because converting it to an
// integer has none in C++.
TEST (SuiteEditorLayout, AirGlowAlpha)
{
    // round (amount × 204), ties to even: 0.5 × 204 = 102; 0.0025 × 204 = 0.51 -> 1.
    const std::pair<float, int> cases[] = {{0.0f, 0}, {1.0f, 204}, {0.5f, 102}, {0.0025f, 1}, {2.0f, 255}, {-1.0f, 0}, {std::nanf (""), 0}};
    for (auto& [amount, alpha] : cases)
        EXPECT_EQ (TonePanel::airGlowAlpha (amount), alpha) << amount;
}
