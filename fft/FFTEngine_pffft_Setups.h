#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

struct fftwf_plan_s;

namespace zuconv
{
/** The bundle's cache of real-transform set-ups for every size from 32
    (order 5) to 65536 (order 16) points. All of them are planned together on
    first use, under one process-wide lock, so that neither the audio thread
    nor a worker ever plans a transform. Set-ups are read-only afterwards and
    shared by every thread; each caller brings its own work buffer.

    The transforms are FFTW's (single precision), planned with FFTW_ESTIMATE so
    that creating the cache takes milliseconds, not seconds. */
class FFTEngine_pffft_Setups : private juce::DeletedAtShutdown
{
public:
    static constexpr int minOrder = 5;
    static constexpr int maxOrder = 16;
    static constexpr int numSetups = maxOrder - minOrder + 1;

    /** The plans for one size: real to half-complex and back, both out of place. */
    struct Setup
    {
        int size = 0;
        fftwf_plan_s* forward = nullptr;
        fftwf_plan_s* inverse = nullptr;
    };

    /** Creates the cache on first use and returns it. Only a re-entrant call
        during the cache's own construction gets nullptr. */
    static FFTEngine_pffft_Setups* getInstance();

    /** Starts creating the cache on a thread of its own unless it exists or is
        under way, so that whoever calls getInstance later may find it made (or
        waits only for the rest). The thread ends once the cache is made. */
    static void createInBackground();

    /** Whether createInBackground's thread is making the cache now. */
    static bool isBeingCreatedInBackground();

    /** Waits for createInBackground's thread to end, if one was started. Whoever
        started one calls this before it goes: the cache the thread made may be
        deleted at shutdown on another thread, which must see it whole. */
    static void waitForBackgroundCreation();

    /** The cache if it has been made, else nullptr; never creates it (any thread). */
    static FFTEngine_pffft_Setups* getIfMade() noexcept { return instance.load (std::memory_order_acquire); }

    /** The set-up for 2^order points, or nullptr outside orders 5 to 16. */
    const Setup* getSetup (int order) const noexcept
    {
        return order >= minOrder && order <= maxOrder ? &setups[(size_t) (order - minOrder)] : nullptr;
    }

    ~FFTEngine_pffft_Setups() override;

private:
    FFTEngine_pffft_Setups();

    std::array<Setup, numSetups> setups{};

    static std::atomic<FFTEngine_pffft_Setups*> instance;

    JUCE_DECLARE_NON_COPYABLE (FFTEngine_pffft_Setups)
};
} // namespace zuconv
