#pragma once

#include "fft/AlignedBuffer.h"
#include "fft/FFTEngine_pffft_Setups.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace zuconv
{
/** The forward spectra of the latest input windows (two partitions of 2^order
    samples, ending on a partition boundary) read from one shared input
    history, kept for every engine on that history. The reverb's decay
    variants have the same partitioning and read the same input, and a block
    set computed in one go reads each window for m blocks in turn: with these
    kept, each window is transformed once rather than once per engine and block.

    A window is named by where it ends in the history's whole timeline (every
    sample the owner ever wrote, never restarted), so a name never comes back
    for other input. Each order has a small ring of slots; a window whose slot
    another has taken is transformed again. A slot is held only to copy or
    read a spectrum: a worker waits that long for it, any other thread (the
    audio thread) takes one somebody holds as missing. */
class WindowSpectra
{
public:
    enum class Found
    {
        missing,
        silent,
        loud
    };

    /** Room for this many windows of this order; grows only. Off the audio
        thread, or where it has been reserved already (then it takes no lock). */
    void reserve (int order, int numWindows);

    /** Where the history's newest sample ends: at ringPosition of the ring,
        absolute in the timeline. The owner's audio thread, whenever it writes the history. */
    void setNewest (int ringPosition, std::int64_t absolute) noexcept
    {
        newestRing = ringPosition;
        newestAbsolute = absolute;
    }

    /** The timeline position of a window ending at this ring position (of a
        ring of ringLength), which the history holds already. The owner's audio thread. */
    std::int64_t absoluteOf (int ringEnd, int ringLength) const noexcept;

    /** Copies the spectrum (2^(order+1) floats) of the window ending at end,
        for one channel, into destination, unless it is missing. */
    Found fetch (int order, std::int64_t end, int channel, float* destination) const noexcept;

    /** Calls use (spectrum) with the kept spectrum of the window ending at
        end, for one channel, while nobody may replace it, unless it is
        missing or silent. use must be short: others miss it meanwhile. */
    template <typename Use>
    Found read (int order, std::int64_t end, int channel, Use&& use) const noexcept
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
        use (static_cast<const float*> (slot->spectrum[ch].data()));
        return Found::loud;
    }

    /** Keeps the spectrum of the window ending at end, for one channel (loud:
        not all silence, as the transform told). */
    void keep (int order, std::int64_t end, int channel, const float* spectrum, bool loud) noexcept;

    static constexpr int maxWindows = 24;

private:
    struct Slot
    {
        mutable juce::SpinLock lock;
        std::array<std::int64_t, 2> end{-1, -1};
        std::array<bool, 2> loud{};
        std::array<AlignedBuffer, 2> spectrum;
    };

    /** A slot's lock, waited for on a worker only. */
    struct Hold
    {
        explicit Hold (juce::SpinLock& l) noexcept;
        ~Hold();
        juce::SpinLock& lock;
        const bool held;
        JUCE_DECLARE_NON_COPYABLE (Hold)
    };

    struct Order
    {
        std::array<std::unique_ptr<Slot>, maxWindows> slots;
        // Slots below it are made and never replaced.
        std::atomic<int> count{0};
    };

    Slot* slotFor (int order, std::int64_t end) const noexcept;

    std::array<Order, FFTEngine_pffft_Setups::maxOrder + 1> orders; // by partition order
    std::mutex growing;
    int newestRing = 0;
    std::int64_t newestAbsolute = 0;
};
} // namespace zuconv
