/*
 * Lists the rectangles the suite's layout should produce, as plain data for the editor test to
 * compare with the real widgets. One function builds the list from literal numbers, with a helper
 * for the blocks that the four module panels share. Entries run from the lowest widget to the
 * topmost, so the calls follow the stacking and not a grouping by kind. Some widgets are adjusted
 * after the layout, and the test works out their final bounds itself.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The suite editor's widget blocks as the design gives them, typed from the design
// (not read from the table the editor uses).
namespace kelotest
{
struct Placed
{
    // Both the lookup key and, apart from the size buttons, the component's expected name, so the
    // spelling has to match the editor's exactly.
    juce::String path;
    // The gate slider's parts are given in the editor's coordinates despite their parent: the
    // thumb's y of 591 would lie outside a slider 375 high.
    juce::Rectangle<int> bounds;
    juce::String parent; // empty: the editor
};

/** Every widget block of the suite's layout, lowest first. */
inline std::vector<Placed> expectedWidgets()
{
    std::vector<Placed> w;
    auto add = [&w] (juce::String path, int x, int y, int width, int height, juce::String parent = {})
    { w.push_back ({path, {x, y, width, height}, parent}); };

    add ("backgroundImage", 0, 0, 1094, 700);
    // Larger than the 1094 by 700 editor on all sides: it runs from -34 to 1128 across and from
    // -13 to 755 down.
    add ("creditScreenBackground", -34, -13, 1162, 768, "creditScreen");
    add ("dynDisplay->glow", 40, 66, 195, 195);
    add ("toneDisplay->glow", 313, 66, 195, 195);
    add ("spaceDisplay->glow", 586, 66, 195, 195);
    add ("sfxDisplay->glow", 859, 66, 195, 195);
    add ("airGlow", 339, 274, 188, 125);
    add ("airGlowVintage", 339, 274, 188, 129);
    add ("pluginLogoButton", 8, 15, 135, 46);
    add ("undoButton", 276, 18, 41, 40);
    add ("redoButton", 316, 18, 41, 40);
    add ("presetName", 419, 17, 205, 42);
    add ("presetPrevButton", 624, 17, 43, 42);
    add ("presetNextButton", 666, 17, 42, 42);
    add ("presetSaveButton", 718, 18, 40, 40);
    add ("tooltipToggleButton", 942, 18, 40, 40);
    add ("bypassButton", 994, 18, 82, 40);

    struct Panel
    {
        const char* member;
        int dx;      // 273 per panel
        int headerX; // the effects header breaks the step
        // Icon places are absolute and do not follow dx: from dynDisplay to toneDisplay x goes
        // from 48 to 338, which is 290 and not 273.
        juce::Point<int> icon;
        juce::Point<int> iconSize;
        // The first narrowLabels labels use narrowX and narrowWidth, the rest wideX with a fixed
        // width of 138. For toneDisplay, labels 0 to 4 are at 377 and 66 wide, while 5 and 6 are
        // at 342.
        int modes, narrowLabels, narrowX, narrowWidth, wideX;
    };
    const Panel panels[] = {
        {"dynDisplay", 0, 87, {48, 88}, {179, 145}, 7, 5, 94, 87, 69},
        {"toneDisplay", 273, 360, {338, 98}, {144, 123}, 7, 5, 377, 66, 342},
        {"spaceDisplay", 546, 633, {615, 98}, {137, 126}, 14, 10, 633, 101, 616},
        {"sfxDisplay", 819, 904, {892, 96}, {128, 128}, 11, 8, 897, 119, 887},
    };
    // Adds the blocks the panels have in common. It is called in between the panels' own widgets,
    // because moving a call would change the lowest-first order of the list.
    auto panelBlocks = [&] (const Panel& p)
    {
        const juce::String m (p.member);
        add (m + "->bypassButton", 6 + p.dx, 78, 42, 43);
        add (m + "->header", p.headerX, 81, 104, 36);
        add (m + "->soloButton", 224 + p.dx, 77, 45, 45);
        add (m + "->prevModeButton", 31 + p.dx, 155, 10, 17);
        add (m + "->nextModeButton", 233 + p.dx, 155, 10, 17);
        // The icons of a panel lie on top of each other in one rectangle, with one entry per mode.
        for (int i = 0; i < p.modes; ++i)
            add ("*" + m + "->modeIcons[" + juce::String (i) + "]", p.icon.x, p.icon.y, p.iconSize.x, p.iconSize.y);
        for (int i = 0; i < p.modes; ++i)
        {
            const bool narrow = i < p.narrowLabels;
            add ("*" + m + "->modeLabels[" + juce::String (i) + "]", narrow ? p.narrowX : p.wideX, 210,
                 narrow ? p.narrowWidth : 138, 18);
        }
        // Just the first selector has a block. Its 4 by 4 mark gives the centre of the row, for
        // dynDisplay 135 + 2 = 137, and the test derives the others from there.
        add ("*" + m + "->modeSelectors[0]", 135 + p.dx, 237, 4, 4);
        add (m + "->trimKnob", 234 + p.dx, 209, 25, 25);
        add (m + "->trimEditor", 226 + p.dx, 234, 41, 12);
    };

    panelBlocks (panels[0]);
    add ("compMeter", 79, 309, 4, 308);
    add ("deEssMeter", 119, 309, 4, 308);
    add ("gateSlider", 7, 268, 60, 375);
    add ("gateSlider.thumb", 16, 591, 42, 46, "gateSlider");
    // Marks the handle's top position. The distance to the thumb's place, 591 - 296 = 295, is the
    // handle's full travel.
    add ("gateSlider.thumbMaxPlaceholder", 16, 296, 42, 46, "gateSlider");
    add ("compKnob", 155, 279, 100, 100);
    add ("deEssKnob", 155, 464, 100, 100);

    panelBlocks (panels[1]);
    add ("airModeButton", 495, 574, 35, 22);
    add ("eqCurveView", 292, 272, 237, 129);
    add ("eqFFTDisplayButton", 286, 372, 72, 35);
    add ("eqSlider[0]", 288, 417, 40, 143);
    add ("eqSlider[1]", 356, 417, 40, 143);
    add ("eqSlider[2]", 424, 417, 40, 143);
    add ("airSlider", 492, 417, 40, 143);
    add ("hpfSlider", 312, 599, 190, 45);
    // Overlaps hpfSlider almost entirely, 325 to 515 against 312 to 502, in the same row.
    add ("lpfSlider", 325, 599, 190, 45);

    panelBlocks (panels[2]);
    // Each row holds two channels that differ only in x. The frames may overlap: reverbInMeter
    // starts at 572 and 580 but is 13 wide.
    for (auto [name, x0, x1, y, width, height] : {std::tuple{"reverbInMeter", 572, 580, 295, 13, 54},
                                                  {"reverbDuckMeter", 598, 605, 296, 13, 54},
                                                  {"reverbOutMeter", 624, 639, 282, 19, 69},
                                                  {"delayInMeter", 689, 697, 295, 13, 54},
                                                  {"delayDuckMeter", 715, 722, 296, 13, 54},
                                                  {"delayOutMeter", 741, 756, 282, 19, 69}})
    {
        add (juce::String (name) + "[0]", x0, y, width, height);
        add (juce::String (name) + "[1]", x1, y, width, height);
    }
    add ("spaceColorSlider", 588, 591, 190, 55);
    add ("reverbKnob", 573, 418, 100, 100);
    add ("delayKnob", 692, 418, 100, 100);

    panelBlocks (panels[3]);
    add ("enhanceKnob", 877, 461, 160, 160);
    add ("sfxKnob", 877, 269, 160, 160);
    add ("inputKnob", 8, 656, 39, 39);
    add ("outputKnob", 1047, 656, 39, 39);
    add ("inputGainEditor", 49, 669, 59, 16);
    add ("outputGainEditor", 996, 669, 59, 16);
    add ("inputMeter[0]", 148, 669, 176, 11);
    // Starts 5 pixels below the first channel although both are 11 high, so the two frames share 6
    // rows.
    add ("inputMeter[1]", 148, 674, 176, 11);
    add ("outputMeter[0]", 816, 669, 176, 11);
    add ("outputMeter[1]", 816, 674, 176, 11);

    add ("creditPdfButton", 207, 545, 141, 35, "creditScreen");
    add ("creditUpdateButton", 449, 545, 198, 35, "creditScreen");
    add ("creditSupportButton", 726, 545, 158, 35, "creditScreen");
    add ("creditVersionLabel", 0, 241, 1094, 32, "creditScreen");
    add ("uiScaleButtons[0]", 425, 30, 13, 16, "creditScreen");
    add ("uiScaleButtons[1]", 478, 30, 7, 16, "creditScreen");
    add ("uiScaleButtons[2]", 525, 30, 44, 16, "creditScreen");
    add ("uiScaleButtons[3]", 609, 30, 6, 16, "creditScreen");
    add ("uiScaleButtons[4]", 655, 30, 12, 16, "creditScreen");
    add ("creditCloseButton", 19, 30, 17, 17, "creditScreen");

    add ("spaceRouteButton", 829, 265, 66, 23);
    add ("filterRouteButton", 1017, 265, 66, 23);
    add ("dynScreenModOff", 148, 404, 107, 228);
    // Exactly the rectangle of eqCurveView, and later in the list, so it lies above the curve it
    // covers.
    add ("toneScreenModOff", 292, 272, 237, 129);
    add ("spaceScreenModOff", 565, 272, 237, 308);
    add ("compColorValue", 157, 410, 96, 24);
    add ("deEssFreqValue", 157, 595, 96, 24);
    add ("reverbDuckValue", 567, 367, 115, 32);
    add ("delayDuckValue", 685, 367, 115, 32);
    add ("reverbTimeValue", 575, 543, 96, 24);
    // Narrower than the other value fields, 75 instead of 96, which leaves the space from about
    // 768 to the mode button.
    add ("delayTimeValue", 694, 543, 75, 24);
    add ("delayModeButton", 768, 549, 18, 12);
    // Comes after the panels' widgets so that it covers them, and ends at 73 + 548 = 621, above
    // the footer's knobs at 656.
    add ("bypassImage", 0, 73, 1093, 548);
    add ("glareImage", 2, 74, 1087, 533);
    return w;
}

} // namespace kelotest
