/*
 * Turns a recording into the spectra a partitioned convolution multiplies with. Preparing takes
 * the samples in place or copies them, resampled and shaped by an exponential envelope, picks one
 * gain for both channels, then cuts the response into a head and a tail of growing partitions,
 * each transformed zero-padded to twice its length. Element 0 of the set list is reserved for the
 * rest of the first partition when the head is made smaller than it; the tail sets follow from
 * element 1. The head can be rebuilt alone from the time-domain samples kept of that first
 * partition, but only once the full preparation has run.
 */
#include "ImpulseResponse.h"

#include "fft/FFT.h"
#include "fft/FFTEngine_pffft_Setups.h"

#include "dsp/Clock.h"
#include "dsp/DeveloperLog.h"
#include "dsp/Numeric.h"

#include <cmath>
#include <cstring>

namespace zuconv
{
namespace
{
// Five-point Lagrange interpolation at the speed ratio sourceRate / targetRate.
// The interpolation point lies between the third and fourth history samples,
// so the result is two source samples late against the source.
void resampleChannel (const float* in, int numIn, float* out, int numOut, double ratio) noexcept
{
    float history[5] = {};
    // Starting at 1 makes the first output load in[0] before it interpolates, with u back at 0.
    double u = 1.0;
    int next = 0;

    for (int i = 0; i < numOut; ++i)
    {
        // Takes in as many source samples as the step has passed: none or one per output when
        // upsampling, several when the ratio is above 1. At ratio 0.5, u runs 0, 0.5, then 1,
        // which loads a sample and returns to 0.
        while (u >= 1.0)
        {
            std::memmove (history, history + 1, 4 * sizeof (float));
            // Past the end zeros are fed in, so the tail decays through the filter and nothing is
            // read beyond the input.
            history[4] = next < numIn ? in[next++] : 0.0f;
            u -= 1.0;
        }

        double sum = 0.0;
        for (int k = 0; k < 5; ++k)
        {
            // The weight of history sample k at position 2 + u. At u = 0 it is 1 for k = 2 and 0
            // for the others; at u = 0.5, k = 2 gets 1.25 * 1.5 * 0.5 * 0.75 = 0.703.
            double weight = 1.0;
            for (int j = 0; j < 5; ++j)
                if (j != k)
                    weight *= (j - 2 - u) / (double) (j - k);
            sum += weight * history[k];
        }

        out[i] = (float) sum;
        u += ratio;
    }
}
} // namespace

//==============================================================================
ImpulseResponse::Block::Block (int blockOrder, int blockOffset)
    : order (blockOrder)
    , offset (blockOffset)
{
    // Not cleared: setChannel writes every value of both spectra.
    const auto size = (size_t) 2 << order;
    left.setSizeExact (size);
    right.setSizeExact (size);
}

// Expects the channel's samples at the start of scratch, which must hold 2^(order + 1) floats, and
// overwrites what lies behind them. With numSamples 0 scratch need not be filled at all: the block
// becomes silent.
void ImpulseResponse::Block::setChannel (int channel, int numSamples, AlignedBuffer& scratch, AlignedBuffer& work)
{
    const auto size = (size_t) 2 << order;
    auto& spectrum = channel == 0 ? left : right;

    jassert (scratch.capacity() >= size);
    const auto count = (size_t) juce::jlimit (0, (int) size, numSamples);
    // The zeroed half gives the products room for the convolution's overhang, which would
    // otherwise wrap around onto the start of the block.
    std::memset (scratch.data() + count, 0, (size - count) * sizeof (float));

    forwardFFT (work, order + 1, scratch, spectrum);
    silent[channel != 0 ? 1 : 0] = zuconv::isSilent (spectrum.data(), size);
}

//==============================================================================
int ImpulseResponse::orderForBlockSize (int blockSize) noexcept
{
    // Rounds up to a power of two, then clamps to 32 to 65536 samples: 100 gives order 7 (128),
    // while 20, 0 and negative sizes give 5.
    int order = 0;
    while (order < 16 && (1 << order) < blockSize)
        ++order;
    return juce::jlimit (5, 16, order);
}

float ImpulseResponse::envelopeAt (int n) const noexcept
{
    // The rate is an exponent per second and n counts samples of the source, not of the prepared
    // response: a rate of -6.9 leaves about a thousandth after one second.
    return envelopeRate == 0.0 ? 1.0f : (float) std::exp ((double) n * envelopeRate / sourceSampleRate);
}

// The caller keeps start + numSamples within the source; nothing is checked here. A mono source
// serves both channels.
void ImpulseResponse::readSource (int channel, int start, int numSamples, float* dest) const noexcept
{
    const int numChannels = source.getNumChannels();
    if (numChannels == 0 || source.hasBeenCleared())
    {
        std::memset (dest, 0, (size_t) numSamples * sizeof (float));
        return;
    }

    const auto* src = source.getReadPointer (juce::jmin (channel, numChannels - 1), start);
    if (envelopeRate == 0.0)
    {
        std::memcpy (dest, src, (size_t) numSamples * sizeof (float));
        return;
    }
    for (int i = 0; i < numSamples; ++i)
        dest[i] = src[i] * envelopeAt (start + i);
}

bool ImpulseResponse::isResampled (double sampleRate) const noexcept
{
    // Unusable rates (zero, negative, infinite or NaN) count as "not resampled", so the samples
    // are then taken as they are instead of being divided by such a rate.
    const bool usableRates = sourceSampleRate > 0.0 && sampleRate > 0.0 && std::isfinite (sourceSampleRate) && std::isfinite (sampleRate);
    return usableRates && !zufx::approximatelyEqual (sourceSampleRate, sampleRate) && source.getNumSamples() > 0;
}

// Returns true when working holds its own samples with the envelope already applied, false when it
// only points at the source, whose envelope the reader must still apply. Confusing the two would
// apply the envelope twice or not at all.
bool ImpulseResponse::makeWorkingCopy (double sampleRate, int minLength, juce::AudioBuffer<float>& working) const
{
    const int numIn = source.getNumSamples();
    const int numChannels = source.getNumChannels();
    auto channel = [&] (int ch)
    { return numChannels == 0 ? nullptr : source.getReadPointer (juce::jmin (ch, numChannels - 1)); };

    const bool sameRate = !isResampled (sampleRate);

    // A response shorter than minLength is copied even at its own rate, because the caller will
    // pad it and then has to read from the padded buffer rather than from the source.
    if (sameRate && numIn >= minLength && numChannels > 0 && !source.hasBeenCleared())
    {
        // Read in place (through readSource): preparing never writes the samples.
        float* const channels[] = {const_cast<float*> (channel (0)), const_cast<float*> (channel (1))};
        working.setDataToReferTo (channels, 2, numIn);
        return false;
    }

    if (sameRate || numIn == 0)
    {
        working.setSize (2, numIn, false, false, false);
        for (int ch = 0; ch < 2; ++ch)
            readSource (ch, 0, numIn, working.getWritePointer (ch));
        // Asking for write pointers dropped the buffer's cleared flag; clearing sets it again, and
        // the caller recognises a silent response by it.
        if (source.hasBeenCleared())
            working.clear();
        return true;
    }

    // The resampler reads the samples as the envelope shapes them.
    juce::AudioBuffer<float> shaped;
    if (envelopeRate != 0.0 && numChannels > 0)
    {
        shaped.setSize (2, numIn, false, false, false);
        for (int ch = 0; ch < 2; ++ch)
            readSource (ch, 0, numIn, shaped.getWritePointer (ch));
    }

    // Rounded up, so that a fraction at the end still gets a sample: 1000 samples from 44100 to
    // 48000 Hz make 1088.4, hence 1089. The resampler takes the inverse ratio, 0.91875 source
    // samples per output.
    const auto numOut = (int) std::ceil ((double) numIn * sampleRate / sourceSampleRate);
    working.setSize (2, numOut, false, false, false);
    for (int ch = 0; ch < 2; ++ch)
    {
        if (auto* src = shaped.getNumChannels() > 0 ? shaped.getReadPointer (ch) : channel (ch))
            resampleChannel (src, numIn, working.getWritePointer (ch), numOut, sourceSampleRate / sampleRate);
        else
            working.clear (ch, 0, numOut);
    }
    return true;
}

void ImpulseResponse::prepare (int blockSize, double sampleRate)
{
    const int p = orderForBlockSize (juce::jmin (blockSize, maxBlockSize));
    const int L = 1 << p;

    // Only the rounded block size and the rate are compared. When both match, the tail stands, and
    // at most the head is brought back to full size, as it may have been made smaller since.
    if (L == preparedBlockSize && zufx::approximatelyEqual (sampleRate, preparedSampleRate))
    {
        if (head == nullptr || head->order != p)
            prepareHead (p);
        return;
    }

    const auto startTime = zufx::Clock::milliseconds();
    preparedBlockSize = L;
    preparedOrder = p;
    preparedSampleRate = sampleRate;
    // The list must be empty before the head is prepared, which then puts in the placeholder at
    // element 0.
    blockSets.clear();

    juce::AudioBuffer<float> working;
    const bool ownCopy = makeWorkingCopy (sampleRate, L, working);
    // Samples of the prepared response per sample of the recording.
    const double rateRatio = isResampled (sampleRate) ? sampleRate / sourceSampleRate : 1.0;

    // The head needs a whole partition, so a shorter response is filled up with zeros. A silent
    // one is not copied, which keeps the padded buffer's cleared flag.
    if (working.getNumSamples() < L)
    {
        juce::AudioBuffer<float> padded (2, L); // throws std::bad_alloc when it cannot be had
        padded.clear();
        const int n = working.getNumSamples();
        if (n > 0 && !working.hasBeenCleared())
            for (int ch = 0; ch < 2; ++ch)
                padded.copyFrom (ch, 0, working, ch, 0, n);
        working = std::move (padded);
    }

    length = working.getNumSamples();
    const bool silentSource = working.hasBeenCleared();

    // The samples as prepared: a copy of its own, or the source read through
    // its envelope; scaled as they are read (the same products as scaling in place).
    FFTEngine_pffft_Setups::getInstance();
    AlignedBuffer scratch ((size_t) 1 << FFTEngine_pffft_Setups::maxOrder), work;
    // Captured by reference in the reader below and still 1 while the energy is measured; it takes
    // its value only afterwards, so the measurement sees unscaled samples.
    float readGain = 1.0f;
    // Both channels are read over the same stretch in turn: the envelope's
    // values for it are worked out once, for the first.
    AlignedBuffer envelope;
    int envelopeStart = -1, envelopeCount = 0;
    auto read = [&] (int ch, int start, int numSamples, float* dest)
    {
        if (ownCopy || envelopeRate == 0.0)
        {
            if (ownCopy)
                std::memcpy (dest, working.getReadPointer (ch, start), (size_t) numSamples * sizeof (float));
            else
                readSource (ch, start, numSamples, dest);
        }
        else
        {
            // The cache is keyed by the stretch, so reading channel 0 and then channel 1 over the
            // same samples computes the exponentials once.
            if (start != envelopeStart || numSamples != envelopeCount)
            {
                envelope.grow ((size_t) scratch.capacity());
                for (int i = 0; i < numSamples; ++i)
                    envelope[(size_t) i] = envelopeAt (start + i);
                envelopeStart = start;
                envelopeCount = numSamples;
            }
            const auto* src = source.getReadPointer (juce::jmin (ch, source.getNumChannels() - 1), start);
            for (int i = 0; i < numSamples; ++i)
                dest[i] = src[i] * envelope[(size_t) i];
        }
        if (readGain != 1.0f)
            juce::FloatVectorOperations::multiply (dest, readGain, numSamples);
    };

    // Resampled to r times the samples, each as loud, a response would play r
    // times louder than at its own rate: each sample is scaled by 1 / r (the
    // recording's rate over this one), and the normalisation measures the
    // recording itself.
    if (normalise)
    {
        double sums[2] = {};
        const int chunk = (int) scratch.capacity();
        const int measured = rateRatio != 1.0 ? source.getNumSamples() : length;
        for (int start = 0; start < measured; start += chunk)
        {
            const int n = juce::jmin (chunk, measured - start);
            for (int ch = 0; ch < 2; ++ch)
            {
                if (rateRatio != 1.0)
                    readSource (ch, start, n, scratch.data());
                else
                    read (ch, start, n, scratch.data());
                const auto* d = scratch.data();
                for (int i = 0; i < n; ++i)
                    sums[ch] += (double) d[i] * (double) d[i];
            }
        }
        const double energy = juce::jmax (sums[0], sums[1]);

        // Taken from the louder channel and used for both, which keeps their balance. An energy of
        // 4 gives 0.125 / 2 = 0.0625, and at twice the rate 0.03125. Below 1e-8 the response
        // counts as silence and is not boosted.
        const double gain = (energy < 1.0e-8 ? 1.0 : 0.125 / std::sqrt (energy)) / rateRatio;
        if (gain != 1.0 && !silentSource)
            readGain = (float) gain;
    }
    else if (rateRatio != 1.0 && !silentSource)
    {
        readGain = (float) (1.0 / rateRatio);
    }

    headSamples.setSize (2, L, false, false, false);
    for (int ch = 0; ch < 2; ++ch)
        read (ch, 0, L, headSamples.getWritePointer (ch));
    if (silentSource)
        headSamples.clear();

    // Has to come before the tail sets are added, since it claims element 0.
    prepareHead (p);

    // Tail sets: four partitions of one size, then (while more than the next
    // size remains) up to two orders larger, never beyond 15; smaller again
    // near the end of the response.
    BlockSet::Ptr current (new BlockSet (p, L));
    blockSets.add (current);
    int offset = L;

    while (offset < length)
    {
        // With 512-sample partitions and 48000 samples: four of 512 reach 2560, four of 2048 reach
        // 10752, four of 8192 reach 43520. The remaining 4480 exceed 4096, so order 13 is chosen
        // again and one more block joins the same set. Growing at most fourfold after four blocks
        // keeps a partition's offset at or above its size.
        if (current->blocks.size() >= 4 && current->order <= 14)
        {
            int nextOrder = 5;
            for (int c = juce::jmin (current->order, 13) + 1; c >= 5; --c)
            {
                if (length - offset > (1 << c))
                {
                    nextOrder = c + 1;
                    break;
                }
            }

            if (nextOrder != current->order)
            {
                current = new BlockSet (nextOrder, offset);
                blockSets.add (current);
            }
        }

        const int q = current->order;
        // The last block may be partly filled; its missing samples become zeros in setChannel.
        const int size = juce::jmin (length - offset, 1 << q);
        Block::Ptr block (new Block (q, offset));
        for (int ch = 0; ch < 2; ++ch)
        {
            if (!silentSource)
                read (ch, offset, size, scratch.data());
            block->setChannel (ch, silentSource ? 0 : size, scratch, work);
        }
        current->blocks.add (block);
        offset += size;
    }

    zufx::DeveloperLog::line ("Preparing IR took " + juce::String (zufx::Clock::milliseconds() - startTime) + " ms");
}

void ImpulseResponse::prepareHead (int order)
{
    if (preparedOrder < 0)
        return;

    // Never larger than the prepared partition, as no more samples than that were kept for the
    // head.
    const int o = juce::jlimit (5, preparedOrder, order);
    const int N = 1 << o;
    const bool silentSource = headSamples.hasBeenCleared();
    AlignedBuffer scratch ((size_t) 2 * (size_t) N), work;
    auto setFromHead = [&] (Block& block, int ch, int start)
    {
        if (!silentSource)
            std::memcpy (scratch.data(), headSamples.getReadPointer (ch, start), (size_t) N * sizeof (float));
        block.setChannel (ch, silentSource ? 0 : N, scratch, work);
    };

    Block::Ptr newHead (new Block (o, 0));
    for (int ch = 0; ch < 2; ++ch)
        setFromHead (*newHead, ch, 0);

    BlockSet::Ptr split;
    if (o < preparedOrder)
    {
        // Covers what the smaller head leaves of the first partition: with 512 prepared and a head
        // of 128, three blocks from samples 128, 256 and 384. At full size the set stays null.
        split = new BlockSet (o, N);
        for (int w = N; w < preparedBlockSize; w += N)
        {
            Block::Ptr block (new Block (o, 0));
            for (int ch = 0; ch < 2; ++ch)
                setFromHead (*block, ch, w);
            split->blocks.add (block);
        }
    }

    // Replaced only once the new blocks are complete, so an allocation failing while they are
    // built leaves the old head and split in use.
    head = newHead;

    if (blockSets.isEmpty())
        blockSets.add (nullptr);

    // Workers may be reading element 0: the array's lock makes the swap and
    // their reference-taking exclusive.
    blockSets.set (0, split);
}
} // namespace zuconv
