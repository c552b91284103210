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
    another has taken is transformed again. Nobody waits for a slot: one that
    is being written, or read while another would write it, counts as
    missing, and its window is transformed again. */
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
        end, for one channel, which nobody replaces meanwhile, unless it is
        missing or silent. */
    template <typename Use>
    Found read (int order, std::int64_t end, int channel, Use&& use) const noexcept
    {
        Slot* slot = nullptr;
        const auto ch = channel != 0 ? 1 : 0;
        const auto found = pin (order, end, ch, slot);
        if (found == Found::loud)
        {
            use (static_cast<const float*> (slot->spectrum[(size_t) ch].data()));
            slot->readers[(size_t) ch].fetch_sub (1, std::memory_order_release);
        }
        return found;
    }

    /** Keeps the spectrum of the window ending at end, for one channel (loud:
        not all silence, as the transform told). */
    void keep (int order, std::int64_t end, int channel, const float* spectrum, bool loud) noexcept;

    static constexpr int maxWindows = 24;

private:
    struct Slot
    {
        juce::SpinLock lock; // held to look at a slot, or to write it while nobody reads it
        std::array<std::int64_t, 2> end{-1, -1};
        std::array<bool, 2> loud{};
        std::array<std::atomic<int>, 2> readers{};
        std::array<AlignedBuffer, 2> spectrum;
    };

    struct Order
    {
        std::array<std::unique_ptr<Slot>, maxWindows> slots;
        // Slots below it are made and never replaced.
        std::atomic<int> count{0};
    };

    Slot* slotFor (int order, std::int64_t end) const noexcept;
    /** Found::loud: the channel's spectrum is read (its readers counted) until let go. */
    Found pin (int order, std::int64_t end, int channel, Slot*& slot) const noexcept;

    std::array<Order, FFTEngine_pffft_Setups::maxOrder + 1> orders; // by partition order
    std::mutex growing;
    int newestRing = 0;
    std::int64_t newestAbsolute = 0;
};
} // namespace zuconv
