#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace zuconv
{
struct JobScratch;

/** Worker threads named "JobQueue::Thread" that serve any number of job
    queues. Every convolution engine of every instance in the process uses
    the one pool from getShared(), sized to the machine, so that a further
    engine or instance starts no threads of its own; the pool ends when the
    last engine lets go of it.

    Queues (clients) are added and removed off the audio thread; waking idle
    workers takes no lock and allocates nothing, so the audio thread may do it. */
class WorkerPool
{
    class Worker;

public:
    /** What a worker asks a queue for. */
    class Client
    {
    public:
        virtual ~Client() = default;
        /** Takes one item of work, executes it with the calling worker's own
            scratch and returns true; false when there is nothing this queue
            lets a worker take now. */
        virtual bool runOneItem (JobScratch& workerScratch) = 0;
    };

    /** The most workers a pool starts, and the most one wake-up claims. */
    static constexpr int maxWorkers = 16;

    /** Starts numWorkers (1 to maxWorkers) workers at high priority. */
    explicit WorkerPool (int numWorkers);
    /** Ends and joins the workers (each finishes its current item first). */
    ~WorkerPool();

    /** The process's pool, made on first use and ended with its last holder. */
    static std::shared_ptr<WorkerPool> getShared();
    /** Workers of the shared pool: one fewer than the cores, 2 to maxWorkers. */
    static int sizeForMachine() noexcept;

    /** Lets the workers serve the client. */
    void add (Client& client);
    /** Returns once no worker is inside the client, which no worker visits again. */
    void remove (Client& client);

    /** Up to count idle workers marked busy: wake them with notify once any
        lock that the client's runOneItem takes is released. */
    struct Claimed
    {
        std::array<Worker*, maxWorkers> workers{};
        int count = 0;
        void notify() const noexcept;
    };
    Claimed claimIdle (int count) noexcept;

    /** Whether some worker is awake (or claimed): it looks at every queue
        before it next sleeps, so work queued now is found without a wake-up. */
    bool anyAwake() const noexcept;

    int getNumWorkers() const noexcept;
    juce::Thread* getWorker (int index) const noexcept;

private:
    juce::ReadWriteLock clientsLock; // read while a worker visits clients, written to add or remove one
    std::vector<Client*> clients;
    juce::OwnedArray<Worker> workers;

    JUCE_DECLARE_NON_COPYABLE (WorkerPool)
};
} // namespace zuconv
