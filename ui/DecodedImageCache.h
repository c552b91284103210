#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <tuple>

/** The graphics store's decoded images: whole images and single frames, kept
    while somebody holds them (a widget keeps what it shows) and, of those nobody
    holds, only the most recently used up to a byte budget, so that a knob turned
    back and forth or a moving meter does not decode its frames again and again,
    while an editor's art never grows to whole decoded sheets. Message thread only. */
class DecodedImageCache
{
public:
    /** An image of the store: an owner (its image entry), a scale index and a frame
        index (-1 for the whole image). */
    struct Key
    {
        const void* owner = nullptr;
        int scaleIndex = 0, frameIndex = -1;

        bool operator<(const Key& other) const noexcept
        {
            return std::tie (owner, scaleIndex, frameIndex) < std::tie (other.owner, other.scaleIndex, other.frameIndex);
        }
    };

    static constexpr size_t defaultBudgetBytes = 8 * 1024 * 1024;

    explicit DecodedImageCache (size_t budgetBytesForUnheldImages = defaultBudgetBytes);

    /** The image under key, decoded by decode() on a miss. A null image is not kept. */
    template <typename Decode>
    juce::Image get (const Key& key, Decode&& decode)
    {
        if (const auto* hit = find (key))
            return *hit;
        return add (key, decode());
    }

    /** Forgets every image that nobody else holds (an editor closed). */
    void releaseUnheld();

    /** Bytes of the decoded pixels kept, all of them or only those nobody else holds. */
    size_t getBytes() const;
    size_t getUnheldBytes() const;

    static size_t bytesOf (const juce::Image& image) noexcept;

private:
    struct Slot
    {
        juce::Image image;
        juce::uint64 lastUse = 0;
    };
    const juce::Image* find (const Key& key);
    juce::Image add (const Key& key, juce::Image image);
    static bool isHeldElsewhere (const Slot& slot) noexcept;
    void trimToBudget (size_t room);

    std::map<Key, Slot> slots;
    size_t budget;
    juce::uint64 useCounter = 0;
};
