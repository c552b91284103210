/*
 * Turns embedded recordings into shared, prepared impulse responses and remembers each result for
 * as long as some caller still holds it. Bytes found by the caller's lookup are checked and
 * decoded to stereo; the variants refer to those samples, and a prepared copy partitions one
 * variant for a block size and rate. A caller asks for the variants first and passes them on to
 * get a prepared copy, which then keeps them alive. One mutex guards both maps and the lazily
 * filled variant slots, and it stays held through decoding and preparing.
 */
#include "convolution/ImpulseResponseLibrary.h"

#include "dsp/Numeric.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace zufx
{
namespace
{
// Any real encoding spends at least a byte per frame; a header claiming
// more is corrupt. The cap keeps a corrupt length from asking for gigabytes.
constexpr juce::int64 maxFrames = 1 << 24;

// Holds the partition order in place of the block size, so sizes 400 and 512, both order 9, find
// the same entry. Rates match only when exactly equal, and a NaN rate would break the ordering
// std::map relies on.
struct PreparedKey
{
    juce::String name;
    int index;
    int order;
    double sampleRate;

    bool operator<(const PreparedKey& other) const
    {
        return std::tie (name, index, order, sampleRate) < std::tie (other.name, other.index, other.order, other.sampleRate);
    }
};

// Both maps hold weak references, so an entry dies with its last holder, and whoever finds one
// must lock() it and accept null.
struct Store
{
    std::mutex lock;
    std::map<juce::String, std::weak_ptr<const ImpulseResponseLibrary::Variants>> variants;
    std::map<PreparedKey, std::weak_ptr<ImpulseResponseLibrary::Prepared>> prepared;
};

Store& getStore()
{
    static Store store;
    return store;
}

// Call with the store's lock held. It runs just before a new entry is stored, so dead entries may
// linger until then.
template <typename Map>
void dropExpired (Map& map)
{
    for (auto it = map.begin(); it != map.end();)
        it = it->second.expired() ? map.erase (it) : std::next (it);
}

/** A reader of the resource whose header makes sense, or null. */
std::unique_ptr<juce::AudioFormatReader> openResource (const juce::String& resourceName, ImpulseResponseLibrary::ResourceLookup lookup)
{
    if (lookup == nullptr)
        return nullptr;

    int size = 0;
    const auto* data = lookup (resourceName.toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        return nullptr;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The stream reads the bytes in place (the false means no copy), so they must outlive the
    // reader.
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, (size_t) size, false)));
    // A 1000-byte resource whose header claims 5000 frames is refused here. The cap also means
    // that the later casts of the length to int lose nothing.
    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0 || reader->lengthInSamples > juce::jmin ((juce::int64) size, maxFrames) || !(reader->sampleRate > 0.0 && std::isfinite (reader->sampleRate)))
        return nullptr;
    return reader;
}

bool decode (const juce::String& resourceName, ImpulseResponseLibrary::ResourceLookup lookup,
             juce::AudioBuffer<float>& samples, double& sampleRate)
{
    auto reader = openResource (resourceName, lookup);
    if (reader == nullptr)
        return false;

    const auto frames = (int) reader->lengthInSamples;
    const auto fileChannels = (int) juce::jmin (2u, reader->numChannels);
    samples.setSize (2, frames);
    if (!reader->read (samples.getArrayOfWritePointers(), fileChannels, 0, frames))
        return false;
    // Only the left channel was read, and setSize does not clear, so the right one holds no
    // meaningful samples until this copy.
    if (fileChannels == 1)
        samples.copyFrom (1, 0, samples, 0, 0, frames);

    sampleRate = reader->sampleRate;
    return true;
}
} // namespace

// Expects a valid index whose slot makeVariant has already filled; neither is checked here. The
// variants member is declared before response, so it is destroyed after the response that refers
// to its samples.
ImpulseResponseLibrary::Prepared::Prepared (std::shared_ptr<const Variants> v, int index)
    : variants (std::move (v))
{
    const auto& source = *variants->responses[(size_t) index];
    response.name = source.name;
    response.sourceSampleRate = source.sourceSampleRate;
    response.normalise = source.normalise;
    response.envelopeRate = source.envelopeRate;
    // Refer to the shared samples: preparing only reads them.
    response.source.setDataToReferTo (const_cast<float**> (source.source.getArrayOfReadPointers()),
                                      source.source.getNumChannels(), source.source.getNumSamples());
}

namespace
{
// Under the store's lock.
void makeVariant (const ImpulseResponseLibrary::Variants& made, const juce::String& resourceName, size_t index)
{
    // The vector is mutable, so a const Variants can be completed later. A filled slot is left
    // alone because callers may already hold pointers to its response.
    auto& slot = made.responses[index];
    if (slot != nullptr)
        return;

    const auto [factor, rate] = made.wanted[index];
    auto response = std::make_unique<zuconv::ImpulseResponse>();
    response->name = resourceName;
    response->sourceSampleRate = made.sampleRate;
    response->normalise = true;

    // The recording itself, never written: a variant reads it through its envelope.
    response->source.setDataToReferTo (const_cast<float**> (made.recording.getArrayOfReadPointers()),
                                       made.recording.getNumChannels(), made.recording.getNumSamples());
    // For a factor of exactly 1 the given rate is ignored: 0 means the samples are read unshaped.
    response->envelopeRate = factor == 1.0 ? 0.0 : rate;
    slot = std::move (response);
}
} // namespace

