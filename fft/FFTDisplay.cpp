/*
 * Turns the incoming audio into a smoothed level per display band and hands the result to a reader
 * that takes no lock. processBlock collects samples into two sliding inputs; each full one is
 * windowed, transformed and reduced to band levels, and publish() then swaps a copy of the bands
 * to the reader. reset() derives sizes, hop, window and bands from the parameters and the display
 * area. The analysis state is guarded by one lock, which the audio thread only tries to take;
 * readFrame() works on atomics alone.
 */
#include "fft/FFTDisplay.h"

#include "dsp/Numeric.h"
#include "dsp/ParameterBuilders.h"
#include "dsp/VectorOps.h"
#include "fft/FFT.h"
#include "fft/FFTEngine_pffft_Setups.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr int versionHint = 1;
constexpr int smallestOrder = 7; // the first fftSize choice, 128 points
constexpr int largestOrder = 14; // the last, 16384 points
// One band per bin at most, DC and Nyquist included: 16384 / 2 + 1 = 8193.
constexpr size_t mostBands = (size_t (1) << largestOrder) / 2 + 1;

juce::ParameterID pid (const char* id)
{
    return {id, versionHint};
}
} // namespace

//==============================================================================
FFTDisplay::FFTDisplay()
    : Processor (1, 1)
{
    using Range = juce::NormalisableRange<float>;

    // Sized once for the largest FFT: a reader may be reading one while a reset runs.
    for (auto& frame : published)
    {
        frame.x.malloc (mostBands);
        frame.level.malloc (mostBands);
    }

    fftSizeParam = new juce::AudioParameterChoice (pid (Ids::fftSize), "FFT Size",
                                                   {"128", "256", "512", "1024", "2048", "4096", "8192", "16384"}, 3);
    windowingMethodParam = new juce::AudioParameterChoice (pid (Ids::windowingMethod), "Windowing Method",
                                                           {"Rectangular", "Triangular", "Hann", "Hamming", "Blackman",
                                                            "Blackman-Harris", "Flat Top", "Kaiser"},
                                                           3);
    windowingBetaParam = new juce::AudioParameterFloat (pid (Ids::windowingBeta), "Beta (for Kaiser windowing only)", Range (0.0f, 10.0f), 0.0f);
    ampMinParam = zufx::makeGainParameter (pid (Ids::ampMin), "Minimum Amplitude", 0.0f, zufx::plus24DecibelGain, zufx::minus50DecibelGain,
                                           zufx::makeGainAttributes())
                      .release();
    ampMaxParam = zufx::makeGainParameter (pid (Ids::ampMax), "Maximum Amplitude", 0.0f, zufx::plus24DecibelGain, 1.0f,
                                           zufx::makeGainAttributes())
                      .release();
    ampSkewParam = new juce::AudioParameterFloat (pid (Ids::ampSkew), "Amplitude Skew", zufx::makeUnityCentredRange (0.1f, 10.0f), 1.0f,
                                                  zufx::makeAttributes ("", zufx::textThreeDecimals));
    attackParam = new juce::AudioParameterFloat (pid (Ids::attack), "Attack", Range (0.0f, 500.0f, 0.0f, zufx::fifthAtCentreSkew), 0.0f,
                                                 zufx::makeAttributes ("ms", zufx::textThreeDecimals));
    holdParam = new juce::AudioParameterFloat (pid (Ids::hold), "Hold", Range (0.0f, 500.0f, 0.0f, zufx::fifthAtCentreSkew), 100.0f,
                                               zufx::makeAttributes ("ms", zufx::textThreeDecimals));
    releaseParam = new juce::AudioParameterFloat (pid (Ids::release), "Release", Range (0.0f, 500.0f, 0.0f, zufx::fifthAtCentreSkew), 100.0f,
                                                  zufx::makeAttributes ("ms", zufx::textThreeDecimals));
    targetFPSParam = new juce::AudioParameterChoice (pid (Ids::targetFPS), "Target frames per second",
                                                     {"0", "10", "20", "30", "45", "60"}, 3);
    minPixelsPerBandParam = new juce::AudioParameterFloat (pid (Ids::minPixelsPerBand), "Min pixels per band", Range (0.0f, 4.0f), 1.0f,
                                                           zufx::makeAttributes ("", zufx::textTwoDecimals));
    curveFactorXParam = new juce::AudioParameterFloat (pid (Ids::curveFactorX), "Curve Factor X", Range (0.0f, 1.0f), 0.25f,
                                                       zufx::makeAttributes ("", zufx::textFourDecimals));
    curveFactorYParam = new juce::AudioParameterFloat (pid (Ids::curveFactorY), "Curve Factor Y", Range (0.0f, 1.0f), 0.25f,
                                                       zufx::makeAttributes ("", zufx::textFourDecimals));

    // The order given here fixes the parameter indices, which parameterValueChanged later
    // compares.
    for (auto* p : std::initializer_list<juce::AudioProcessorParameter*>{
             fftSizeParam, windowingMethodParam, windowingBetaParam, ampMinParam, ampMaxParam, ampSkewParam, attackParam,
             holdParam, releaseParam, targetFPSParam, minPixelsPerBandParam, curveFactorXParam, curveFactorYParam})
        addParameter (p);

    // Reads the amplitude parameters and publishes a first frame, so the parameters and the
    // frames' storage must exist by now. The listeners come last, so that no callback meets a
    // half-built object.
    updateAmplitudeRange();

    for (auto* p : getParameters())
        p->addListener (this);
}

