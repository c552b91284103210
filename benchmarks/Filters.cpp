// One second of stereo audio at 48 kHz through the IIR filter, the crossover
// and the tempo delay, in blocks of 64 and 512 samples, each beside the
// plainest JUCE equivalent (juce::dsp::IIR::Filter in series, and for the
// delay juce::dsp::DelayLine with the two feedback filters per sample).

#include "dsp/Crossover.h"
#include "dsp/Delay.h"
#include "dsp/IIRFilter.h"

#include <benchmark/benchmark.h>

namespace
{
// Pushes noise through filters, a crossover and a delay in fixed-size blocks and times one second
// of audio per iteration. Each benchmark takes its block size from the benchmark argument, sets up
// its processor outside the timed loop and gives runSecond a callback. runSecond refills the input
// channels and calls it until a second has gone by. On the JUCE side, JuceCascade serves the
// low-pass and the crossover, while the delay has its own loop over samples. Filter and delay
// state carries on across blocks and iterations.
constexpr double fs = 48000.0;
constexpr int secondOfAudio = 48000;

void set (zufx::Processor& p, const char* id, float value)
{
    // id must belong to an existing parameter, as the pointer is used at once. The value is given
    // in real units, such as 2000 for a cutoff, and mapped to 0 to 1 for the setter.
    auto* parameter = p.findParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::AudioBuffer<float> noise (int channels, int blockSize)
{
    juce::AudioBuffer<float> b (channels, blockSize);
    // The fixed seed gives a benchmark and its JUCE counterpart the same noise, between -0.5 and
    // 0.5, at equal block sizes.
    juce::Random random (7);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (ch, i, random.nextFloat() - 0.5f);
    return b;
}

/** Runs one second of audio through process (buffer) per iteration, in blocks. */
template <typename Process>
void runSecond (benchmark::State& state, juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& source, Process&& process)
{
    const auto blockSize = buffer.getNumSamples();
    for (auto _ : state)
    {
        // Blocks are always whole: 64 samples fit exactly 750 times, while 512 takes 94 calls,
        // which is 48128 samples.
        for (int done = 0; done < secondOfAudio; done += blockSize)
        {
            // Only the channels source has are refilled, from the same single block each time.
            // With the crossover's six-channel buffer, channels 2 to 5 keep what the last call
            // left there.
            for (int ch = 0; ch < source.getNumChannels(); ++ch)
                buffer.copyFrom (ch, 0, source, ch, 0, blockSize);
            process (buffer);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // Seconds of audio processed per second: the real-time multiple.
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}

using JuceFilter = juce::dsp::IIR::Filter<float>;
using JuceCoefficients = juce::dsp::IIR::Coefficients<float>;

/** Stereo cascade of plain JUCE filters: one filter per section and channel. */
struct JuceCascade
{
    // Each channel gets its own filter objects because a filter holds the state of one signal. The
    // coefficient objects are shared by reference between the channels, which works as processing
    // only reads them.
    explicit JuceCascade (const juce::ReferenceCountedArray<JuceCoefficients>& sections)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (auto* c : sections)
                filters[ch].push_back (JuceFilter (c));
    }

    void process (float* left, float* right, int n) noexcept
    {
        float* channels[2] = {left, right};
        for (int ch = 0; ch < 2; ++ch)
        {
            // A JUCE IIR filter handles one channel, so each is wrapped as a block of its own. The
            // block points at the caller's samples and copies nothing.
            juce::dsp::AudioBlock<float> block (&channels[ch], 1, (size_t) n);
            juce::dsp::ProcessContextReplacing<float> context (block);
            // The sections run in series in place: each one reads what the one before it wrote.
            for (auto& f : filters[ch])
                f.process (context);
        }
    }

    std::vector<JuceFilter> filters[2];
};

juce::ReferenceCountedArray<JuceCoefficients> juceButterworthLowPass24 (float f)
{
    // Order 4 gives two second-order sections, and at 6 dB per octave for each order a slope of 24
    // dB per octave.
    return juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod (f, fs, 4);
}

juce::ReferenceCountedArray<JuceCoefficients> twoSections (bool low, float f)
{
    juce::ReferenceCountedArray<JuceCoefficients> s;
    // Two equal second-order sections in series, each about 3 dB down at f, so the pair is 6 dB
    // down there (0.707 * 0.707 = 0.5). This is the usual fourth-order crossover slope.
    for (int i = 0; i < 2; ++i)
        s.add (low ? JuceCoefficients::makeLowPass (fs, f, 0.70710677f) : JuceCoefficients::makeHighPass (fs, f, 0.70710677f));
    return s;
}
} // namespace

//==============================================================================
static void IIRFilter_LowPassButterworth24 (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    zufx::IIRFilter filter (zufx::IIRFilter::lowPassButterworth, 0);
    // Slope and cutoff correspond to the fourth-order, 2000 Hz design the JUCE benchmark uses.
    // They are set before prepareToPlay, so the timed loop changes no parameters.
    set (filter, "slope", 24.0f);
    set (filter, "cutoff", 2000.0f);
    filter.prepareToPlay (fs, blockSize);
    auto source = noise (2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    runSecond (state, buffer, source, [&] (juce::AudioBuffer<float>& b)
               { filter.processBlock (b, midi); });
}

static void Juce_LowPassButterworth24 (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    JuceCascade cascade (juceButterworthLowPass24 (2000.0f));
    auto source = noise (2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    runSecond (state, buffer, source, [&] (juce::AudioBuffer<float>& b)
               { cascade.process (b.getWritePointer (0), b.getWritePointer (1), blockSize); });
}

//==============================================================================
static void Crossover_Defaults (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    zufx::Crossover crossover;
    crossover.prepareToPlay (fs, blockSize);
    auto source = noise (2, blockSize);
    // Six channels hold three stereo bands, though the noise fills only the first two.
    juce::AudioBuffer<float> buffer (6, blockSize);
    juce::MidiBuffer midi;
    runSecond (state, buffer, source, [&] (juce::AudioBuffer<float>& b)
               { crossover.processBlock (b, midi); });
}

static void Juce_Crossover (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    // The middle band needs two cascades, a high-pass at the lower split and a low-pass at the
    // upper one. With two sections each, the four cascades come to eight filters per channel.
    JuceCascade low (twoSections (true, 88.3f)), midHigh (twoSections (false, 88.3f)), midLow (twoSections (true, 2500.0f)),
        high (twoSections (false, 2500.0f));
    auto source = noise (2, blockSize);
    juce::AudioBuffer<float> buffer (6, blockSize);
    runSecond (state, buffer, source, [&] (juce::AudioBuffer<float>& b)
               {
                   // The input must be copied to the other bands before any filtering, because the
                   // low band is filtered in place over channels 0 and 1, where the input lies.
                   for (int band = 1; band < 3; ++band)
                   {
                       b.copyFrom (2 * band, 0, b, 0, 0, blockSize);
                       b.copyFrom (2 * band + 1, 0, b, 1, 0, blockSize);
                   }
                   low.process (b.getWritePointer (0), b.getWritePointer (1), blockSize);
                   midHigh.process (b.getWritePointer (2), b.getWritePointer (3), blockSize);
                   // Runs on the output of midHigh in the same two channels, which leaves only
                   // what lies between 88.3 and 2500 Hz.
                   midLow.process (b.getWritePointer (2), b.getWritePointer (3), blockSize);
                   high.process (b.getWritePointer (4), b.getWritePointer (5), blockSize); });
}

//==============================================================================
static void Delay_Defaults (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    zufx::Delay delay;
    // These cutoffs belong to the delay's own filters; the JUCE loop uses the same 200 and 6000
    // Hz.
    set (delay.getHighPassFilter(), "cutoff", 200.0f);
    set (delay.getLowPassFilter(), "cutoff", 6000.0f);
    delay.prepareToPlay (fs, blockSize);
    auto source = noise (2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    runSecond (state, buffer, source, [&] (juce::AudioBuffer<float>& b)
               { delay.processBlock (b, midi); });
}

static void Juce_FeedbackDelay (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line;
    line.prepare ({fs, (juce::uint32) blockSize, 2});
    // Room for 25 seconds, or 1200001 samples. It has to come before setDelay, which cannot go
    // beyond the maximum in force at that moment.
    line.setMaximumDelayInSamples ((int) std::ceil (25.0 * fs) + 1);
    // Half a second at 48 kHz, so each pass of one second contains echoes of earlier passes as
    // well as its own.
    line.setDelay (24000.0f);
    // One pair for each channel, since each filter remembers its previous samples and the loop
    // finishes one channel's block before it starts the next.
    JuceFilter highPass[2], lowPass[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        highPass[ch].coefficients = JuceCoefficients::makeHighPass (fs, 200.0f);
        lowPass[ch].coefficients = JuceCoefficients::makeLowPass (fs, 6000.0f);
    }
    auto source = noise (2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    runSecond (state, buffer, source, [&] (juce::AudioBuffer<float>& b)
               {
                   for (int ch = 0; ch < 2; ++ch)
                   {
                       auto* d = b.getWritePointer (ch);
                       for (int i = 0; i < blockSize; ++i)
                       {
                           // The delayed sample is taken out before the new one goes in, because
                           // the new one depends on it.
                           const auto echo = line.popSample (ch);
                           // Halving the sum gives the echo a feedback gain of 0.5 before
                           // filtering, so repeats die away. An input of 0.4 with an echo of 0.2
                           // sends 0.3 into the filters.
                           const auto fed = lowPass[ch].processSample (highPass[ch].processSample (0.5f * (d[i] + echo)));
                           line.pushSample (ch, fed);
                           // The output is the echo alone, without the direct signal. It replaces
                           // the input in place, so it must come after the input has been read for
                           // the feedback.
                           d[i] = echo;
                       }
                   } });
}

// Each Arg registers a separate run, and its value is what the benchmark reads as state.range (0).
BENCHMARK (IIRFilter_LowPassButterworth24)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (Juce_LowPassButterworth24)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (Crossover_Defaults)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (Juce_Crossover)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (Delay_Defaults)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (Juce_FeedbackDelay)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
