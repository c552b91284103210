#include "convolution/JobPool.h"

#include <algorithm>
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
        // Room for every job on either list, so that release never allocates.
        freeJobs.reserve ((size_t) jobs.size());
        staleJobs.reserve ((size_t) jobs.size());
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
    job->computesBlock = false;
    job->captured[0] = job->captured[1] = job->transformed[0] = job->transformed[1] = false;
    job->finishing = nullptr;
    job->finishedChannels = 0;
    job->next = 0;
    // A job sized for less than the pool now needs would allocate when filled
    // on the audio thread: it waits for reserve instead.
    (job->itemsSized >= itemsRequired ? freeJobs : staleJobs).push_back (job);
}

void JobPool::reserve (int count, int itemsPerJob, int touched)
{
    // Jobs are made and sized without the lock, which the audio thread takes
    // to acquire one, so that an engine can grow its pools while it plays;
    // only handing them over happens under it.
    std::vector<ConvolutionJob*> toSize; // taken off the lists meanwhile
    int missing = 0, items = 0;
    {
        const juce::ScopedLock sl (mutex);
        itemsRequired = std::max (itemsRequired, itemsPerJob);
        items = itemsRequired;
        for (size_t i = 0; i < freeJobs.size();)
        {
            if (freeJobs[i]->itemsSized < items)
            {
                toSize.push_back (freeJobs[i]);
                freeJobs.erase (freeJobs.begin() + (std::ptrdiff_t) i);
            }
            else
            {
                ++i;
            }
        }
        int tooSmall = 0;
        for (auto* job : jobs)
            tooSmall += job->itemsSized < items ? 1 : 0;
        const int heldTooSmall = tooSmall - (int) toSize.size() - (int) staleJobs.size();
        missing = count - (jobs.size() - (int) staleJobs.size() - heldTooSmall);
        for (; missing > 0 && !staleJobs.empty(); --missing)
        {
            toSize.push_back (staleJobs.back());
            staleJobs.pop_back();
        }
    }

    // Reserved for workers that fall far behind: while they keep up, a few
    // jobs of the pool are used over and over (the free list is last in, first
    // out), so the buffers of the others are kept untouched and never resident.
    // The last few handed over, which go out first, are made resident now when
    // asked: a job that copies its input writes its buffers whole at once, and
    // the page faults would cost the audio thread several times the copy.
    const auto size = (size_t) 2 << order;
    const auto numSized = toSize.size() + (size_t) std::max (0, missing);
    size_t sized = 0;
    auto sizeBuffers = [&] (ConvolutionJob& job)
    {
        job.spectrumLeft.growZeroed (size);
        job.spectrumRight.growZeroed (size);
        if (sized++ + (size_t) std::max (0, touched) >= numSized)
        {
            job.spectrumLeft.clear();
            job.spectrumRight.clear();
        }
        job.items.reserve ((size_t) items);
    };

    // In the order they go on the free list below.
    for (auto* job : toSize)
        sizeBuffers (*job);
    std::vector<std::unique_ptr<ConvolutionJob>> made;
    for (int i = 0; i < missing; ++i)
    {
        made.push_back (std::make_unique<ConvolutionJob> (*this));
        sizeBuffers (*made.back());
    }

    const juce::ScopedLock sl (mutex);
    for (auto& job : made)
        toSize.push_back (jobs.add (job.release()));
    freeJobs.reserve ((size_t) jobs.size());
    staleJobs.reserve ((size_t) jobs.size());
    for (auto* job : toSize)
    {
        job->itemsSized = items;
        (items >= itemsRequired ? freeJobs : staleJobs).push_back (job);
    }
}

void JobPool::clear()
{
    const juce::ScopedLock sl (mutex);
    for (auto* job : freeJobs)
        jobs.removeObject (job);
    for (auto* job : staleJobs)
        jobs.removeObject (job);
    freeJobs.clear();
    freeJobs.shrink_to_fit();
    staleJobs.clear();
    staleJobs.shrink_to_fit();
}

int JobPool::getNumJobs() const
{
    const juce::ScopedLock sl (mutex);
    return jobs.size();
}
} // namespace zuconv
