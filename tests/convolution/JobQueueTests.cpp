#include "ConvolutionTestSupport.h"
#include "ScopedAllocationCounter.h"

#include "convolution/ConvolutionEngine.h"
#include "convolution/JobPool.h"
#include "convolution/JobQueue.h"
#include "convolution/OutputBlockPool.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace zuconv;

namespace
{
/** A job with a fixed key that logs its items. */
struct TestJob
{
    int id = 0;
    std::int64_t key = 0;
    int itemsLeft = 1;
    std::function<void (TestJob&)> onExecute;

    static std::mutex logLock;
    static std::vector<int> log;
    static std::atomic<int> returned;

    bool execute (JobScratch* = nullptr)
    {
        {
            const std::lock_guard<std::mutex> l (logLock);
            log.push_back (id);
        }
        if (onExecute)
            onExecute (*this);
        return --itemsLeft > 0;
    }

    static int compare (TestJob* a, TestJob* b) { return a->key < b->key ? -1 : (a->key > b->key ? 1 : 0); }
    void returnToPool() { ++returned; }
};

std::mutex TestJob::logLock;
std::vector<int> TestJob::log;
std::atomic<int> TestJob::returned{0};

void resetLog()
{
    const std::lock_guard<std::mutex> l (TestJob::logLock);
    TestJob::log.clear();
    TestJob::returned = 0;
}

std::vector<int> logged()
{
    const std::lock_guard<std::mutex> l (TestJob::logLock);
    return TestJob::log;
}
} // namespace

TEST (JobQueue, WorkersTakeTheMostUrgentJobItemByItem)
{
    resetLog();
    JobQueue<TestJob> queue;
    TestJob urgent{4, 100, 1, {}};
    TestJob a{1, 10, 3, {}}, b{2, 30, 1, {}}, c{3, 20, 2, {}};

    // Job b, executing its item, makes a more urgent job arrive: it goes
    // ahead of the items that c still has.
    b.onExecute = [&] (TestJob&)
    { queue.addJobs ({&urgent}); };

    queue.addJobs ({&a, &b, &c});
    queue.addWorkers (1); // one worker makes the order observable
    ASSERT_TRUE (kelotest::pumpUntil ([]
                                      { return TestJob::returned == 4; }));
    queue.waitUntilIdle();
    EXPECT_EQ (logged(), (std::vector<int>{2, 4, 3, 3, 1, 1, 1}));
    EXPECT_EQ (queue.countQueued(), 0);
}

TEST (JobQueue, StoppingReturnsTheFinishedJobAndLeavesTheRest)
{
    resetLog();
    JobQueue<TestJob> queue;
    TestJob first{1, 50, 5, {}}, waiting{2, 10, 1, {}};
    first.onExecute = [&] (TestJob&)
    { queue.stopping = true; };

    queue.addJobs ({&first, &waiting});
    queue.addWorkers (1);
    ASSERT_TRUE (kelotest::pumpUntil ([]
                                      { return TestJob::returned == 1; }));
    queue.waitUntilIdle();

    // One item ran; the job went back to its pool with items left, and the
    // waiting job was not touched.
    EXPECT_EQ (logged(), std::vector<int>{1});
    EXPECT_EQ (first.itemsLeft, 4);
    EXPECT_EQ (queue.countQueued(), 1);
    queue.discardPending();
    EXPECT_EQ (TestJob::returned, 2);
    EXPECT_EQ (queue.countQueued(), 0);
}

TEST (JobQueue, JobsQueuedAtOnceRunSideBySideThoughTheCallerWakesOneWorker)
{
    // Each job's item waits until all four run at once: the workers the
    // caller did not wake must be woken by the others.
    resetLog();
    JobQueue<TestJob> queue;
    queue.addWorkers (4);
    std::atomic<int> inside{0};
    std::atomic<bool> release{false};
    TestJob jobs[4] = {{1, 10, 1, {}}, {2, 20, 1, {}}, {3, 30, 1, {}}, {4, 40, 1, {}}};
    for (auto& job : jobs)
        job.onExecute = [&] (TestJob&)
        {
            ++inside;
            while (!release.load())
                std::this_thread::yield();
        };

    queue.addJobs ({&jobs[0], &jobs[1], &jobs[2], &jobs[3]}, 4);
    EXPECT_TRUE (kelotest::pumpUntil ([&]
                                      { return inside == 4; }));
    release = true;
    ASSERT_TRUE (kelotest::pumpUntil ([]
                                      { return TestJob::returned == 4; }));
}

