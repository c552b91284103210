#include "ProFixture.h"

#include "convolution/ScopedAllocationCounter.h"

namespace kelotest
{
namespace
{
/** The host's side of the suite's audio thread: a playing transport with a tempo,
    blocks handed to processBlock, and the allocations made on this thread while
    processBlock runs (and only then) counted. */
class SuiteAllocations : public ProFixture
{
protected:
    class Transport : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (96.0);
            info.setTimeInSamples (samples);
            info.setIsPlaying (true);
            info.setTimeSignature (TimeSignature{});
            return info;
        }

        juce::int64 samples = 0;
    };

    void SetUp() override
    {
        ProFixture::SetUp();
        pro->setPlayHead (&transport);
        pro->setPlayConfigDetails (2, 2, 48000.0, maximumBlockSize);
        pro->prepareToPlay (48000.0, maximumBlockSize);
        everyModuleOn();
    }

    void TearDown() override
    {
        pro->releaseResources();
        pro->setPlayHead (nullptr);
        ProFixture::TearDown();
    }

    void everyModuleOn()
    {
        for (const auto& [id, value] : std::vector<std::pair<const char*, float>>{
                 {"dyn_mode", 5.0f}, // TUBE + FET: every Dynamics stage
                 {"dyn_comp", 0.6f},
                 {"dyn_gate", 0.2f},
                 {"deesser_amount", 0.5f},
                 {"tone_low", 0.3f},
                 {"tone_mid", -0.2f},
                 {"tone_high", 0.4f},
                 {"tone_hpf", 0.2f},
                 {"tone_lpf", 0.8f},
                 {"tone_exciter_gain", 0.5f},
                 {"space_mode", 13.0f},       // MASSIVE, the longest response
                 {"reverb_decay_time", 0.9f}, // two engines mixed
                 {"space_reverb_level", 0.5f},
                 {"space_delay_level", 0.5f},
                 {"reverb_duck", 0.3f},
                 {"delay_duck", 0.3f},
                 {"sfx_mode", 3.0f}, // MEGA MOD: three effect branches
                 {"sfx_control", 0.6f},
                 {"enhance", 0.5f}})
            setHost (id, value);
    }

    /** Plays the given number of samples in blocks of the given size; returns the
        allocations made inside processBlock. */
    size_t play (int numSamples, int blockSize)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        size_t allocations = 0;
        for (int done = 0; done < numSamples; done += blockSize)
        {
            fillSine (buffer, 48000.0, 330.0, 0.3f, done);
            {
                ScopedAllocationCounter counter;
                pro->processBlock (buffer, midi);
                allocations += counter.getCount();
            }
            transport.samples += blockSize;
        }
        return allocations;
    }

    /** The convolution engines may grow their pools on the audio thread when their
        workers fall behind, until the pools hold what the workers' timing calls for
        (they never shrink); so of a few passes, one must be free of
        allocations. Everything else allocates on every pass or never. */
    size_t fewestInPasses (int blockSize, int numSamples = 12000)
    {
        auto fewest = play (numSamples, blockSize);
        for (int pass = 0; pass < 4 && fewest > 0; ++pass)
            fewest = std::min (fewest, play (numSamples, blockSize));
        return fewest;
    }

    static constexpr int maximumBlockSize = 512;
    Transport transport;
};
} // namespace

TEST_F (SuiteAllocations, EveryModuleOnAllocatesNothingWhileProcessing)
{
    play (24000, maximumBlockSize); // the engines' pools settle

    // Prepared blocks, small ones, odd ones and single samples.
    for (const auto& [blockSize, numSamples] : {std::pair{maximumBlockSize, 24000}, std::pair{64, 12000}, std::pair{333, 12000}, std::pair{1, 1200}})
    {
        SCOPED_TRACE (blockSize);
        EXPECT_EQ (fewestInPasses (blockSize, numSamples), 0u);
    }
}

TEST_F (SuiteAllocations, ModeChangesAndSoloLeaveProcessingAllocationFree)
{
    play (24000, maximumBlockSize);

    // Changes are made between blocks on this (the message) thread and not counted.
    for (const auto& [id, value] : std::vector<std::pair<const char*, float>>{
             {"sfx_mode", 10.0f}, {"space_mode", 12.0f}, {"dyn_mode", 3.0f}, {"tone_mode", 6.0f}, {"airMode", 1.0f}, {"solo", 3.0f}, {"space_post", 0.0f}, {"delay_mode", 0.0f}, {"solo", 0.0f}, {"enhance", 0.0f}})
    {
        SCOPED_TRACE (id);
        setHost (id, value);
        EXPECT_EQ (fewestInPasses (maximumBlockSize), 0u);
    }
}
} // namespace kelotest
