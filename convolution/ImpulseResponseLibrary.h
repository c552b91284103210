#pragma once

#include "convolution/ImpulseResponse.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>
#include <vector>

namespace zufx
{
/** The bundle's store of the reverb's impulse responses. Decoding an embedded
    recording with its reshaped decay variants, and preparing a variant for an
    engine's block size and sample rate, give data that never changes once
    made, so every reverb instance of the bundle shares it: the first instance
    pays for it and the others find it ready. Entries live as long as some
    instance holds them. */
class ImpulseResponseLibrary
{
public:
    /** (decay factor, envelope rate per second) of one variant. */
    using Variant = std::pair<double, double>;

    /** A recording with its decay variants, in the order they were asked for.
        Every response is unprepared and is never prepared itself: it holds the
        samples that the prepared copies read. A variant is made when it is
        first asked for (getPrepared, or getVariants with makeAll): until then
        its entry is null. Every variant refers to the decoded samples; one
        whose factor is not exactly 1 reads them through its envelope. */
    struct Variants
    {
        double sampleRate = 0.0;
        int numFrames = 0;
        // Made under the library's lock; an entry never changes once made.
        mutable std::vector<std::unique_ptr<zuconv::ImpulseResponse>> responses;

        juce::AudioBuffer<float> recording;
        std::vector<Variant> wanted;
    };

    /** A variant prepared for one block size and sample rate. Nothing may
        prepare it again with other settings while it is shared. */
    class Prepared
    {
    public:
        Prepared (std::shared_ptr<const Variants> variants, int index);

        zuconv::ImpulseResponse& getResponse() noexcept { return response; }

    private:
        std::shared_ptr<const Variants> variants; // owns the samples the response refers to
        zuconv::ImpulseResponse response;

        JUCE_DECLARE_NON_COPYABLE (Prepared)
    };

    /** Finds a resource's bytes (null and 0 when there is none). The library
        knows no resource table of its own: whoever links one (the product, a
        test) hands its lookup down. */
    using ResourceLookup = const char* (*) (const char* resourceName, int& numBytes);

    /** The variants of an embedded recording: fetched through the resource
        lookup, decoded (first two channels; a mono file serves both); each
        variant whose factor is not exactly 1 is the recording multiplied by
        exp(n * rate / file rate) (its envelopeRate). With makeAll every variant is made now, else
        only when first prepared. Null when the resource is missing or cannot
        be decoded, or when there is no lookup. */
    static std::shared_ptr<const Variants> getVariants (const juce::String& resourceName,
                                                        const std::vector<Variant>& variants,
                                                        ResourceLookup lookup, bool makeAll = true);

    /** Variant index of the recording if it has been made, else null. */
    static const zuconv::ImpulseResponse* findVariant (const Variants& variants, int index);

    /** The length in frames and the sample rate of an embedded recording,
        from its header alone (or from variants decoded already); false where
        getVariants would find no resource or an unreadable header. */
    static bool probe (const juce::String& resourceName, ResourceLookup lookup, int& numFrames, double& sampleRate);

    /** Variant index of a recording, prepared for the block size and sample
        rate. Shared between callers asking for the same ones unless shareable is
        false (for hosts in which an engine re-partitions its response). */
    static std::shared_ptr<Prepared> getPrepared (const juce::String& resourceName,
                                                  const std::shared_ptr<const Variants>& variants,
                                                  int index, int blockSize, double sampleRate,
                                                  bool shareable = true);

    /** The input history, in samples, that an engine keeps for a response of
        numFrames at fileRate played at sampleRate with blockSize: the prepared
        length rounded up to a multiple of 131072. */
    static int historyLengthFor (int numFrames, double fileRate, int blockSize, double sampleRate);
};
} // namespace zufx
