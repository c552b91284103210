#pragma once

#include <lv2/ui/ui.h>

namespace kelo::lv2
{
/** The deliverable's own editor as an LV2 X11 UI of the plug-in instance it
    reaches through instance-access. */
struct Ui
{
    /** The UI's descriptor, with uri as its URI. */
    static const LV2UI_Descriptor* descriptor (const char* uri);
};
} // namespace kelo::lv2
