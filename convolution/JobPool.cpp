#include "convolution/JobPool.h"

#include <memory>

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
    job->silentLead = 0;
    job->inputCaptured = false;
    job->next = 0;
    freeJobs.push_back (job);
}

void JobPool::reserve (int count, int itemsPerJob)
{
    // New jobs are made without the lock, which the audio thread takes to
    // acquire one, so that an engine can grow its pools while it plays; only
    // handing them over happens under it.
    int missing = 0;
    {
        const juce::ScopedLock sl (mutex);
        missing = count - jobs.size();
    }

    // Reserved for workers that fall far behind: while they keep up, a few
    // jobs of the pool are used over and over (the free list is last in, first
    // out), so the buffers of the others are kept untouched and never resident.
    const auto size = (size_t) 2 << order;
    auto sizeBuffers = [size, itemsPerJob] (ConvolutionJob& job)
    {
        job.spectrumLeft.growZeroed (size);
        job.spectrumRight.growZeroed (size);
        job.work.growZeroed (size + 2);
        job.items.reserve ((size_t) itemsPerJob);
    };

    std::vector<std::unique_ptr<ConvolutionJob>> made;
    for (int i = 0; i < missing; ++i)
    {
        made.push_back (std::make_unique<ConvolutionJob> (*this));
        sizeBuffers (*made.back());
    }

    const juce::ScopedLock sl (mutex);
    freeJobs.reserve ((size_t) (jobs.size() + (int) made.size()));
    for (auto& job : made)
    {
        freeJobs.push_back (job.get());
        jobs.add (job.release());
    }
    for (auto* job : freeJobs)
        sizeBuffers (*job); // nothing to do unless a job was made by acquire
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
