#include "convolution/JobPool.h"

namespace zuconv
{
ConvolutionJob* JobPool::createJob()
{
    return jobs.add (new ConvolutionJob (*this));
}

ConvolutionJob* JobPool::acquire()
{
    const juce::ScopedLock sl (mutex);
    if (freeJobs.empty())
    {
        auto* job = createJob();
        // Room for every job on the free list, so that release never allocates.
        freeJobs.reserve ((size_t) jobs.size());
        return job;
    }
    auto* job = freeJobs.back();
    freeJobs.pop_back();
    return job;
}

ConvolutionJob* JobPool::tryAcquire()
{
    const juce::ScopedLock sl (mutex);
    if (freeJobs.empty())
        return nullptr;
    auto* job = freeJobs.back();
    freeJobs.pop_back();
    return job;
}

void JobPool::release (ConvolutionJob* job)
{
    const juce::ScopedLock sl (mutex);
    job->items.clear(); // drops the output-block references; keeps the capacity
    job->spectraReady = false;
    job->inputCaptured = false;
    job->next = 0;
    freeJobs.push_back (job);
}

void JobPool::reserve (int count, int itemsPerJob)
{
    const juce::ScopedLock sl (mutex);
    if (freeJobs.capacity() < (size_t) count)
        freeJobs.reserve ((size_t) count);
    while (jobs.size() < count)
        freeJobs.push_back (createJob());

    const auto size = (size_t) 2 << order;
    for (auto* job : freeJobs)
    {
        job->spectrumLeft.growTouched (size);
        job->spectrumRight.growTouched (size);
        job->work.growTouched (size + 2);
        job->items.reserve ((size_t) itemsPerJob);
    }
}

void JobPool::clear()
{
    const juce::ScopedLock sl (mutex);
    for (auto* job : freeJobs)
        jobs.removeObject (job);
    freeJobs.clear();
    freeJobs.shrink_to_fit();
}

int JobPool::getNumJobs() const
{
    const juce::ScopedLock sl (mutex);
    return jobs.size();
}
} // namespace zuconv
