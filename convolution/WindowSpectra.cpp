#include "convolution/WindowSpectra.h"

#include <cstring>

namespace zuconv
{
void WindowSpectra::reserve (int order, int numWindows)
{
    if (!juce::isPositiveAndBelow (order, (int) orders.size()))
        return;
    auto& o = orders[(size_t) order];
    const int wanted = juce::jlimit (0, maxWindows, numWindows);
    if (o.count.load (std::memory_order_acquire) >= wanted)
        return;

    const std::lock_guard<std::mutex> sl (growing);
    const auto floats = (size_t) 2 << order;
    for (int i = o.count.load(); i < wanted; ++i)
    {
        auto slot = std::make_unique<Slot>();
        // Resident only once written: a reverb that rests at a shorter response uses fewer.
        for (auto& s : slot->spectrum)
            s.growZeroed (floats);
        o.slots[(size_t) i] = std::move (slot);
    }
    // Readers that counted fewer name other slots for a while: they miss, never mix.
    o.count.store (wanted, std::memory_order_release);
}

std::int64_t WindowSpectra::absoluteOf (int ringEnd, int ringLength) const noexcept
{
    if (ringLength <= 0)
        return -1;
    const auto behind = ((newestRing - ringEnd) % ringLength + ringLength) % ringLength;
    return newestAbsolute - behind;
}

WindowSpectra::Slot* WindowSpectra::slotFor (int order, std::int64_t end) const noexcept
{
    if (end < 0 || !juce::isPositiveAndBelow (order, (int) orders.size()))
        return nullptr;
    const auto& o = orders[(size_t) order];
    const int n = o.count.load (std::memory_order_acquire);
    if (n <= 0)
        return nullptr;
    // Windows of one order end 2^order apart: consecutive ones take consecutive slots.
    return o.slots[(size_t) ((end >> order) % n)].get();
}

WindowSpectra::Found WindowSpectra::pin (int order, std::int64_t end, int ch, Slot*& slot) const noexcept
{
    slot = slotFor (order, end);
    if (slot == nullptr || !slot->lock.tryEnter())
        return Found::missing;

    auto found = Found::missing;
    if (slot->end[(size_t) ch] == end)
        found = slot->loud[(size_t) ch] ? Found::loud : Found::silent;
    if (found == Found::loud)
        slot->readers[(size_t) ch].fetch_add (1, std::memory_order_acquire);
    slot->lock.exit();
    return found;
}

WindowSpectra::Found WindowSpectra::fetch (int order, std::int64_t end, int channel, float* destination) const noexcept
{
    return read (order, end, channel, [order, destination] (const float* spectrum)
                 { std::memcpy (destination, spectrum, ((size_t) 2 << order) * sizeof (float)); });
}

void WindowSpectra::keep (int order, std::int64_t end, int channel, const float* spectrum, bool loud) noexcept
{
    auto* slot = slotFor (order, end);
    if (slot == nullptr || !slot->lock.tryEnter())
        return;

    const auto ch = (size_t) (channel != 0 ? 1 : 0);
    const auto floats = (size_t) 2 << order;
    // Left as it is while somebody reads it: the window it holds may still be wanted.
    if (slot->readers[ch].load (std::memory_order_acquire) == 0 && slot->spectrum[ch].capacity() >= floats)
    {
        if (loud)
            std::memcpy (slot->spectrum[ch].data(), spectrum, floats * sizeof (float));
        slot->loud[ch] = loud;
        slot->end[ch] = end;
    }
    slot->lock.exit();
}
} // namespace zuconv
