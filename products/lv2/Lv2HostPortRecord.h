#pragma once

#include "products/lv2/Lv2Ports.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kelo::lv2
{
/** What the host's control ports hold, as far as the plug-in knows: the values run()
    last took in, a restored state's word on them, or the host's port_event to the
    editor. The instance and its editor share this one record, so that a value the
    host has just set is never mistaken for a change to hand back to it.

    A port not known (after a restore that does not name it) reads as NaN: whatever
    the host gives next is a move. Read and written from any thread, without locks. */
class HostPortRecord
{
public:
    /** Every port at its default: a fresh instance's ports, as hosts set them. */
    explicit HostPortRecord (const PortLayout& ports);

    size_t size() const noexcept { return count; }

    float get (size_t control) const noexcept { return values[control].load(); }
    void set (size_t control, float value) noexcept { values[control].store (value); }
    void forget (size_t control) noexcept;
    void forgetAll() noexcept;

    /** Whether a port value is a move away from the one recorded. A host that keeps
        its port values as text may bring a saved value back a digit short: a
        difference below a millionth is none. */
    static bool isMove (float value, float recorded) noexcept;

    /** run() brackets its taking in of the ports with these: a parameter moves there
        before the record follows it. */
    void beginTaking() noexcept { takings.fetch_add (1); }
    void endTaking() noexcept { takings.fetch_add (1); }

    /** Odd while run() takes the ports in, and on by two with each taking: the same
        even count before and after a read of a parameter and the record means they
        were read with no taking between. */
    std::uint32_t getTakings() const noexcept { return takings.load(); }

private:
    const size_t count;
    std::unique_ptr<std::atomic<float>[]> values;
    std::atomic<std::uint32_t> takings{0};
};
} // namespace kelo::lv2
