/*
 * A lookup hands out a cached image or stores a freshly decoded one, and reference counts alone
 * tell which stored images are still in use. Each hit or insertion stamps its slot from one shared
 * counter, and trimming evicts the lowest stamp among images that only the map holds. Trimming
 * runs before the insertion, so the newcomer cannot be picked as its own victim.
 */
#include "ui/DecodedImageCache.h"

DecodedImageCache::DecodedImageCache (size_t budgetBytesForUnheldImages)
    : budget (budgetBytesForUnheldImages)
{
}

size_t DecodedImageCache::bytesOf (const juce::Image& image) noexcept
{
    if (image.isNull())
        return 0;
    return (size_t) image.getWidth() * (size_t) image.getHeight() * (image.isARGB() ? 4u : image.isRGB() ? 3u
                                                                                                         : 1u);
}

bool DecodedImageCache::isHeldElsewhere (const Slot& slot) noexcept
{
    // The slot's own reference counts as one, so two or more mean that somebody outside shares the
    // pixels.
    return slot.image.getReferenceCount() > 1;
}

const juce::Image* DecodedImageCache::find (const Key& key)
{
    const auto it = slots.find (key);
    if (it == slots.end())
        return nullptr;
    it->second.lastUse = ++useCounter;
    return &it->second.image;
}

juce::Image DecodedImageCache::add (const Key& key, juce::Image image)
{
    if (image.isNull())
        return image;

    trimToBudget (bytesOf (image));
    slots[key] = {image, ++useCounter};
    return image;
}

void DecodedImageCache::trimToBudget (size_t room)
{
    // Room for the new image, which its caller will let go of sooner or later: the
    // least recently used of the images nobody holds go first.
    auto unheld = getUnheldBytes();
    // With 6 MB unheld, a 3 MB newcomer and a budget of 8 MB, images go until at most 5 MB stay
    // unheld.
    while (unheld + room > budget)
    {
        auto oldest = slots.end();
        for (auto it = slots.begin(); it != slots.end(); ++it)
            if (!isHeldElsewhere (it->second) && (oldest == slots.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        // No unheld image is left to drop: the new one still goes in, even if it exceeds the
        // budget by itself.
        if (oldest == slots.end())
            return;
        unheld -= bytesOf (oldest->second.image);
        slots.erase (oldest);
    }
}

void DecodedImageCache::releaseUnheld()
{
    for (auto it = slots.begin(); it != slots.end();)
        it = isHeldElsewhere (it->second) ? std::next (it) : slots.erase (it);
}

size_t DecodedImageCache::getBytes() const
{
    size_t total = 0;
    for (const auto& slot : slots)
        total += bytesOf (slot.second.image);
    return total;
}

size_t DecodedImageCache::getUnheldBytes() const
{
    size_t total = 0;
    for (const auto& slot : slots)
        if (!isHeldElsewhere (slot.second))
            total += bytesOf (slot.second.image);
    return total;
}
