/*
 * Works out a panel's whole look from four inputs and keeps nothing between calls, so equal inputs
 * give equal looks.
 */
#include "products/pro/ModulePanelState.h"

ModulePanelState ModulePanelState::compute (bool enabled, int solo, bool globalOn, int panelIndex) noexcept
{
    ModulePanelState s;
    // Solo 0 means no solo; at solo 2, panel 2 stays active if enabled and panel 1 goes inactive.
    s.active = enabled && (solo == 0 || solo == panelIndex);
    s.controlsOn = s.active && globalOn;
    s.bypassBaseRow = s.active ? 0 : 3;
    s.headerRow = s.active ? 0 : 1;
    s.glowVisible = s.active;
    s.trimLooks = s.active ? std::array<int, 3>{0, 1, 2} : std::array<int, 3>{3, 3, 3};
    s.bypassAndSoloEnabled = globalOn;
    s.soloBaseRow = solo == panelIndex ? 0 : 3;
    s.screenOffShown = !s.controlsOn;
    return s;
}
