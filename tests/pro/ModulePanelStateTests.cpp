/*
 * Checks the pure function that turns the enable switch, the solo choice, the suite's global
 * switch and a panel number into the looks and usable controls of that panel. Each table row is
 * one combination, and its description is printed when a check fails.
 */
#include "products/pro/ModulePanelState.h"

#include <gtest/gtest.h>

// What a module panel shows for its parameters, as the panel's truth table.
TEST (ModulePanelState, SoloBypassAndEnableTable)
{
    // `solo` is 0 for none, otherwise the number of the soloed panel, compared with `panel`. With
    // solo 2, panel 1 is shown as off while panel 2 stays active.
    struct Row
    {
        const char* what;
        bool enabled;
        int solo;
        bool globalOn;
        int panel;
        // expected
        int bypassRow, headerRow;
        bool glow;
        int trimLook; // normal look of the trim knob (over/dragging follow)
        bool bypassAndSoloUsable, controlsOn;
        int soloRow;
        bool screenOff;
    };
    const Row rows[] = {
        // what                                 en  solo glob pan  byp hdr glow trim usable ctrl solo screen
        {"all on, no solo", true, 0, true, 1, 0, 0, true, 0, true, true, 3, false},
        {"Tone soloed: Tone itself", true, 2, true, 2, 0, 0, true, 0, true, true, 0, false},
        {"Tone soloed: Dynamics", true, 2, true, 1, 3, 1, false, 3, true, false, 3, true},
        {"Tone soloed: Space", true, 2, true, 3, 3, 1, false, 3, true, false, 3, true},
        {"Tone soloed: SFX", true, 2, true, 4, 3, 1, false, 3, true, false, 3, true},
        {"suite bypassed: keeps active look", true, 0, false, 3, 0, 0, true, 0, false, false, 3, true},
        {"module off, no solo", false, 0, true, 1, 3, 1, false, 3, true, false, 3, true},
        {"module off but soloed", false, 1, true, 1, 3, 1, false, 3, true, false, 0, true},
        {"soloed and suite bypassed", true, 4, false, 4, 0, 0, true, 0, false, false, 0, true},
    };
    // With the suite bypassed the panel keeps its active look, but its controls and the bypass and
    // solo buttons are unusable.
    for (const auto& r : rows)
    {
        const auto s = ModulePanelState::compute (r.enabled, r.solo, r.globalOn, r.panel);
        EXPECT_EQ (s.bypassBaseRow, r.bypassRow) << r.what;
        EXPECT_EQ (s.headerRow, r.headerRow) << r.what;
        EXPECT_EQ (s.glowVisible, r.glow) << r.what;
        EXPECT_EQ (s.trimLooks[0], r.trimLook) << r.what;
        // The third trim look follows from the first: a normal look of 0 gives 2 here, and the off
        // look stays 3.
        EXPECT_EQ (s.trimLooks[2], r.trimLook == 0 ? 2 : 3) << r.what;
        EXPECT_EQ (s.bypassAndSoloEnabled, r.bypassAndSoloUsable) << r.what;
        EXPECT_EQ (s.controlsOn, r.controlsOn) << r.what;
        EXPECT_EQ (s.soloBaseRow, r.soloRow) << r.what;
        EXPECT_EQ (s.screenOffShown, r.screenOff) << r.what;
    }
}
