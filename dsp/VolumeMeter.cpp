/*
 * Measures the peak or RMS level of up to two channels with attack, hold and release, and maps
 * levels to positions from 0 to 1 on a meter. processBlock updates the levels under the mutex and
 * publishes them as atomics; display settings go out together through a seqlock. Readers such as
 * getLevel take no mutex: they combine both publications and let the level fall by themselves when
 * blocks stop coming. Parameter changes refresh the cached settings, and those that alter the
 * measurement itself also clear it.
 */
#include "dsp/VolumeMeter.h"

#include "dsp/Clock.h"
#include "dsp/Numeric.h"
#include "dsp/ParameterBuilders.h"

#include <cstdio>
#include <cstring>

namespace zufx
{
namespace
{
constexpr float levelMeterMaximum = plus24DecibelGain;
constexpr float reductionMeterMaximum = 100000.0f;
// Counted in samples per channel: at 48 kHz a refresh comes about every 21 seconds.
constexpr int pushesBetweenRefreshes = 1000000;
// Gaps between blocks up to this long count as normal playback and cause no decay.
constexpr std::uint32_t decayDelayMilliseconds = 100;
constexpr float silentLevel = 1.0e-5f; // a decayed level below this shows as nothing

juce::NormalisableRange<float> timeRange()
{
    return {0.0f, 500.0f, 0.0f, fifthAtCentreSkew};
}
} // namespace

VolumeMeter::ScaleTable VolumeMeter::gainReductionScaleTable()
{
    // Pairs of decibels and position, in ascending order because positionOf searches neighbouring
    // pairs. A reduction of 9 dB lies halfway between 6 and 12 and so shows at 0.5.
    return {{0.0f, 0.0f}, {3.0f, 0.2f}, {6.0f, 0.4f}, {12.0f, 0.6f}, {24.0f, 0.8f}, {48.0f, 1.0f}};
}

VolumeMeter::VolumeMeter (int meterKind, ScaleTable table)
    : Processor (1, 1)
    , kind (meterKind)
    , scaleTable (std::move (table))
{
    // Reads the member, not the argument, which has been moved from by now.
    const bool hasTable = !scaleTable.empty();
    const bool reduction = kind == gainReductionMeter;

    show6dBParameter = new juce::AudioParameterBool (juce::ParameterID (show6dBId, 1), "Show markers (testing only)", true);
    addParameter (show6dBParameter);

    calcModeParameter = new juce::AudioParameterChoice (juce::ParameterID (calcModeId, 1), "Calculation",
                                                        juce::StringArray{"Peak", "RMS"}, peakMode);
    addParameter (calcModeParameter);

    rmsWindowParameter = new juce::AudioParameterFloat (juce::ParameterID (rmsWindowId, 1), "RMS Window Size",
                                                        juce::NormalisableRange<float> (0.1f, 500.0f, 0.0f, rmsWindowHundredMsAtCentreSkew),
                                                        10.0f, makeAttributes ("ms", textTwoDecimals));
    addParameter (rmsWindowParameter);

    // The custom scale is offered only with a table. The chosen index is used directly as the
    // scale mode, so the order of the names matters.
    auto scaleNames = hasTable ? juce::StringArray{"Linear", "Decibel", "Custom (match graphics asset)"}
                               : juce::StringArray{"Linear", "Decibel"};
    scaleModeParameter = new juce::AudioParameterChoice (juce::ParameterID (scaleModeId, 1), "Scale", scaleNames,
                                                         hasTable ? customScale : decibelScale);
    addParameter (scaleModeParameter);

    // A reduction meter works on factors of 1 and above. Its default maximum of 251.1887 is 48 dB,
    // where gainReductionScaleTable ends.
    const float lowest = reduction ? 1.0f : 0.0f;
    const float highest = reduction ? reductionMeterMaximum : levelMeterMaximum;
    auto minimum = makeGainParameter (juce::ParameterID (minId, 1), "Minimum Value", lowest, highest,
                                      reduction ? 1.0f : minus50DecibelGain, makeGainAttributes());
    minParameter = minimum.get();
    addParameter (minimum.release());

    auto maximum = makeGainParameter (juce::ParameterID (maxId, 1), "Maximum Value", lowest, highest,
                                      reduction ? 251.1887f : 1.0f, makeGainAttributes());
    maxParameter = maximum.get();
    addParameter (maximum.release());

    skewParameter = new juce::AudioParameterFloat (juce::ParameterID (skewId, 1), "Skew",
                                                   makeUnityCentredRange (0.1f, 10.0f), 1.0f,
                                                   makeAttributes ({}, textThreeDecimals));
    addParameter (skewParameter);

    attackParameter = new juce::AudioParameterFloat (juce::ParameterID (attackId, 1), "Attack", timeRange(), 0.0f,
                                                     makeAttributes ("ms", textThreeDecimals));
    addParameter (attackParameter);
    holdParameter = new juce::AudioParameterFloat (juce::ParameterID (holdId, 1), "Hold", timeRange(), 100.0f,
                                                   makeAttributes ("ms", textThreeDecimals));
    addParameter (holdParameter);
    releaseParameter = new juce::AudioParameterFloat (juce::ParameterID (releaseId, 1), "Release", timeRange(), 100.0f,
                                                      makeAttributes ("ms", textThreeDecimals));
    addParameter (releaseParameter);

    // Usable before the first prepare, at the default rate.
    calculationMode = calcModeParameter->getIndex();
    updateDisplayRange();
    updateBallistics();
    // The length comes before resizeWindows, which sizes the rings from it, and reset comes last
    // to publish the cleared levels.
    windowLength = windowLengthFor (sampleRate);
    resizeWindows();
    reset();

    // Listening starts last: the callback compares its index with the parameters created above and
    // updates the state set up here.
    for (auto* parameter : getParameters())
        parameter->addListener (this);
}

VolumeMeter::~VolumeMeter()
{
    for (auto* parameter : getParameters())
        parameter->removeListener (this);
}

//==============================================================================
float VolumeMeter::toDecibels (float value) noexcept
{
    return gainToDecibels (value);
}

std::uint32_t VolumeMeter::nowMilliseconds() noexcept
{
    // The 32-bit count wraps after about 49.7 days. Differences between two times stay right
    // across the wrap, as unsigned subtraction wraps as well.
    return (std::uint32_t) (std::uint64_t) Clock::milliseconds();
}

void VolumeMeter::updateDisplayRange()
{
    // Caches the range in the units positionOf compares in: plain gain for the linear scale,
    // decibels for the others. Callers hold the mutex, apart from the constructor, because
    // publishing allows one writer at a time.
    scaleMode = scaleModeParameter->getIndex();
    rangeSkew = skewParameter->get();

    if (scaleMode == linearScale)
    {
        rangeStart = minParameter->get();
        rangeEnd = maxParameter->get();
    }
    else if (scaleMode == decibelScale)
    {
        rangeStart = toDecibels (minParameter->get());
        rangeEnd = toDecibels (maxParameter->get());
    }
    else
    {
        // The custom scale takes its ends from the table and ignores the minimum and maximum
        // parameters.
        rangeStart = scaleTable.empty() ? 0.0f : scaleTable.front().first;
        rangeEnd = scaleTable.empty() ? 0.0f : scaleTable.back().first;
    }

    // Equal ends count as invalid too, since positionOf divides by their difference.
    invalidRange = rangeStart >= rangeEnd;
    publishDisplay();
}

void VolumeMeter::updateBallistics()
{
    // A coefficient is the share of the distance to the new value that remains after one sample: 0
    // jumps there at once, and values near 1 move slowly.
    attackCoefficient = (float) timeConstantCoefficient ((double) attackParameter->get(), sampleRate);
    releaseCoefficient = (float) timeConstantCoefficient ((double) releaseParameter->get(), sampleRate);
    // The hold is counted in samples: 100 ms at 48 kHz is 4800.
    holdLength = juce::roundToInt (holdParameter->get() / 1000.0 * sampleRate);
    publishDisplay();
}

void VolumeMeter::publishDisplay() noexcept
{
    // One store for all seven values, so a reader cannot pair an old range start with a new end.
    // loadDisplay reads them back by position, so both lists must change together.
    publishedDisplay.store ({(double) scaleMode, (double) rangeStart, (double) rangeEnd, (double) rangeSkew,
                             invalidRange ? 1.0 : 0.0, (double) releaseCoefficient, sampleRate});
}

VolumeMeter::Display VolumeMeter::loadDisplay() const noexcept
{
    // Works on one consistent copy; the casts undo the widening to double that publishDisplay
    // applied.
    const auto v = publishedDisplay.load();
    Display d;
    d.scaleMode = (int) v[0];
    d.rangeStart = (float) v[1];
    d.rangeEnd = (float) v[2];
    d.rangeSkew = (float) v[3];
    d.invalidRange = v[4] != 0.0;
    d.releaseCoefficient = (float) v[5];
    d.sampleRate = v[6];
    return d;
}

void VolumeMeter::publishLevels() noexcept
{
    publishedLevels[0].store (levels[0], std::memory_order_relaxed);
    publishedLevels[1].store (levels[1], std::memory_order_relaxed);
    // The time goes last, with release order: a reader that acquires it also sees levels at least
    // as new as that time.
    publishedBlockTime.store (lastBlockTime, std::memory_order_release);
}

float VolumeMeter::silentDecay (std::uint32_t millisecondsSinceBlock, float release, double rate) noexcept
{
    // A factor of 1 means no decay yet.
    if (millisecondsSinceBlock <= decayDelayMilliseconds)
        return 1.0f;
    // Only the time past the delay counts: 1100 ms at 48 kHz gives 48000 samples, and so the
    // release coefficient to the power of 48000, as if silence had been processed sample by
    // sample.
    const auto elapsedSamples = (double) (millisecondsSinceBlock - decayDelayMilliseconds) / 1000.0 * rate;
    return (float) std::pow ((double) release, elapsedSamples);
}

// A 10 ms window at 44.1 kHz gives 441 samples.
int VolumeMeter::windowLengthFor (double rate) const
{
    // At least one sample: a window that rounds to nothing would divide by zero.
    return std::max (1, juce::roundToInt (rmsWindowParameter->get() / 1000.0 * rate));
}

void VolumeMeter::resizeWindows()
{
    // Zeroes the squares but not the running sums or write positions, so callers follow it with
    // reset(); otherwise a sum would still contain squares that are gone.
    for (auto& window : windows)
        window.squares.assign ((size_t) windowLength, 0.0);
}

//==============================================================================
void VolumeMeter::prepareToPlay (double newSampleRate, int)
{
    const juce::ScopedLock sl (mutex);
    // A rate of zero or less keeps the previous one. The rate is set first because the ballistics
    // and the window length derive from it.
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;
    // The rate reaches the readers with the ballistics below.

    calculationMode = calcModeParameter->getIndex();
    updateDisplayRange();
    updateBallistics();
    windowLength = windowLengthFor (sampleRate);
    resizeWindows();
    reset();
}

void VolumeMeter::RmsWindow::clear() noexcept
{
    // Squares and sum are cleared together, as push relies on the sum matching the ring. The ring
    // keeps its length.
    std::fill (squares.begin(), squares.end(), 0.0);
    sum = 0.0;
    writeIndex = 0;
    pushCount = 0;
}

void VolumeMeter::reset()
{
    const juce::ScopedLock sl (mutex);
    levels[0] = levels[1] = 0.0f;
    for (auto& window : windows)
        window.clear();
    // Counting the pause from now keeps the next block from decaying over the time before the
    // reset.
    lastBlockTime = nowMilliseconds();
    publishLevels();
}

void VolumeMeter::parameterValueChanged (int parameterIndex, float)
{
    const juce::ScopedLock sl (mutex);

    if (parameterIndex == calcModeParameter->getParameterIndex())
    {
        const auto mode = calcModeParameter->getIndex();
        // A notification that leaves the mode as it was must not wipe the running measurement.
        // When it does change, reset() locks the mutex a second time, which its re-entrancy
        // allows.
        if (mode != calculationMode)
        {
            calculationMode = mode;
            reset();
        }
    }
    else if (parameterIndex == rmsWindowParameter->getParameterIndex())
    {
        const auto length = windowLengthFor (sampleRate);
        // Compared in samples: at 44.1 kHz, going from 10 ms to 10.001 ms still rounds to 441 and
        // keeps the window's contents.
        if (length != windowLength)
        {
            windowLength = length;
            resizeWindows();
            reset();
        }
    }
    else if (parameterIndex == skewParameter->getParameterIndex())
    {
        // The skew does not affect the range ends, so publishing it is enough.
        rangeSkew = skewParameter->get();
        publishDisplay();
    }
    else if (parameterIndex == scaleModeParameter->getParameterIndex() || parameterIndex == minParameter->getParameterIndex() || parameterIndex == maxParameter->getParameterIndex())
    {
        updateDisplayRange();
    }
    else if (parameterIndex == attackParameter->getParameterIndex() || parameterIndex == holdParameter->getParameterIndex() || parameterIndex == releaseParameter->getParameterIndex())
    {
        updateBallistics();
    }
}

juce::String VolumeMeter::refreshLine (double error)
{
    char number[32];
    // %g shows a tiny error such as 1e-12 as it is, where fixed decimals would print zero.
    std::snprintf (number, sizeof (number), "%g", error);
    return "Refreshed RMS with error " + juce::String (number);
}

//==============================================================================
double VolumeMeter::RmsWindow::push (float x, int length, MessageThreadFlags& refreshes, std::uint32_t flag) noexcept
{
    // A single NaN or infinity would stay in the running sum even after its square left the ring.
    if (!std::isfinite (x))
        x = 0.0f;

    x = (x + 0.1f) - 0.1f; // the round trip flushes tiny values to 0
    // Bounds a square to about a million, so one wild sample cannot swamp the precision of the
    // sum.
    x = juce::jlimit (-1000.0f, 1000.0f, x);
    const double square = (double) (x * x);

    const auto size = (int) squares.size();
    // The slot about to be overwritten holds the oldest square, which leaves the sum as the new
    // one enters. With squares 1, 4, 9, the index at 0 and a new sample of 4, the sum goes from 14
    // to 29, and the result is the root of 29 / 3, about 3.11.
    sum -= juce::isPositiveAndBelow (writeIndex, size) ? squares[(size_t) writeIndex] : 0.0;
    sum += square;
    if (juce::isPositiveAndBelow (writeIndex, size))
        squares[(size_t) writeIndex] = square;
    // The maximum guards against a remainder by zero.
    writeIndex = (writeIndex + 1) % std::max (1, length);

    if (pushCount == pushesBetweenRefreshes)
    {
        // The running sum drifts; recompute it now and then.
        double exact = 0.0;
        for (auto s : squares)
            exact += s;
        // The error is stored before the flag goes up, so it is in place for whoever answers the
        // flag, and before the sum is replaced, which it is measured against.
        refreshError.store (exact - sum);
        refreshes.raise (flag);
        sum = exact;
        pushCount = 0;
    }
    else
    {
        ++pushCount;
    }

    // Rounding in the running sum can leave it a hair below zero.
    return std::sqrt (std::max (0.0, sum) / (double) std::max (1, length));
}

namespace
{
/** The first index in [from, to) whose magnitude is above level, or to. */
int findFirstAbove (const float* x, int from, int to, float level) noexcept
{
    constexpr int stride = 16; // whole strides are compared without branches, so they vectorise
    int i = from;
    for (; i + stride <= to; i += stride)
    {
        // The flags are gathered with OR instead of leaving early, which keeps the inner loop free
        // of branches.
        int any = 0;
        for (int k = 0; k < stride; ++k)
            any |= std::abs (x[i + k]) > level ? 1 : 0;
        // Leaves i at the start of the stride with the hit.
        if (any != 0)
            break;
    }
    // Finds the exact index within that stride, or searches a tail shorter than 16. With a peak at
    // 21 in 0 to 40, the first stride passes, the second stops at 16, and this loop returns 21.
    for (; i < to; ++i)
        if (std::abs (x[i]) > level)
            return i;
    return to;
}

/** The first index in [from, to) whose magnitude differs from level, or to. */
int findFirstOther (const float* x, int from, int to, float level) noexcept
{
    constexpr int stride = 16;
    int i = from;
    for (; i + stride <= to; i += stride)
    {
        // Same scheme as findFirstAbove, with any difference from the level as the hit.
        int any = 0;
        for (int k = 0; k < stride; ++k)
            any |= std::abs (x[i + k]) != level ? 1 : 0;
        if (any != 0)
            break;
    }
    for (; i < to; ++i)
        if (std::abs (x[i]) != level)
            return i;
    return to;
}

// The peak follower of one channel. The level and hold are in locals: through
// references every sample would store and reload them. An attack of 0 takes a
// value as it is: without the arithmetic, a run of rising samples is no longer
// one serial chain.
template <bool instantAttack>
void followPeaksWith (const float* x, int numSamples, float& levelOut, int& holdOut, float attack, float release,
                      int holdSamples) noexcept
{
    float level = levelOut;
    int hold = holdOut;

    // Per sample: a value above the level is taken with the attack time and
    // restarts the hold; otherwise the hold counts up, and once it is full the
    // level releases towards the value. While the hold counts, the level
    // stands still, so those samples are only searched for the next peak; a
    // release towards a value equal to the level changes nothing, likewise.
    int i = 0;
    while (i < numSamples)
    {
        // Each pass consumes at least one sample, so the loop ends; the hold and equal-value
        // branches may consume a whole run.
        const float v = std::abs (x[i]);
        if (v > level)
        {
            if constexpr (instantAttack)
                level = v;
            else
                level = v + (level - v) * attack;
            hold = 0;
            ++i;
        }
        else if (hold < holdSamples)
        {
            // The search stops where the hold fills up or the block ends. With 4700 of 4800 held
            // and 512 samples left, the limit is 100 samples on; without a peak there, the hold is
            // full and the release starts at that sample.
            const int room = holdSamples - hold;
            const int limit = room < numSamples - i ? i + room : numSamples;
            const int peak = findFirstAbove (x, i + 1, limit, level);
            // Counts x[i] and the samples skipped after it, but not the peak, which the next pass
            // handles.
            hold += peak - i;
            i = peak;
        }
        else if (v == level)
        {
            // Typical of silence after the level has reached 0: the whole run is skipped in one
            // search.
            i = findFirstOther (x, i + 1, numSamples, level);
        }
        else
        {
            // With a release of 0.5, a level of 1 over silence goes to 0.5, then 0.25.
            level = v + (level - v) * release;
            ++i;
        }
    }
    levelOut = level;
    holdOut = hold;
}
} // namespace

void VolumeMeter::followPeaks (const float* x, int numSamples, float& level, int& hold) const noexcept
{
    // The choice is made once per block, so the instant version carries no attack arithmetic in
    // its loop.
    if (attackCoefficient == 0.0f)
        followPeaksWith<true> (x, numSamples, level, hold, attackCoefficient, releaseCoefficient, holdLength);
    else
        followPeaksWith<false> (x, numSamples, level, hold, attackCoefficient, releaseCoefficient, holdLength);
}

void VolumeMeter::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock sl (mutex);
    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (2, buffer.getNumChannels());

