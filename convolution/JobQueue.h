#pragma once

#include "convolution/WorkerPool.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

#include <memory>

namespace zuconv
{
/** The deferred work of one convolution engine: jobs wait in the order of
    their deadlines and the workers of a WorkerPool execute them one item at a
    time, putting a job back after each item so that a more urgent one that
    arrived meanwhile goes first.

    JobType provides bool execute (JobScratch* workerScratch) (true while
    items remain; a worker passes its own scratch), static int
    compare (JobType*, JobType*) (ascending: the job needed first compares
    greatest) and void returnToPool(). */
template <typename JobType>
class JobQueue : public WorkerPool::Client
{
public:
    static constexpr int defaultNumWorkers = 4;

    /** A worker's visit: the most urgent job, one item of it, and the job
        handed back, so that the next visit may find a more urgent one. */
    bool runOneItem (JobScratch& workerScratch) override
    {
        return visit (workerScratch, false, false);
    }

    /** A worker's visit as the system might schedule one now, held or not
        (never while workers are shut out), taking the least urgent job
        first when asked: which job a worker ends first is up to the system.
        For tests, from a thread of their own between blocks. */
    bool runOneItemAsWorker (JobScratch& workerScratch, bool leastUrgentFirst)
    {
        return visit (workerScratch, true, leastUrgentFirst);
    }

    JobQueue() = default;
    ~JobQueue() override
    {
        stopWorkers();
    }

    /** Starts workers of the queue's own, at high priority. */
    void addWorkers (int count = defaultNumWorkers)
    {
        useWorkers (std::make_shared<WorkerPool> (count));
    }

    /** Has the workers of this pool (shared with other queues) take the jobs. */
    void useWorkers (std::shared_ptr<WorkerPool> newPool)
    {
        stopWorkers();
        {
            const juce::ScopedLock sl (lock);
            running.reserve ((size_t) newPool->getNumWorkers());
        }
        pool = std::move (newPool);
        pool->add (*this);

        // Jobs queued before there were workers.
        Wakeups wakeups;
        {
            const juce::ScopedLock sl (lock);
            wakeups.claim (*this, (int) pending.size());
        }
        wakeups.notify();
    }

    /** Queues the jobs in deadline order and wakes an idle worker for each. */
    void addJobs (const std::vector<JobType*>& jobs)
    {
        addJobs (jobs, (int) jobs.size());
    }

    /** Queues the jobs in deadline order and has at most workersToWake idle
        workers woken (jobs nobody is woken for wait for a worker that is awake
        anyway, or for a thread that takes them with takeMostUrgent). The caller
        wakes one, unless a worker is awake already; each worker that takes a
        job wakes the next, so that the caller, the audio thread, pays for at
        most one wake-up however many jobs it queues (waking a thread on
        another core costs it tens of microseconds on some machines). */
    void addJobs (const std::vector<JobType*>& jobs, int workersToWake)
    {
        if (jobs.empty())
            return;

        Wakeups wakeups;
        {
            const juce::ScopedLock sl (lock);
            for (auto* job : jobs)
                insertSorted (job);
            owedWakeups += std::max (0, workersToWake);
            if (pool == nullptr || !pool->anyAwake())
                wakeOneOwed (wakeups);
        }
        wakeups.notify();
    }

    /** Takes the most urgent waiting job that accept (job) takes out of the
        queue, for a thread that executes it itself (the audio thread, when it
        would otherwise wait); nullptr when there is none. Hand it back with
        putBack. */
    template <typename Accept>
    JobType* takeMostUrgent (Accept&& accept)
    {
        const juce::ScopedLock sl (lock);
        for (auto i = pending.size(); i-- > 0;)
        {
            auto* job = pending[i];
            if (accept (job))
            {
                pending.erase (pending.begin() + (std::ptrdiff_t) i);
                return job;
            }
        }
        return nullptr;
    }

    /** Returns a job taken with takeMostUrgent: queued again while it has
        items left (waking an idle worker for it when asked), otherwise (or
        while stopping) to its pool. */
    void putBack (JobType* job, bool hasItemsLeft, bool wakeWorker = true)
    {
        Wakeups wakeups;
        {
            const juce::ScopedLock sl (lock);
            if (hasItemsLeft && !stopping)
            {
                insertSorted (job);
                if (wakeWorker)
                    wakeups.claim (*this, 1);
            }
            else
            {
                job->returnToPool();
            }
        }
        wakeups.notify();
    }

    /** Calls fn (job) for every job waiting or being executed, under the
        queue's lock (fn may take a job's lock, never the queue's). */
    template <typename Fn>
    void forEachQueued (Fn&& fn)
    {
        const juce::ScopedLock sl (lock);
        for (auto* job : pending)
            fn (job);
        for (auto* job : running)
            fn (job);
    }

    /** True when no worker is executing an item of this queue. */
    bool isIdle() const
    {
        const juce::ScopedLock sl (lock);
        return running.empty();
    }

    /** Returns every waiting job to its pool. */
    void discardPending()
    {
        const juce::ScopedLock sl (lock);
        for (auto* job : pending)
            job->returnToPool();
        pending.clear();
    }

