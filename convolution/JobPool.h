#pragma once

#include "convolution/ConvolutionJob.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace zuconv
{
/** The free jobs of one partition order. */
class JobPool
{
public:
    explicit JobPool (int partitionOrder)
        : order (partitionOrder)
    {
    }

    /** The last free job, or a new one when none is free. */
    ConvolutionJob* acquire();
    /** The last free job, or nullptr: never allocates. */
    ConvolutionJob* tryAcquire();
    void release (ConvolutionJob* job);
    /** Makes sure the pool holds at least count jobs, their buffers and item
        lists sized for itemsPerJob (or the most asked of the pool before).
        Jobs held elsewhere and sized for less are not counted: when they come
        back they wait, unused, for a later call that needs them. The buffers
        of the touched jobs handed over last (those acquired first) are made
        resident at once. */
    void reserve (int count, int itemsPerJob, int touched = 0);
    int getNumJobs() const;
    /** Deletes the free jobs; those in use stay. */
    void clear();

private:
    ConvolutionJob* createJob();

    juce::CriticalSection mutex;
    juce::OwnedArray<ConvolutionJob> jobs;  // every job of the pool, free or not
    std::vector<ConvolutionJob*> freeJobs;  // each sized for itemsRequired
    std::vector<ConvolutionJob*> staleJobs; // came back sized for less
    int itemsRequired = 0;
    const int order;
};
} // namespace zuconv