FFTDisplay::~FFTDisplay()
{
    // No parameter may call back into a display whose members are being destroyed.
    for (auto* p : getParameters())
        p->removeListener (this);
}

float FFTDisplay::getCurveFactorX() const noexcept
{
    return curveFactorXParam->get();
}
float FFTDisplay::getCurveFactorY() const noexcept
{
    return curveFactorYParam->get();
}

//==============================================================================
void FFTDisplay::prepareToPlay (double newSampleRate, int)
{
    // The transforms' set-ups, unless they are being made meanwhile (frames
    // are not analysed until they are there).
    if (!zuconv::FFTEngine_pffft_Setups::isBeingCreatedInBackground())
        zuconv::FFTEngine_pffft_Setups::getInstance();

    // Held across both steps, so that no block is analysed with the new rate and the old hop.
    // reset() takes the lock again, which a JUCE critical section allows on the same thread.
    const juce::ScopedLock sl (lock);
    sampleRate = newSampleRate;
    reset();
}

// Restarts the analysis: collected samples and band levels are lost. The order matters: the size
// sets the bin count and limits the hop, the hop gives the frame rate that updateBallistics needs,
// and the bands must be rebuilt before they are published.
void FFTDisplay::reset()
{
    const juce::ScopedLock sl (lock);

    // Choice 3 gives order 10, so 1024 points and 513 bins.
    fftOrder = fftSizeParam->getIndex() + smallestOrder;
    fftSize = 1 << fftOrder;
    const auto n = (size_t) fftSize;
    const auto numBins = n / 2 + 1;

    for (auto& input : inputs)
    {
        input.setSizeExact (n);
        input.clear();
    }
    for (auto& m : magnitudes)
    {
        m.setSizeExact (numBins);
        m.clear();
    }
    fill = 0;
    work.setSizeExact (n);
    window.setSizeExact (n);
    scratch.grow (n + 2); // what the transform and the reordering use: no growth on the audio thread

    // A target of 0 frames per second, or no sample rate yet, would give a hop of
    // 0 and the copying loop would never advance: take whole frames instead.
    const auto framesPerSecond = targetFPSParam->getCurrentChoiceName().getIntValue();
    // At 48000 Hz and 30 frames per second the hop is 1600 samples. A 4096 point frame then
    // overlaps the next by 2496, while a 1024 point frame limits the hop to 1024, so that no
    // sample is skipped.
    if (framesPerSecond > 0 && sampleRate > 0.0)
        hopSize = juce::jlimit (1, fftSize, juce::roundToInt (sampleRate / framesPerSecond));
    else
        hopSize = fftSize;
    // The rate really reached, not the target: in the limited case above 48000 / 1024 = 46.875.
    // The ballistics count in these frames.
    frameRate = sampleRate > 0.0 ? sampleRate / hopSize : 0.0;

    updateBallistics();

    // The table is made again only for another size or shape: a graph waking
    // resets every node in one block, and a Kaiser table costs a Bessel series a point.
    const WindowShape shape{n, windowingMethodParam->getIndex(), windowingBetaParam->get()};
    // Forgetting the shape makes the next reset that gets its memory fill the table. The size is
    // part of the shape because a change of size reallocates the window and loses its contents.
    if (window.data() == nullptr)
        windowShape = {};
    else if (!(shape == windowShape))
    {
        using Window = juce::dsp::WindowingFunction<float>;
        Window::fillWindowingTables (window.data(), n, (Window::WindowingMethod) shape.method, true, shape.beta);
        windowShape = shape;
    }

    // Room for one band per bin, so that the push_back calls in rebuildBands never reallocate.
    if (bands.capacity() < numBins)
        bands.reserve (numBins);
    rebuildBands();
    publish();
}