    // After a pause the levels go on from where the readers showed them falling.
    const auto now = nowMilliseconds();
    // Uses the same factor as getLevel, so the meter does not jump when audio resumes.
    const auto decay = silentDecay (now - lastBlockTime, releaseCoefficient, sampleRate);
    if (decay < 1.0f)
        for (auto& level : levels)
            level = level * decay < silentLevel ? 0.0f : level * decay;

    // Kept from before the loop, because the left channel's pass changes its level and hold before
    // the right one is compared with them.
    const float leftLevelBefore = levels[0];
    const int leftHoldBefore = holdCounters[0];

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);
        auto& level = levels[ch];
        auto& hold = holdCounters[ch];

        if (calculationMode != rmsMode)
        {
            // A mono source, or a gain reduction shared by both channels: from
            // the same state, the right channel would take the left one's steps
            // exactly.
            if (ch == 1 && level == leftLevelBefore && hold == leftHoldBefore && std::memcmp (buffer.getReadPointer (0), data, sizeof (float) * (size_t) numSamples) == 0)
            {
                level = levels[0];
                hold = holdCounters[0];
            }
            else
                followPeaks (data, numSamples, level, hold);
            continue;
        }

        auto& window = windows[ch];
        for (int i = 0; i < numSamples; ++i)
        {
            // Every sample must enter the window, so the RMS path cannot skip runs as the peak
            // path does. The flag is bit 0 for left and bit 1 for right.
            const float v = (float) window.push (data[i], windowLength, refreshes, 1u << ch);
            // The same attack, hold and release as followPeaksWith, applied to the RMS value.
            if (v > level)
            {
                level = v + (level - v) * attackCoefficient;
                hold = 0;
            }
            else if (hold < holdLength)
            {
                ++hold;
            }
            else
            {
                level = v + (level - v) * releaseCoefficient;
            }
        }
    }

    // Read again instead of reusing now, so the time spent in this block does not count as a
    // pause.
    lastBlockTime = nowMilliseconds();
    publishLevels();
}