// Held (the system gives the workers no time) or shut out (offline), the
// workers take nothing: a thread takes the jobs itself. A worker the system
// gives time to after all (a test's visit) takes one only while held.
TEST (JobQueue, HeldOrShutOutWorkersLeaveTheWorkToAThreadThatTakesItItself)
{
    struct Case
    {
        const char* name;
        bool shutOut;
        std::vector<int> expectedLog;
    };
    const Case cases[] = {{"held", false, {1, 3, 2, 1}}, {"shut out", true, {3, 2, 1, 1}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resetLog();
        JobQueue<TestJob> queue;
        queue.addWorkers (1);
        if (c.shutOut)
            queue.setWorkersShutOut (true);
        else
            queue.setWorkersHeld (true);
        TestJob a{1, 10, 2, {}}, b{2, 30, 1, {}}, c3{3, 20, 1, {}};
        queue.addJobs ({&a, &b, &c3});
        kelotest::pumpMessages (20);
        EXPECT_TRUE (logged().empty());
        EXPECT_EQ (queue.countQueued(), 3);

        // A visit the system grants, the least urgent job first: one item of a.
        JobScratch scratch;
        EXPECT_EQ (queue.runOneItemAsWorker (scratch, true), !c.shutOut);

        // The most urgent job the caller accepts: b is refused, so c3.
        auto* taken = queue.takeMostUrgent ([] (TestJob* j)
                                            { return j->id != 2; });
        ASSERT_EQ (taken, &c3);
        EXPECT_EQ (queue.takeMostUrgent ([] (TestJob*)
                                         { return false; }),
                   nullptr);
        queue.putBack (taken, taken->execute()); // no items left: back to its pool
        EXPECT_EQ (TestJob::returned, 1);
        EXPECT_EQ (queue.countQueued(), 2);

        // Let in again, the worker does the rest in order.
        if (c.shutOut)
            queue.setWorkersShutOut (false);
        else
            queue.setWorkersHeld (false);
        ASSERT_TRUE (kelotest::pumpUntil ([]
                                          { return TestJob::returned == 3; }));
        queue.waitUntilIdle();
        EXPECT_EQ (logged(), c.expectedLog);
    }
}

//==============================================================================
namespace
{
/** A prepared response whose partitions are the raw source (no normalisation). */
std::unique_ptr<ImpulseResponse> rawIR (int length)
{
    auto ir = std::make_unique<ImpulseResponse>();
    ir->source = convtest::makeResponse (length, 3);
    ir->sourceSampleRate = 44100.0;
    ir->prepare (64, 44100.0);
    return ir;
}

/** Overlap-save output of partition k of set 1 (order 6, start 64) for the input frame u of 128 samples. */
std::vector<double> partitionOutput (const ImpulseResponse& ir, int ch, int k, const std::vector<float>& u)
{
    std::vector<double> y (64);
    for (int n = 0; n < 64; ++n)
        for (int j = 0; j < 64; ++j)
            y[(size_t) n] += (double) ir.source.getSample (ch, 64 + 64 * k + j) * u[(size_t) (64 + n - j)];
    return y;
}

/** A job of order 6 on set 1 whose two input partitions are the halves of frame. */
ConvolutionJob* startJob (JobPool& jobs, const std::vector<float>& frame)
{
    auto* job = jobs.acquire();
    job->order = 6;
    job->fftSize = 128;
    job->previousLeft = job->previousRight = frame.data();
    job->currentLeft = job->currentRight = frame.data() + 64;
    job->setIndex = 1;
    return job;
}
} // namespace

TEST (ConvolutionJob, FeedsTwoBlocksAndTransformsEachBackOnItsLastContribution)
{
    auto ir = rawIR (1000);
    JobPool jobs (6);
    OutputBlockPool blocks;
    JobScratch scratch; // the jobs executed as a worker executes them, with its own

    std::vector<float> frame1 (128), frame2 (128);
    juce::Random r (8);
    for (auto* f : {&frame1, &frame2})
        for (auto& v : *f)
            v = r.nextFloat() - 0.5f;

    auto b1 = blocks.acquire (128, ir.get(), 1);
    auto b2 = blocks.acquire (128, ir.get(), 1);
    b1->pending = 1;
    b2->pending = 2;

    // One input partition feeds block 0 of the set into b1 and block 1 into b2.
    auto* job = startJob (jobs, frame1);
    job->items.push_back ({b1, 0});
    job->items.push_back ({b2, 1});
    EXPECT_TRUE (job->execute (&scratch));
    EXPECT_EQ (b1->pending.load(), 0);
    EXPECT_FALSE (job->execute (&scratch));
    EXPECT_EQ (b2->pending.load(), 1); // still a spectrum: one contribution missing
    job->returnToPool();

    // A later partition brings b2's last contribution (block 0 of the set).
    auto* second = startJob (jobs, frame2);
    EXPECT_EQ (second, job); // the pool hands the same job out again
    second->items.push_back ({b2, 0});
    EXPECT_FALSE (second->execute (&scratch));
    EXPECT_EQ (b2->pending.load(), 0);
    second->returnToPool();

    const auto y1 = partitionOutput (*ir, 0, 0, frame1);
    auto y2 = partitionOutput (*ir, 0, 1, frame1);
    const auto y2b = partitionOutput (*ir, 0, 0, frame2);
    for (int n = 0; n < 64; ++n)
    {
        ASSERT_NEAR (b1->left[(size_t) (64 + n)], y1[(size_t) n], 1e-5) << n;
        ASSERT_NEAR (b2->left[(size_t) (64 + n)], y2[(size_t) n] + y2b[(size_t) n], 1e-5) << n;
    }
}

TEST (ConvolutionJob, AJobThatCopiedItsInputIgnoresLaterWritesToIt)
{
    // The engine's ring may be written over before a worker gets to a job.
    auto ir = rawIR (1000);
    JobPool jobs (6);
    OutputBlockPool blocks;
    JobScratch scratch; // the jobs executed as a worker executes them, with its own

    std::vector<float> frame (128);
    juce::Random r (5);
    for (auto& v : frame)
        v = r.nextFloat() - 0.5f;
    const auto expected = partitionOutput (*ir, 0, 0, frame);

    auto block = blocks.acquire (128, ir.get(), 1);
    block->pending = 1;
    auto* job = startJob (jobs, frame);
    job->items.push_back ({block, 0});

    job->captureInput();
    std::fill (frame.begin(), frame.end(), 0.75f);
    EXPECT_FALSE (job->execute (&scratch));
    job->returnToPool();

    ASSERT_EQ (block->pending.load(), 0);
    for (int n = 0; n < 64; ++n)
        ASSERT_NEAR (block->left[(size_t) (64 + n)], expected[(size_t) n], 1e-5) << n;
}

TEST (ConvolutionJob, ItemsOfInactiveBlocksAreSkipped)
{
    auto ir = rawIR (1000);
    JobPool jobs (6);
    OutputBlockPool blocks;
    JobScratch scratch; // the jobs executed as a worker executes them, with its own
    std::vector<float> frame (128, 0.25f);

    auto block = blocks.acquire (128, ir.get(), 1);
    block->pending = 1;
    block->active = false;

    auto* job = jobs.acquire();
    job->order = 6;
    job->fftSize = 128;
    job->previousLeft = job->previousRight = job->currentLeft = job->currentRight = frame.data();
    job->setIndex = 1;
    job->items.push_back ({block, 0});
    job->items.push_back ({block, 1});
    EXPECT_EQ (block->getReferenceCount(), 3);

    while (job->execute (&scratch))
    {
    }
    EXPECT_EQ (block->pending.load(), 1);
    EXPECT_FALSE (block->written[0] || block->written[1]) << "nothing contributed";

    job->returnToPool(); // drops its references
    EXPECT_EQ (block->getReferenceCount(), 1);
    EXPECT_EQ (jobs.acquire(), job);
    EXPECT_EQ (jobs.getNumJobs(), 1);
}

TEST (ConvolutionJob, OutputBlocksAreHandedOutAgainOnceUnreferenced)
{
    OutputBlockPool pool;
    OutputBlock* first = nullptr;
    {
        auto a = pool.acquire (256, nullptr, 2);
        first = a.get();
        EXPECT_EQ (a->getReferenceCount(), 1);
        EXPECT_TRUE (a->active.load());
        auto b = pool.acquire (256, nullptr, 2);
        EXPECT_NE (b.get(), first); // a is still in use
        a->written[0] = a->written[1] = true;
    }
    EXPECT_EQ (pool.getNumBlocks(), 2);
    auto again = pool.acquire (512, nullptr, 1);
    EXPECT_EQ (again.get(), first);
    EXPECT_EQ (again->size, 512);
    EXPECT_FALSE (again->written[0] || again->written[1]); // no contribution carried over to its new use
    EXPECT_EQ (pool.getNumBlocks(), 2);
}

TEST (ConvolutionJob, AReusedBlockHoldsOnlyWhatItsContributionsBring)
{
    // Blocks are not cleared when handed out again: what an earlier use left
    // in them must not reach the output, whether a contribution is stored or none is.
    auto ir = rawIR (1000);
    JobPool jobs (6);
    OutputBlockPool blocks;
    JobScratch scratch; // the jobs executed as a worker executes them, with its own

    std::vector<float> loud (128), silent (128, 0.0f);
    juce::Random r (9);
    for (auto& v : loud)
        v = r.nextFloat() - 0.5f;

    for (const auto* frame : {&loud, &silent})
    {
        SCOPED_TRACE (frame == &loud ? "loud input" : "silent input");
        auto block = blocks.acquire (128, ir.get(), 1);
        for (auto* buffer : {&block->left, &block->right})
            std::fill (buffer->data(), buffer->data() + 128, 1.0e6f); // an earlier use's leftovers
        block->pending = 1;

        auto* job = startJob (jobs, *frame);
        job->items.push_back ({block, 0});
        EXPECT_FALSE (job->execute (&scratch));
        job->returnToPool();

        ASSERT_EQ (block->pending.load(), 0);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto expected = partitionOutput (*ir, ch, 0, *frame);
            const auto& out = ch == 0 ? block->left : block->right;
            for (int n = 0; n < 64; ++n)
                ASSERT_NEAR (out[(size_t) (64 + n)], expected[(size_t) n], 1e-5) << "channel " << ch << " sample " << n;
        }
    }
}