std::shared_ptr<const ImpulseResponseLibrary::Variants> ImpulseResponseLibrary::getVariants (
    const juce::String& resourceName, const std::vector<Variant>& wanted, ResourceLookup lookup, bool makeAll)
{
    auto& store = getStore();
    const std::lock_guard<std::mutex> guard (store.lock);

    // For an unknown name operator[] adds an empty entry; a failed decode erases it again and a
    // successful one replaces it.
    auto made = store.variants[resourceName].lock();
    // The whole list must match, in values and order. A live entry made for another list is
    // replaced rather than altered, since its holders still read it.
    if (made == nullptr || made->wanted != wanted)
    {
        auto decoded = std::make_shared<Variants>();
        if (!decode (resourceName, lookup, decoded->recording, decoded->sampleRate))
        {
            store.variants.erase (resourceName);
            return nullptr;
        }
        decoded->numFrames = decoded->recording.getNumSamples();
        decoded->wanted = wanted;
        // Every slot starts null, and the size is fixed before the object is shared, so an index
        // checked against it stays valid.
        decoded->responses.resize (wanted.size());
        made = std::move (decoded);

        dropExpired (store.variants);
        store.variants[resourceName] = made;
    }

    for (size_t i = 0; i < wanted.size() && makeAll; ++i)
        makeVariant (*made, resourceName, i);
    return made;
}

std::shared_ptr<ImpulseResponseLibrary::Prepared> ImpulseResponseLibrary::getPrepared (
    const juce::String& resourceName, const std::shared_ptr<const Variants>& variants, int index,
    int blockSize, double sampleRate, bool shareable)
{
    if (variants == nullptr || !juce::isPositiveAndBelow (index, (int) variants->responses.size()))
        return nullptr;

    auto& store = getStore();
    const std::lock_guard<std::mutex> guard (store.lock);

    const PreparedKey key{resourceName, index, zuconv::ImpulseResponse::orderForBlockSize (blockSize), sampleRate};
    if (shareable)
    {
        const auto found = store.prepared.find (key);
        if (found != store.prepared.end())
            if (auto existing = found->second.lock())
                return existing;
    }

    // Prepared here, under the store's lock, so that no engine ever prepares a
    // response that another instance may already be using.
    makeVariant (*variants, resourceName, (size_t) index);
    auto made = std::make_shared<Prepared> (variants, index);
    made->getResponse().prepare (blockSize, sampleRate);

    // A copy that is not shareable stays out of the map, so no later caller is handed a response
    // that its engine may re-partition.
    if (shareable)
    {
        dropExpired (store.prepared);
        store.prepared[key] = made;
    }
    return made;
}

const zuconv::ImpulseResponse* ImpulseResponseLibrary::findVariant (const Variants& variants, int index)
{
    // Even a read needs the lock, as another thread may be filling this slot in makeVariant. The
    // pointer lasts only as long as the variants do.
    const std::lock_guard<std::mutex> guard (getStore().lock);
    return juce::isPositiveAndBelow (index, (int) variants.responses.size()) ? variants.responses[(size_t) index].get() : nullptr;
}

bool ImpulseResponseLibrary::probe (const juce::String& resourceName, ResourceLookup lookup, int& numFrames, double& sampleRate)
{
    {
        auto& store = getStore();
        const std::lock_guard<std::mutex> guard (store.lock);
        // Unlike operator[], find leaves no empty entry behind for a name that is merely probed.
        const auto found = store.variants.find (resourceName);
        if (found != store.variants.end())
        {
            if (auto existing = found->second.lock())
            {
                numFrames = existing->numFrames;
                sampleRate = existing->sampleRate;
                return true;
            }
        }
    }

    // The lock is released by now, so parsing the header holds up no other caller. On failure the
    // outputs keep their old values.
    auto reader = openResource (resourceName, lookup);
    if (reader == nullptr)
        return false;
    numFrames = (int) reader->lengthInSamples;
    sampleRate = reader->sampleRate;
    return true;
}

int ImpulseResponseLibrary::historyLengthFor (int numFrames, double fileRate, int blockSize, double sampleRate)
{
    const auto blockLength = 1 << zuconv::ImpulseResponse::orderForBlockSize (juce::jmin (blockSize, zuconv::ImpulseResponse::maxBlockSize));
    // For example, 200000 frames at 44100 played at 48000 become 217688, which rounds up to 2
    // units, or 262144. A very short response is first raised to one block, so the result is at
    // least 131072.
    auto length = (double) numFrames;
    if (!approximatelyEqual (fileRate, sampleRate) && fileRate > 0.0 && sampleRate > 0.0)
        length = std::ceil ((double) numFrames * sampleRate / fileRate);
    length = juce::jmax (length, (double) blockLength);
    constexpr double unit = 131072.0;
    return (int) (std::ceil (length / unit) * unit);
}
} // namespace zufx
