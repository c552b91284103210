#include "products/pro/ModulePanelState.h"

#include <initializer_list>

ModulePanelState ModulePanelState::compute (bool enabled, int solo, bool globalOn, int panelIndex) noexcept
{
    ModulePanelState s;
    s.active = enabled && (solo == 0 || solo == panelIndex);
    s.controlsOn = s.active && globalOn;
    s.bypassBaseRow = s.active ? 0 : 3;
    s.headerRow = s.active ? 0 : 1;
    s.glowVisible = s.active;
    s.trimLooks = s.active ? std::array<int, 3>{0, 1, 2} : std::array<int, 3>{3, 3, 3};
    s.bypassAndSoloEnabled = globalOn;
    s.soloBaseRow = solo == panelIndex ? 0 : 3;
    s.moduleControlLook = s.controlsOn ? 0 : 1;
    s.screenOffShown = !s.controlsOn;
    return s;
}

std::array<int, 15> ModulePanelState::selectorRows (bool active, bool isCurrentMode) noexcept
{
    std::array<int, 15> rows{};
    if (!active)
    {
        rows.fill (isCurrentMode ? 4 : 5);
        return rows;
    }
    if (isCurrentMode)
        return rows; // row 0 in every state

    // Written in this order so that the cells both under the mouse and pressed end on row 3.
    for (int i : {0, 4, 8, 12})
        rows[(std::size_t) i] = 1;
    for (int i : {1, 3, 5, 7, 9, 11, 13})
        rows[(std::size_t) i] = 2;
    for (int i : {2, 3, 6, 7, 10, 11, 14})
        rows[(std::size_t) i] = 3;
    return rows;
}

int ModulePanelState::previousMode (int current, int count) noexcept
{
    return count > 0 ? ((current % count) + count - 1) % count : 0;
}

int ModulePanelState::nextMode (int current, int count) noexcept
{
    return count > 0 ? (current + 1) % count : 0;
}
