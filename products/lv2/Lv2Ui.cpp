#include "products/lv2/Lv2Ui.h"

namespace kelo::lv2
{
const LV2UI_Descriptor* Ui::descriptor (const char*)
{
    return nullptr;
}
} // namespace kelo::lv2
