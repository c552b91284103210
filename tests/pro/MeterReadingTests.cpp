// The editors read every meter and the spectrum 60 times a second from the
// message thread while the host's audio thread plays: the audio thread must
// never find a lock of theirs taken.

#include "ProFixture.h"

#include "dsp/VolumeMeter.h"
#include "fft/FFTDisplay.h"
#include "ui/FFTDisplayComponent.h"

#include <atomic>
#include <thread>

namespace kelotest
{
namespace
{
// Gathers the meters at any depth, parents before their children. The pointers stay owned by the
// graph and are valid only as long as its nodes are.
void collectMeters (zufx::Processor& node, juce::Array<zufx::VolumeMeter*>& meters)
{
    for (auto* child : node.getChildren())
    {
        if (auto* meter = dynamic_cast<zufx::VolumeMeter*> (child))
            meters.add (meter);
        collectMeters (*child, meters);
    }
}
} // namespace

// One thread plays while the test's own thread reads, as an editor would. Every ASSERT comes
// before the thread starts, because an early return with a running std::thread would end the whole
// program.
TEST_F (ProFixture, AudioThreadNeverWaitsForTheMetersAndTheSpectrumBeingRead)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 64;
    pro->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    pro->prepareToPlay (sampleRate, blockSize);
    host (SpaceModule::Ids::reverbLevel).setValueNotifyingHost (0.5f);
    host (DynamicsModule::Ids::comp).setValueNotifyingHost (0.6f);

    juce::Array<zufx::VolumeMeter*> meters;
    collectMeters (pro->mainGraph, meters);
    // 2 for input and output, 3 for gate, compressor and de-esser, and 3 each for reverb and delay
    // make 11.
    ASSERT_EQ (meters.size(), 11) << "input, output, gate, compressor, de-esser, and the reverb's and delay's in, duck and out";
    auto* analyser = pro->getTone().getAnalyser();
    ASSERT_NE (analyser, nullptr);
    FFTDisplayComponent spectrum (*analyser);
    spectrum.setSize (237, 129);
    analyser->setDisplayArea ({20.0f, 20000.0f}, 237.0f, 129.0f);

    // Before each block the audio thread tries every lock a reader could hold. Every
    // 300 blocks it waits for a reading begun since, so that the reading and the playing
    // overlap however the threads are scheduled.
    constexpr int numBlocks = 3000, blocksPerReading = 300;
    // These flags are shared between the threads. `busy` can be a plain int because only the audio
    // thread writes it and it is read after the join.
    std::atomic<bool> done{false}, overlapped{true};
    std::atomic<int> readings{0};
    int busy = 0;
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, blockSize);
                           juce::MidiBuffer midi;
                           int clock = 0;
                           for (int i = 0; i < numBlocks; ++i)
                           {
                               if (i % blocksPerReading == 0 && overlapped)
                               {
                                   // The count has to rise by two. The first rise may belong to a
                                   // reading that was already under way; the second belongs to one
                                   // that began after this point.
                                   const auto before = readings.load();
                                   // A wait that fails clears `overlapped`, which also skips the
                                   // later waits, so the test ends soon and reports it.
                                   overlapped = waitUntil ([&]
                                                           { return readings.load() > before + 1; });
                               }
                               fillSine (buffer, sampleRate, 440.0, 0.4f, clock);
                               clock += blockSize;
                               for (auto* meter : meters)
                               {
                                   // A lock that was obtained is given back at once, so it is not
                                   // held while the block is processed.
                                   if (meter->getMutex().tryEnter())
                                       meter->getMutex().exit();
                                   else
                                       ++busy;
                               }
                               if (analyser->getLock().tryEnter())
                                   analyser->getLock().exit();
                               else
                                   ++busy;
                               pro->processBlock (buffer, midi);
                           }
                           done = true; });

    float sum = 0.0f;
    while (!done)
    {
        for (auto* meter : meters)
            sum += meter->getLevel (0) + meter->getLevel (1) + (meter->isRangeInvalid() ? 1.0f : 0.0f);
        spectrum.poll();
        for (const auto& point : spectrum.readPoints())
            sum += point.y;
        sum += (float) spectrum.createCurve().getBounds().getHeight();
        // Counted only after a full pass over the meters, the spectrum points and the curve.
        ++readings;
    }
    // Joining first makes the final value of `busy` visible to this thread.
    audio.join();

    EXPECT_EQ (busy, 0);
    EXPECT_TRUE (overlapped) << "the reader never had a turn";
    EXPECT_TRUE (std::isfinite (sum));
    EXPECT_GT (pro->getFrameNodes().outputMeter->getLevel (0), 0.0f);
    EXPECT_GT (spectrum.getLastFrameCount(), 0);
    pro->releaseResources();
}
} // namespace kelotest
