#pragma once

#include <array>
#include <cstddef>

/** What one module panel of the suite editor shows for a given set of its parameters:
    the sprite rows, looks and enablement of its own widgets and of the module's controls.
    The panel recomputes it from the parameters on every change and keeps no state of
    its own, so the whole truth table lives here. */
struct ModulePanelState
{
    bool active = false;     // enabled and not soloed out
    bool controlsOn = false; // active and the suite not bypassed
    int bypassBaseRow = 0;   // enable button: 0 active look, 3 inactive
    int headerRow = 0;       // header, mode icons and labels: 0 active, 1 inactive
    bool glowVisible = false;
    std::array<int, 3> trimLooks{};    // normal, over, dragging
    bool bypassAndSoloEnabled = false; // usable while the module is off or soloed out
    int soloBaseRow = 3;               // 0 while this panel is the soloed one
    bool screenOffShown = false;       // the module's screen-off picture fades in

    static ModulePanelState compute (bool enabled, int solo, bool globalOn, int panelIndex) noexcept;
};