    /** Returns once no worker is executing an item of this queue. */
    void waitUntilIdle()
    {
        for (;;)
        {
            {
                const juce::ScopedLock sl (lock);
                if (running.empty())
                    return;
            }
            juce::Thread::sleep (1);
        }
    }

    /** Jobs waiting plus jobs being executed. */
    int countQueued() const
    {
        const juce::ScopedLock sl (lock);
        return (int) (pending.size() + running.size());
    }

    /** Lets go of the workers: once this returns none visits the queue again
        (each finishes its current item first). A pool of the queue's own ends. */
    void stopWorkers()
    {
        if (pool == nullptr)
            return;
        pool->remove (*this);
        pool.reset();
    }

    /** Room for this many waiting jobs, so that queueing them never allocates. */
    void reserve (int numJobs)
    {
        const juce::ScopedLock sl (lock);
        if (pending.capacity() < (size_t) numJobs)
            pending.reserve ((size_t) numJobs);
    }

    /** While held, workers take no jobs (what was queued stays queued), as if
        the system gave them no time; releasing wakes them. For tests. */
    void setWorkersHeld (bool shouldHold)
    {
        Wakeups wakeups;
        {
            const juce::ScopedLock sl (lock);
            held = shouldHold;
            if (!shouldHold)
                wakeups.claim (*this, (int) pending.size());
        }
        wakeups.notify();
    }

    /** While set, no worker takes a job, held or not: the threads that queue
        the jobs take them back as they fall due, in an order set by their
        deadlines alone. The order in which contributions reach an output
        block sets its rounding, so output that must not depend on how the
        workers were timed (offline) is made so. Letting them in again wakes
        them for what is queued. */
    void setWorkersShutOut (bool shouldShutOut)
    {
        Wakeups wakeups;
        {
            const juce::ScopedLock sl (lock);
            shutOut = shouldShutOut;
            if (!shouldShutOut)
                wakeups.claim (*this, (int) pending.size());
        }
        wakeups.notify();
    }

    int getNumWorkers() const noexcept
    {
        return pool != nullptr ? pool->getNumWorkers() : 0;
    }
    juce::Thread* getWorker (int index) const noexcept
    {
        return pool != nullptr ? pool->getWorker (index) : nullptr;
    }

    /** While set, workers leave the queue alone: a job they finish goes back to its pool. */
    std::atomic<bool> stopping{false};

private:
    // A visit as runOneItem makes it, or a test's (see runOneItemAsWorker).
    bool visit (JobScratch& workerScratch, bool evenIfHeld, bool leastUrgentFirst)
    {
        JobType* job = nullptr;
        Wakeups wakeups;
        {
            const juce::ScopedLock sl (lock);
            if (stopping || shutOut || (held && !evenIfHeld) || pending.empty())
                return false;
            if (leastUrgentFirst)
            {
                job = pending.front();
                pending.erase (pending.begin());
            }
            else
            {
                job = pending.back();
                pending.pop_back();
            }
            running.push_back (job);
            wakeOneOwed (wakeups);
        }
        wakeups.notify();

        const bool more = job->execute (&workerScratch);

        const juce::ScopedLock sl (lock);
        handBack (job, more);
        return true;
    }

    // The lock is held.
    void insertSorted (JobType* job)
    {
        size_t lo = 0, hi = pending.size();
        while (lo < hi)
        {
            const auto mid = (lo + hi) / 2;
            if (JobType::compare (job, pending[mid]) < 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        pending.insert (pending.begin() + (std::ptrdiff_t) lo, job);
    }

    // The lock is held. A job a worker has executed an item of: back into
    // the queue while it has items left, otherwise to its pool. Nobody is
    // woken for it: the worker itself comes back for the most urgent job, and
    // every job added had a worker woken for it, by its caller or by a worker.
    void handBack (JobType* job, bool hasItemsLeft)
    {
        running.erase (std::find (running.begin(), running.end(), job));
        if (hasItemsLeft && !stopping)
            insertSorted (job);
        else
            job->returnToPool();
    }

    /** Idle workers chosen under the lock and woken after it is released, so
        that they do not wake up only to wait for it. */
    class Wakeups
    {
    public:
        // The lock is held. At most count idle workers: waking more than there
        // are jobs only costs them a trip to an empty queue.
        int claim (JobQueue& q, int count)
        {
            if (q.pool != nullptr && count > 0)
                claimed = q.pool->claimIdle (count);
            return claimed.count;
        }

        void notify() { claimed.notify(); }

    private:
        WorkerPool::Claimed claimed;
    };

    // The lock is held. One idle worker for the wake-ups still owed, never
    // more than there are jobs waiting.
    void wakeOneOwed (Wakeups& wakeups)
    {
        owedWakeups = std::min (owedWakeups, (int) pending.size());
        if (owedWakeups > 0 && !stopping && !held)
            owedWakeups -= wakeups.claim (*this, 1);
    }

    bool held = false;    // guarded by lock
    bool shutOut = false; // guarded by lock
    int owedWakeups = 0;  // guarded by lock
    juce::CriticalSection lock;
    // std::vector never gives storage back on removal, so a reserved queue never reallocates.
    std::vector<JobType*> pending;
    std::vector<JobType*> running;
    std::shared_ptr<WorkerPool> pool;

    JUCE_DECLARE_NON_COPYABLE (JobQueue)
};
} // namespace zuconv
