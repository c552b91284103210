#pragma once

#include "fft/AlignedBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace zuconv
{
/** One stereo impulse response and its preparation for the convolution
    engine: resampled to the engine's rate, normalised, and cut into a head
    partition as long as the engine's block (convolved on the audio thread)
    and block sets of partitions that grow along the response (convolved by
    the engine's jobs). Partitions are stored as packed forward spectra of
    their zero-padded left and right samples.

    The creator owns it and fills in name, source, sourceSampleRate and
    normalise; the engine prepares it under its own lock. */
class ImpulseResponse
{
public:
    /** One partition: 2^order samples of the response, as spectra of 2^(order+1) floats. */
    class Block : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Block>;

        Block (int blockOrder, int blockOffset);

        /** Transforms the first numSamples of scratch (fewer than 2^order is fine:
            the rest of its 2^(order+1) floats is zeroed) for one channel. */
        void setChannel (int channel, int numSamples, AlignedBuffer& scratch, AlignedBuffer& work);

        const AlignedBuffer& getSpectrum (int channel) const noexcept { return channel == 0 ? left : right; }
        bool isSilent (int channel) const noexcept { return silent[channel != 0 ? 1 : 0]; }

        AlignedBuffer left, right;
        const int order;
        const int offset;

    private:
        bool silent[2]{true, true};

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Block)
    };

    /** Consecutive partitions of one order: block k starts at start + k * 2^order. */
    class BlockSet : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<BlockSet>;

        BlockSet (int setOrder, int setStart)
            : order (setOrder)
            , start (setStart)
        {
        }

        juce::ReferenceCountedArray<Block> blocks;
        const int order;
        const int start;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlockSet)
    };

    /** The largest block the engine runs with: its head transform (2 x 32768)
        is the largest size the FFT cache holds. */
    static constexpr int maxBlockSize = 32768;

    /** ceil(log2(blockSize)) clamped to 5..16. */
    static int orderForBlockSize (int blockSize) noexcept;

    ImpulseResponse() = default;

    juce::String name;
    /** The response as loaded: channel 0 left, channel 1 right (a mono source serves both). */
    juce::AudioBuffer<float> source;
    double sourceSampleRate = 44100.0;
    /** Scale the loudest channel to a root-sum-square of 0.125 (at the source's
        rate: resampled, the response keeps the recording's level) when preparing. */
    bool normalise = false;
    /** Per second: sample n of the source is read times exp (n * envelopeRate /
        sourceSampleRate), which reshapes its decay without a copy (0: as it is). */
    double envelopeRate = 0.0;

    /** numSamples of a channel of the source from start, as the envelope shapes them. */
    void readSource (int channel, int start, int numSamples, float* dest) const noexcept;

    /** Resamples, normalises and partitions for this block size (at most
        maxBlockSize is used) and sample rate; a repeat with the same ones only
        brings the head back to the prepared order. Prints the time taken. */
    void prepare (int blockSize, double sampleRate);

    /** Rebuilds the head block at this order (at most the prepared order) and
        block set 0, which covers the rest of the prepared head in blocks of the
        new size. Safe while workers read the block sets. */
    void prepareHead (int order);

    Block::Ptr getHead() const noexcept { return head; }

    /** Block set i (0 is the set that splits the prepared head, null when the
        head has the prepared order; 1 and up are the tail sets), or null.
        Takes its own reference under the set lock, so a concurrent
        prepareHead cannot free it under the reader. */
    BlockSet::Ptr getBlockSet (int index) const noexcept
    {
        // The array's own operator[] lets go of the lock before the reference is
        // taken; here the reference is made while the lock is still held.
        const juce::ScopedLock sl (blockSets.getLock());
        return BlockSet::Ptr (blockSets.getObjectPointer (index));
    }
    int getNumBlockSets() const noexcept { return blockSets.size(); }

    double getPreparedSampleRate() const noexcept { return preparedSampleRate; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }
    int getPreparedOrder() const noexcept { return preparedOrder; }
    /** Prepared length in samples, at least the prepared block size; 0 before preparation. */
    int getLength() const noexcept { return length; }
    /** The first preparedBlockSize samples of the prepared response. */
    const juce::AudioBuffer<float>& getHeadSamples() const noexcept { return headSamples; }

private:
    /** The source at this rate, two channels, shaped by the envelope: a copy of
        its own (true), or, when no resampling is needed and it has at least
        minLength samples, the source's own samples (false), to be read through
        readSource and never written. */
    bool makeWorkingCopy (double sampleRate, int minLength, juce::AudioBuffer<float>& working) const;
    /** Whether preparing at this rate resamples the source. */
    bool isResampled (double sampleRate) const noexcept;
    float envelopeAt (int n) const noexcept;

    Block::Ptr head;
    juce::ReferenceCountedArray<BlockSet, juce::CriticalSection> blockSets;

    double preparedSampleRate = 0.0;
    int preparedBlockSize = -1;
    int preparedOrder = -1;
    int length = 0;
    juce::AudioBuffer<float> headSamples;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpulseResponse)
};
} // namespace zuconv
