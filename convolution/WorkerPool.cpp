#include "convolution/WorkerPool.h"

#include "convolution/ConvolutionJob.h"

#include <algorithm>
#include <mutex>

#if JUCE_LINUX
#include <cerrno>
#include <pthread.h>
#include <semaphore.h>
#endif

namespace zuconv
{
namespace
{
/** How a sleeping worker is woken. juce::Thread::notify locks a mutex that the
    worker holds while it falls asleep and wakes: a worker preempted there would
    keep the audio thread, which wakes workers, waiting. Posting a semaphore takes
    no lock. A wake-up given while the worker is awake makes its next sleep return
    at once, and it looks at the queues again. */
class Wakeup
{
public:
#if JUCE_LINUX
    Wakeup()
    {
        sem_init (&semaphore, 0, 0);
    }
    ~Wakeup()
    {
        sem_destroy (&semaphore);
    }
    void post() noexcept
    {
        sem_post (&semaphore);
    }
    void wait() noexcept
    {
        while (sem_wait (&semaphore) != 0 && errno == EINTR)
        {
        }
    }

private:
    sem_t semaphore;
#else
    void post() noexcept
    {
        event.signal();
    }
    void wait() noexcept
    {
        event.wait (-1);
    }

private:
    juce::WaitableEvent event;
#endif
    JUCE_DECLARE_NON_COPYABLE (Wakeup)
};
} // namespace

class WorkerPool::Worker : public juce::Thread
{
public:
    Worker (WorkerPool& owner, int index)
        : juce::Thread ("JobQueue::Thread")
        , pool (owner)
        , nextClient ((size_t) index)
    {
    }

    void run() override
    {
#if JUCE_LINUX
        // The system keeps 15 characters of a thread's name and JUCE gives up on
        // longer ones; the shortened name still shows the workers in a debugger.
        pthread_setname_np (pthread_self(), getThreadName().substring (0, 15).toRawUTF8());
#endif
        while (!threadShouldExit())
        {
            if (runOneItem())
                continue;

            if (!idle.load())
            {
                // Idle before the last look: a queue that fills after that look
                // finds us idle and wakes us, so no job waits for nobody.
                idle = true;
                continue;
            }

            wakeup.wait();
            idle = false;
        }
        idle = true;
    }

    std::atomic<bool> idle{false};
    Wakeup wakeup;

private:
    bool runOneItem()
    {
        const juce::ScopedReadLock sl (pool.clientsLock);
        const auto n = pool.clients.size();
        // Queues in turn, one item each, so that no engine starves another.
        for (size_t k = 0; k < n; ++k)
        {
            const auto i = (nextClient + k) % n;
            if (pool.clients[i]->runOneItem (scratch))
            {
                idle = false;
                nextClient = i + 1;
                return true;
            }
        }
        return false;
    }

    WorkerPool& pool;
    size_t nextClient;
    // Handed to the work the worker executes, one item at a time, whichever queue it
    // comes from. Held here rather than as the thread's own storage, which a module
    // loaded at run time sets up on first use with an allocation: any thread that
    // asked whether it was a worker, an audio thread among them, would pay for that.
    JobScratch scratch;
};

//==============================================================================
WorkerPool::WorkerPool (int numWorkers)
{
    const int n = juce::jlimit (1, maxWorkers, numWorkers);
    for (int i = 0; i < n; ++i)
        workers.add (new Worker (*this, i))->startThread (juce::Thread::Priority::high);
}

WorkerPool::~WorkerPool()
{
    for (auto* w : workers)
    {
        w->signalThreadShouldExit();
        w->wakeup.post();
    }
    for (auto* w : workers)
        w->stopThread (-1);
    workers.clear();
}

std::shared_ptr<WorkerPool> WorkerPool::getShared()
{
    // Held weakly here, so the pool's threads end with its last engine; a pool
    // made before that keeps going for whoever holds it.
    static std::mutex mutex;
    static std::weak_ptr<WorkerPool> shared;

    const std::lock_guard<std::mutex> sl (mutex);
    auto pool = shared.lock();
    if (pool == nullptr)
    {
        pool = std::make_shared<WorkerPool> (sizeForMachine());
        shared = pool;
    }
    return pool;
}

int WorkerPool::sizeForMachine() noexcept
{
    return juce::jlimit (2, maxWorkers, juce::SystemStats::getNumCpus() - 1);
}

void WorkerPool::add (Client& client)
{
    const juce::ScopedWriteLock sl (clientsLock);
    if (std::find (clients.begin(), clients.end(), &client) == clients.end())
        clients.push_back (&client);
}

void WorkerPool::remove (Client& client)
{
    const juce::ScopedWriteLock sl (clientsLock);
    clients.erase (std::remove (clients.begin(), clients.end(), &client), clients.end());
}

int WorkerPool::getNumWorkers() const noexcept
{
    return workers.size();
}

juce::Thread* WorkerPool::getWorker (int index) const noexcept
{
    return workers[index];
}

WorkerPool::Claimed WorkerPool::claimIdle (int count) noexcept
{
    Claimed claimed;
    for (auto* w : workers)
    {
        if (claimed.count >= count)
            break;
        bool expected = true;
        // Busy from now on, so that the next job claims another.
        if (w->idle.compare_exchange_strong (expected, false))
            claimed.workers[(size_t) claimed.count++] = w;
    }
    return claimed;
}

bool WorkerPool::anyAwake() const noexcept
{
    for (auto* w : workers)
        if (!w->idle.load())
            return true;
    return false;
}

void WorkerPool::Claimed::notify() const noexcept
{
    for (int i = 0; i < count; ++i)
        workers[(size_t) i]->wakeup.post();
}
} // namespace zuconv