// Converts the times into per-frame values, so it has to run again whenever frameRate changes. A
// hold of 100 ms at 30 frames per second is 3 frames.
void FFTDisplay::updateBallistics()
{
    attackCoefficient = zufx::timeConstantCoefficient (attackParam->get(), frameRate);
    releaseCoefficient = zufx::timeConstantCoefficient (releaseParam->get(), frameRate);
    holdFrames = juce::roundToInt (holdParam->get() / 1000.0 * frameRate);
}

void FFTDisplay::updateAmplitudeRange()
{
    const juce::ScopedLock sl (lock);
    const auto minimum = zufx::gainToDecibels (ampMinParam->get());
    const auto maximum = zufx::gainToDecibels (ampMaxParam->get());

    // Written as a negation so that a NaN counts as invalid, as equal limits do. The previous
    // range then stays in place, since a NormalisableRange needs its start below its end.
    rangeInvalid = !(minimum < maximum);
    if (!rangeInvalid)
        amplitudeRange = juce::NormalisableRange<float> (minimum, maximum, 0.0f, ampSkewParam->get());
    publish();
}

// Copies what the display needs into the frame only the writer may touch, then gives that frame
// away. Callers hold the lock, apart from the constructor, so there is one writer at a time.
void FFTDisplay::publish() noexcept
{
    auto& frame = published[writeIndex];
    frame.frameCounter = frameCounter;
    frame.rangeInvalid = rangeInvalid;
    frame.rangeStart = amplitudeRange.start;
    frame.rangeEnd = amplitudeRange.end;
    frame.rangeSkew = amplitudeRange.skew;
    frame.areaHeight = displayArea.getHeight();
    frame.numBands = (int) std::min (bands.size(), mostBands);
    for (size_t i = 0; i < (size_t) frame.numBands; ++i)
    {
        frame.x[i] = bands[i].x;
        frame.level[i] = bands[i].level;
    }

    // Swaps the filled frame for the one in the middle. With writeIndex 0 and middleIndex 1, the
    // middle becomes 0 plus the fresh flag and the next write goes to 1. If the reader never
    // fetched the previous frame, the writer simply gets it back and overwrites it. The release
    // half makes the contents visible to the reader; the acquire half waits for nothing but orders
    // the reader's last accesses before our next writes.
    writeIndex = middleIndex.exchange (writeIndex | freshFrame, std::memory_order_acq_rel) & ~freshFrame;
    // Stored after the swap, so whoever sees this count with an acquire load can already fetch
    // that frame or a later one.
    publishedFrameCount.store (frameCounter, std::memory_order_release);
}

// For a single reading thread, as readIndex is not atomic. The returned frame stays untouched
// until the next call, which may hand it back to the writer. Without a fresh frame the same one is
// returned again.
const FFTDisplay::Frame& FFTDisplay::readFrame() const noexcept
{
    // Relaxed is enough for this look: only the reader clears the flag, and the exchange does the
    // synchronising.
    if ((middleIndex.load (std::memory_order_relaxed) & freshFrame) != 0)
        readIndex = middleIndex.exchange (readIndex, std::memory_order_acq_rel) & ~freshFrame;
    return published[readIndex];
}

void FFTDisplay::setDisplayArea (const juce::NormalisableRange<float>& frequencyAxis, float width, float height)
{
    const juce::ScopedLock sl (lock);
    frequencyRange = frequencyAxis;
    displayArea = {0.0f, 0.0f, width, height};
    reset();
}

//==============================================================================
float FFTDisplay::binFrequency (int bin) const noexcept
{
    // Bin 100 of 1024 points at 48000 Hz lies at 4687.5 Hz.
    return (float) ((double) bin * sampleRate / fftSize);
}

// Maps a frequency to a horizontal position. The -1 for anything below the range and the full
// width for anything above are signals rebuildBands relies on: the first ends the merging, the
// second ends the list of bins.
float FFTDisplay::positionOf (float frequency) const noexcept
{
    const auto width = displayArea.getWidth();
    if (frequency < frequencyRange.start)
        return -1.0f;
    if (frequency > frequencyRange.end)
        return width;
    return width * juce::jlimit (0.0f, 1.0f, frequencyRange.convertTo0to1 (frequency));
}

