/*
 * Holds one value for each control port, starting at the port's default, and decides whether a new
 * value counts as a move from it.
 */
#include "products/lv2/Lv2HostPortRecord.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelo::lv2
{
HostPortRecord::HostPortRecord (const PortLayout& ports)
    : count (ports.getControls().size())
    , values (std::make_unique<std::atomic<float>[]> (count))
{
    for (size_t i = 0; i < count; ++i)
        values[i].store (ports.getControls()[i].defaultValue);
}

void HostPortRecord::forget (size_t control) noexcept
{
    // NaN stands for "nothing recorded": isMove then takes any number as a move, but not another
    // NaN.
    values[control].store (std::numeric_limits<float>::quiet_NaN());
}

void HostPortRecord::forgetAll() noexcept
{
    for (size_t i = 0; i < count; ++i)
        forget (i);
}

bool HostPortRecord::isMove (float value, float recorded) noexcept
{
    if (std::isnan (value) || std::isnan (recorded))
        return std::isnan (value) != std::isnan (recorded);
    // An infinity's tolerance below would be infinite: nothing would move away from it.
    if (std::isinf (value) || std::isinf (recorded))
        return value != recorded;
    // The tolerance is 0.001 at 1000, and stays at 1.0e-6 for magnitudes up to 1.
    return std::abs (value - recorded) > 1.0e-6f * std::max (1.0f, std::max (std::abs (value), std::abs (recorded)));
}
} // namespace kelo::lv2
