#include "fft/FFTEngine_pffft_Setups.h"

#include "fft/AlignedBuffer.h"

#include <fftw3.h>

#include <mutex>
#include <thread>

namespace zuconv
{
namespace
{
// FFTW's planner is not thread-safe: every plan is made and destroyed under this lock.
juce::CriticalSection& creationLock()
{
    static juce::CriticalSection lock;
    return lock;
}

bool creationUnderWay = false;

// The thread createInBackground starts; joined when the next one starts or
// when the library is unloaded.
struct BackgroundCreation
{
    std::mutex lock;
    std::thread thread;
    bool running = false;
    // Held by whoever joins the thread, so that a second waiter waits too.
    std::mutex joining;

    ~BackgroundCreation()
    {
        if (thread.joinable())
            thread.join();
    }
};

BackgroundCreation& backgroundCreation()
{
    static BackgroundCreation background;
    return background;
}
} // namespace

std::atomic<FFTEngine_pffft_Setups*> FFTEngine_pffft_Setups::instance{nullptr};

FFTEngine_pffft_Setups* FFTEngine_pffft_Setups::getInstance()
{
    if (auto* existing = instance.load (std::memory_order_acquire))
        return existing;

    const juce::ScopedLock sl (creationLock());
    auto* cache = instance.load (std::memory_order_acquire);

    if (cache == nullptr && !creationUnderWay)
    {
        creationUnderWay = true;
        cache = new FFTEngine_pffft_Setups();
        instance.exchange (cache, std::memory_order_acq_rel);
        creationUnderWay = false;
    }

    return cache;
}

void FFTEngine_pffft_Setups::createInBackground()
{
    if (getIfMade() != nullptr)
        return;

    // Made first, so that it outlives the thread's holder (which joins it) at exit.
    creationLock();
    auto& background = backgroundCreation();
    const std::lock_guard<std::mutex> guard (background.lock);
    if (getIfMade() != nullptr || background.running)
        return;
    if (background.thread.joinable())
        background.thread.join(); // made a cache that has been deleted since

    background.running = true;
    background.thread = std::thread ([]
                                     {
                                         getInstance();
                                         auto& self = backgroundCreation();
                                         const std::lock_guard<std::mutex> done (self.lock);
                                         self.running = false; });
}

bool FFTEngine_pffft_Setups::isBeingCreatedInBackground()
{
    auto& background = backgroundCreation();
    const std::lock_guard<std::mutex> guard (background.lock);
    return background.running;
}

void FFTEngine_pffft_Setups::waitForBackgroundCreation()
{
    auto& background = backgroundCreation();
    const std::lock_guard<std::mutex> joining (background.joining);
    std::thread finishing;
    {
        // Not held while joining: the thread takes it as it ends.
        const std::lock_guard<std::mutex> guard (background.lock);
        finishing = std::move (background.thread);
    }
    if (finishing.joinable())
        finishing.join();
}

FFTEngine_pffft_Setups::FFTEngine_pffft_Setups()
{
    // Plans are made on 64-byte aligned arrays; every buffer later passed to the
    // transforms is an AlignedBuffer, so FFTW's alignment assumptions hold.
    const auto largest = (size_t) 1 << maxOrder;
    AlignedBuffer real (largest), complex (largest + 2);

    for (int order = minOrder; order <= maxOrder; ++order)
    {
        auto& s = setups[(size_t) (order - minOrder)];
        s.size = 1 << order;
        auto* c = reinterpret_cast<fftwf_complex*> (complex.data());
        s.forward = fftwf_plan_dft_r2c_1d (s.size, real.data(), c, FFTW_ESTIMATE);
        s.inverse = fftwf_plan_dft_c2r_1d (s.size, c, real.data(), FFTW_ESTIMATE);
        jassert (s.forward != nullptr && s.inverse != nullptr);
    }
}

FFTEngine_pffft_Setups::~FFTEngine_pffft_Setups()
{
    {
        const juce::ScopedLock sl (creationLock());
        for (auto& s : setups)
        {
            if (s.forward != nullptr)
                fftwf_destroy_plan (s.forward);
            if (s.inverse != nullptr)
                fftwf_destroy_plan (s.inverse);
            s = {};
        }
    }

    auto* self = this;
    instance.compare_exchange_strong (self, nullptr, std::memory_order_acq_rel);
}
} // namespace zuconv