void FFTDisplay::rebuildBands()
{
    bands.clear();

    const auto width = displayArea.getWidth();
    // Also true for a NaN size. The empty list keeps analyseFrame from transforming anything.
    if (!(width > 0.0f && displayArea.getHeight() > 0.0f) || rangeInvalid)
        return;

    // Starts with one band per bin and stops after the first that reaches the right edge, so the
    // curve runs up to it.
    for (int k = 0; k <= fftSize / 2; ++k)
    {
        const auto frequency = binFrequency (k);
        const auto x = positionOf (frequency);
        bands.push_back ({k, k, frequency, x, 0.0f, 0});
        if (x >= width)
            break;
    }

    // Merge neighbours closer than the minimum spacing, from the top down. Once
    // a band left of the range is met, only it and the one below it are kept,
    // so the curve enters from beyond the left edge. The last band stays as built.
    // The kept bands are packed towards the end in one pass (the message thread
    // holds the lock meanwhile), then moved to the front once.
    const auto minimumSpacing = minPixelsPerBandParam->get();
    const auto n = (int) bands.size();
    auto top = n - 2; // where the band above the one being tested lies
    // top stays above i, so a write at --top lands on slot i or higher, which has already been
    // read. Each merge leaves one more free slot at the front.
    for (int i = n - 3; i >= 0; --i)
    {
        const auto band = bands[(size_t) i];
        // Band 0 is excluded because it has no band below it to keep.
        if (i != 0 && band.x < 0.0f)
        {
            const auto below = bands[(size_t) i - 1];
            bands[(size_t) --top] = band;
            bands[(size_t) --top] = below;
            break;
        }

        auto& next = bands[(size_t) top];
        // next.x is the position after earlier merges, so a band stops growing once its centre is
        // far enough away. On a logarithmic axis with bins at 10, 9.5, 9 and 8.5 and a spacing of
        // 1, the centre moves to 9.75, then 9.5; the bin at 8.5 is a full pixel away and starts a
        // new band.
        if (next.x - band.x < minimumSpacing)
        {
            const auto lastBin = std::max (band.firstBin, next.lastBin);
            const auto frequency = lastBin == band.firstBin
                                       ? binFrequency (band.firstBin)
                                       : std::sqrt (binFrequency (band.firstBin) * binFrequency (lastBin));
            // The merged band sits at the geometric mean of its outer bins: bins 100 to 103 above,
            // 4687.5 and 4828.125 Hz, give about 4757.3 Hz.
            next = {band.firstBin, lastBin, frequency, positionOf (frequency), 0.0f, 0};
        }
        else
        {
            bands[(size_t) --top] = band;
        }
    }

    // With a single band top is -1 and nothing is to be moved.
    if (top > 0)
        bands.erase (bands.begin(), bands.begin() + top);
}

//==============================================================================
void FFTDisplay::parameterValueChanged (int parameterIndex, float)
{
    const juce::ScopedLock sl (lock);
    auto is = [parameterIndex] (const juce::AudioProcessorParameter* p)
    { return p->getParameterIndex() == parameterIndex; };

    // These change the frame, the window or the layout and need a full restart. The branches below
    // leave the collected samples and the levels as they are.
    if (is (fftSizeParam) || is (windowingMethodParam) || is (windowingBetaParam) || is (minPixelsPerBandParam))
        reset();
    else if (is (attackParam) || is (holdParam) || is (releaseParam))
        updateBallistics();
    else if (is (ampMinParam) || is (ampMaxParam) || is (ampSkewParam))
        updateAmplitudeRange();
    // targetFPS and the curve factors: read at the next reset and by the display.
}

