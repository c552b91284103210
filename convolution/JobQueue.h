#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

#if JUCE_LINUX
#include <pthread.h>
#endif

namespace zuconv
{
/** The deferred work of one convolution engine: jobs wait in the order of
    their deadlines and worker threads named "JobQueue::Thread" execute them
    one item at a time, putting a job back after each item so that a more
    urgent one that arrived meanwhile goes first.

    JobType provides bool execute() (true while items remain), static int
    compare (JobType*, JobType*) (ascending: the job needed first compares
    greatest) and void returnToPool(). */
template <typename JobType>
class JobQueue
{
public:
    static constexpr int defaultNumWorkers = 4;

    class Thread : public juce::Thread
    {
    public:
        explicit Thread (JobQueue& owner)
            : juce::Thread ("JobQueue::Thread")
            , queue (&owner)
        {
        }

        void run() override
        {
#if JUCE_LINUX
            // The system keeps 15 characters of a thread's name and JUCE gives up on
            // longer ones; the shortened name still shows the workers in a debugger.
            pthread_setname_np (pthread_self(), getThreadName().substring (0, 15).toRawUTF8());
#endif

            JobType* job = nullptr; // the job we hold (it is in running), if any
            bool more = false;

            while (!threadShouldExit())
            {
                {
                    // One trip to the queue per item: hand back the job just
                    // executed and take the most urgent one, which may be it again.
                    const juce::ScopedLock sl (queue->lock);
                    if (job != nullptr)
                        queue->handBack (job, more);
                    job = nullptr;

                    if (!queue->stopping && !queue->held && !queue->pending.empty())
                    {
                        job = queue->pending.back();
                        queue->pending.pop_back();
                        queue->running.push_back (job);
                    }
                    else
                    {
                        // Set under the lock, so that a job added after this check finds us idle and wakes us.
                        idle = true;
                    }
                }

                if (job == nullptr)
                {
                    wait (-1);
                    idle = false;
                    continue;
                }

                more = job->execute();
            }

            if (job != nullptr)
            {
                const juce::ScopedLock sl (queue->lock);
                queue->handBack (job, false);
            }

            idle = true;
        }

        std::atomic<bool> idle{false};

    private:
        JobQueue* const queue;
    };

    JobQueue() = default;
    ~JobQueue()
    {
        stopWorkers();
    }

    /** Starts the workers at high priority. */
    void addWorkers (int count = defaultNumWorkers)
    {
        running.reserve (running.size() + (size_t) count);
        for (int i = 0; i < count; ++i)
            threads.add (new Thread (*this))->startThread (juce::Thread::Priority::high);
    }

    /** Queues the jobs in deadline order and wakes an idle worker for each. */
    void addJobs (const std::vector<JobType*>& jobs)
    {
        addJobs (jobs, (int) jobs.size());
    }

    /** Queues the jobs in deadline order and wakes at most workersToWake idle
        workers (jobs nobody is woken for wait for a worker that is awake anyway,
        or for a thread that takes them with takeMostUrgent). */
    void addJobs (const std::vector<JobType*>& jobs, int workersToWake)
    {
        if (jobs.empty())
            return;

        Wakeups wakeups;
        {
            const juce::ScopedLock sl (lock);
            for (auto* job : jobs)
                insertSorted (job);
            wakeups.claim (*this, workersToWake);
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

    /** Returns every waiting job to its pool. */
    void discardPending()
    {
        const juce::ScopedLock sl (lock);
        for (auto* job : pending)
            job->returnToPool();
        pending.clear();
    }

    /** Returns once every worker has finished its item and gone idle. */
    void waitUntilIdle()
    {
        for (;;)
        {
            bool allIdle = true;
            for (auto* t : threads)
            {
                if (!t->idle)
                {
                    allIdle = false;
                    break;
                }
            }

            if (allIdle)
                return;

            juce::Thread::sleep (1);
        }
    }

    /** Jobs waiting plus jobs being executed. */
    int countQueued() const
    {
        const juce::ScopedLock sl (lock);
        return (int) (pending.size() + running.size());
    }

    /** Ends and deletes the workers (each finishes its current item first). */
    void stopWorkers()
    {
        for (auto* t : threads)
        {
            t->signalThreadShouldExit();
            t->notify();
        }

        for (auto* t : threads)
            while (t->isThreadRunning())
                juce::Thread::sleep (2);

        threads.clear();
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

    int getNumWorkers() const noexcept
    {
        return threads.size();
    }
    juce::Thread* getWorker (int index) const noexcept
    {
        return threads[index];
    }

    /** While set, workers leave the queue alone: a job they finish goes back to its pool. */
    std::atomic<bool> stopping{false};

private:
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
    // every job added brought a worker of its own.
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
        void claim (JobQueue& q, int count)
        {
            for (auto* t : q.threads)
            {
                if (count <= 0 || numChosen == (int) chosen.size())
                    break;
                if (t->idle)
                {
                    t->idle = false; // counts as busy from now on, so the next job wakes another
                    chosen[(size_t) numChosen++] = t;
                    --count;
                }
            }
        }

        void notify()
        {
            for (int i = 0; i < numChosen; ++i)
                chosen[(size_t) i]->notify();
        }

    private:
        std::array<Thread*, 16> chosen{};
        int numChosen = 0;
    };

    bool held = false; // guarded by lock
    juce::CriticalSection lock;
    // std::vector never gives storage back on removal, so a reserved queue never reallocates.
    std::vector<JobType*> pending;
    std::vector<JobType*> running;
    juce::OwnedArray<Thread> threads;

    JUCE_DECLARE_NON_COPYABLE (JobQueue)
};
} // namespace zuconv