TEST (ConvolutionJob, DeadlineKeyPutsTheEarliestOutputFirst)
{
    OutputBlockPool pool;
    JobPool jobs (6);
    auto job = [&] (int size, std::int64_t start, size_t next = 0)
    {
        auto* j = jobs.acquire();
        auto block = pool.acquire (size, nullptr, 1);
        block->start = start;
        j->items.push_back ({block, 0});
        j->next = next;
        return j;
    };

    auto* early = job (128, 1000);
    auto* late = job (128, 5000);
    auto* largeAtSameStart = job (4096, 1000);
    auto* done = job (128, 0, 1); // no item left: latest of all

    EXPECT_EQ (ConvolutionJob::compare (late, early), -1);
    EXPECT_EQ (ConvolutionJob::compare (early, late), 1);
    EXPECT_EQ (ConvolutionJob::compare (largeAtSameStart, early), 1);
    EXPECT_EQ (ConvolutionJob::compare (early, early), 0);
    EXPECT_EQ (ConvolutionJob::compare (done, late), -1);

    for (auto* j : {early, late, largeAtSameStart, done})
        j->returnToPool();
}

TEST (JobPool, AJobHeldWhileTheSchedulesGrowIsNotHandedOutUntilSizedAgain)
{
    // A worker still holds a job when a longer response reserves more items a
    // job: the job is not counted, and when it comes back it waits for the
    // next reserve instead of being filled (and grown) on the audio thread.
    OutputBlockPool blocks;
    JobPool jobs (6);
    jobs.reserve (2, 4);
    auto* held = jobs.acquire();
    jobs.reserve (2, 32);
    EXPECT_EQ (jobs.getNumJobs(), 3) << "one made in place of the held one";
    held->returnToPool();

    auto block = blocks.acquire (128, nullptr, 1);
    {
        const kelotest::ScopedAllocationCounter counter;
        auto* a = jobs.tryAcquire();
        auto* b = jobs.tryAcquire();
        ASSERT_NE (a, nullptr);
        ASSERT_NE (b, nullptr);
        EXPECT_EQ (jobs.tryAcquire(), nullptr) << "the held job waits";
        for (auto* job : {a, b})
        {
            for (int i = 0; i < 32; ++i)
                job->items.push_back ({block, i});
            job->returnToPool();
        }
        EXPECT_EQ (counter.getCount(), 0u);
    }

    jobs.reserve (3, 32); // sizes the waiting job rather than making one
    EXPECT_EQ (jobs.getNumJobs(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE (jobs.tryAcquire(), nullptr);
}