void FFTDisplay::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Held elsewhere only by a reset or a parameter change: rather than wait,
    // leave this block out of an analysis that is being restarted or retuned.
    const juce::ScopedTryLock sl (lock);
    if (!sl.isLocked())
        return;

    const auto numChannels = buffer.getNumChannels();
    const auto n = (size_t) fftSize;
    // Before the first reset, or after a failed allocation, the inputs are too small to copy into.
    if (numChannels == 0 || inputs[0].capacity() < n || inputs[1].capacity() < n || hopSize < 1)
        return;

    const float* left = buffer.getReadPointer (0);
    // A mono block feeds both sides, so the average in analyseFrame gives its own level.
    const float* right = buffer.getReadPointer (numChannels > 1 ? 1 : 0);
    const auto numSamples = buffer.getNumSamples();
    const auto framesBefore = frameCounter;

    for (int position = 0; position < numSamples;)
    {
        // Never past the end of the frame: with 900 of 1024 samples collected, a block of 512
        // gives 124 first and the other 388 after the analysis.
        const auto chunk = std::min (numSamples - position, fftSize - fill);
        std::memcpy (inputs[0].data() + fill, left + position, (size_t) chunk * sizeof (float));
        std::memcpy (inputs[1].data() + fill, right + position, (size_t) chunk * sizeof (float));
        fill += chunk;
        position += chunk;

        if (fill >= fftSize)
        {
            analyseFrame();

            // The newest samples move to the front as the start of the next frame. As the hop is
            // at least 1, fill ends below fftSize and the next chunk is never empty. Source and
            // target may overlap, hence memmove.
            const auto kept = (size_t) (fftSize - hopSize);
            for (auto& input : inputs)
                std::memmove (input.data(), input.data() + hopSize, kept * sizeof (float));
            fill = (int) kept;
            ++frameCounter;
        }
    }

    // Once per block, however many frames it completed; the reader needs only the latest levels.
    if (frameCounter != framesBefore)
        publish();
}

// Works on a windowed copy in work, because the overlapping part of input is needed again,
// unwindowed, for the next frame.
void FFTDisplay::magnitudesOf (const zuconv::AlignedBuffer& input, zuconv::AlignedBuffer& result) noexcept
{
    const auto n = (size_t) fftSize;
    zufx::vec::multiply (input.data(), window.data(), work.data(), n);

    // False for a silent frame, whose magnitudes are then zero without further work.
    if (!zuconv::forwardFFT (scratch, fftOrder, work, work))
    {
        result.clear (n / 2 + 1);
        return;
    }

    // Ordered: DC, Nyquist, then real and imaginary parts of bins 1 .. n/2 - 1.
    zuconv::reorderSpectrum (scratch, fftOrder, work, work);
    const auto* spectrum = work.data();
    auto* m = result.data();
    m[0] = spectrum[0];
    m[n / 2] = spectrum[1];
    // Bin 5, for example, has its parts at indices 10 and 11; parts of 3 and 4 give a magnitude of
    // 5.
    for (size_t k = 1; k < n / 2; ++k)
        m[k] = std::sqrt (spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1]);
}

void FFTDisplay::analyseFrame() noexcept
{
    // No editor has laid the bands out yet: a frame would feed nothing.
    if (bands.empty() || zuconv::FFTEngine_pffft_Setups::getIfMade() == nullptr)
        return;

    magnitudesOf (inputs[0], magnitudes[0]);
    magnitudesOf (inputs[1], magnitudes[1]);

    const auto* leftMagnitudes = magnitudes[0].data();
    const auto* rightMagnitudes = magnitudes[1].data();
    // The 0.5 averages the two channels and the division undoes the growth of the unscaled
    // transform: at 1024 points, 512 on each side gives 1024 / 2048 = 0.5.
    const auto scale = 0.5f / (float) fftSize;

    for (auto& band : bands)
    {
        // A merged band shows its loudest bin, not a sum, so its height does not grow with the
        // number of bins.
        auto peak = leftMagnitudes[band.firstBin] + rightMagnitudes[band.firstBin];
        for (int k = band.firstBin + 1; k <= band.lastBin; ++k)
            peak = std::max (peak, leftMagnitudes[k] + rightMagnitudes[k]);

        const auto target = scale * peak;
        if (target > band.level)
        {
            // The coefficient is the share of the distance that remains after a frame: from 0
            // towards 1 with 0.8 the level goes to 0.2, then 0.36. A coefficient of 0 jumps
            // straight to the target.
            band.level = (band.level - target) * attackCoefficient + target;
            band.holdCounter = 0;
        }
        else
        {
            // Stops at the maximum, as a signed overflow would be undefined.
            if (band.holdCounter < std::numeric_limits<int>::max())
                ++band.holdCounter;
            // Counted after the increment: with holdFrames 3 the level stands for two frames and
            // falls from the third.
            if (band.holdCounter >= holdFrames)
                band.level = (band.level - target) * releaseCoefficient + target;
        }
    }
}