//==============================================================================
float VolumeMeter::getLevel (int channel) const noexcept
{
    // The time first: a block published after it cannot look as if it came from the future.
    const auto blockTime = publishedBlockTime.load (std::memory_order_acquire);
    float level = publishedLevels[juce::jlimit (0, 1, channel)].load (std::memory_order_relaxed);
    const auto display = loadDisplay();

    const auto since = nowMilliseconds() - blockTime;
    // Read as signed, a block time slightly ahead of this clock reading gives a negative number,
    // not a pause of weeks: a difference of 0xFFFFFFFF is -1 and causes no decay.
    if ((std::int32_t) since > 0)
    {
        // Only the local copy falls; the stored level is left to processBlock.
        level *= silentDecay (since, display.releaseCoefficient, display.sampleRate);
        if (level < silentLevel)
            level = 0.0f;
    }
    return positionOf (level, display);
}

float VolumeMeter::levelToPosition (float value) const noexcept
{
    // Uses the mapping of getLevel without the decay, so a value given here lands where an equal
    // level would show.
    return positionOf (value, loadDisplay());
}

bool VolumeMeter::isRangeInvalid() const noexcept
{
    return loadDisplay().invalidRange;
}

float VolumeMeter::positionOf (float value, const Display& display) const noexcept
{
    const float g = display.scaleMode == linearScale ? value : toDecibels (value);

    if (display.scaleMode == customScale)
    {
        // Values outside the table go to the ends of the meter; an empty table shows nothing.
        if (scaleTable.empty() || g < scaleTable.front().first)
            return 0.0f;
        if (g > scaleTable.back().first)
            return 1.0f;

        for (size_t k = 0; k + 1 < scaleTable.size(); ++k)
        {
            const auto& a = scaleTable[k];
            const auto& b = scaleTable[k + 1];
            // Interpolates linearly between neighbours; two points at the same value would divide
            // by zero, so the first one's position is taken.
            if (a.first <= g && g <= b.first)
                return b.first > a.first ? a.second + (b.second - a.second) * (g - a.first) / (b.first - a.first)
                                         : a.second;
        }
        // Reached, for example, when a table has a single point and the value equals it.
        return scaleTable.back().second;
    }

    // Must come before the clamp and the division, which need a start below the end.
    if (display.invalidRange)
        return 0.0f;

    const float clamped = juce::jlimit (display.rangeStart, display.rangeEnd, g);
    // In a range from -50 to 0 dB, -25 dB gives 0.5; a skew of 2 then lowers it to 0.25, while a
    // skew of 1 leaves it alone.
    float p = juce::jlimit (0.0f, 1.0f, (clamped - display.rangeStart) / (display.rangeEnd - display.rangeStart));
    if (display.rangeSkew != 1.0f)
        p = std::pow (p, display.rangeSkew);
    return p;
}
} // namespace zufx
