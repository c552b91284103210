#include "convolution/WindowSpectra.h"

#include "convolution/WorkerPool.h"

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

WindowSpectra::Hold::Hold (juce::SpinLock& l) noexcept
    : lock (l)
    , held (WorkerPool::isWorkerThread() ? (lock.enter(), true) : lock.tryEnter())
{
}

WindowSpectra::Hold::~Hold()
{
    if (held)
        lock.exit();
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

WindowSpectra::Found WindowSpectra::fetch (int order, std::int64_t end, int channel, float* destination) const noexcept
{
    auto* slot = slotFor (order, end);
    if (slot == nullptr)
        return Found::missing;

    const Hold hold (slot->lock);
    const auto ch = (size_t) (channel != 0 ? 1 : 0);
    if (!hold.held || slot->end[ch] != end)
        return Found::missing;
    if (!slot->loud[ch])
        return Found::silent;
    std::memcpy (destination, slot->spectrum[ch].data(), ((size_t) 2 << order) * sizeof (float));
    return Found::loud;
}

void WindowSpectra::keep (int order, std::int64_t end, int channel, const float* spectrum, bool loud) noexcept
{
    auto* slot = slotFor (order, end);
    if (slot == nullptr)
        return;

    const Hold hold (slot->lock);
    const auto ch = (size_t) (channel != 0 ? 1 : 0);
    const auto floats = (size_t) 2 << order;
    if (!hold.held || slot->spectrum[ch].capacity() < floats)
        return;
    if (loud)
        std::memcpy (slot->spectrum[ch].data(), spectrum, floats * sizeof (float));
    slot->loud[ch] = loud;
    slot->end[ch] = end;
}
} // namespace zuconv
