/*
 * Supplies the art tests with the table of deliverables and turns an entry into files, a parsed
 * manifest or raw JSON. Paths start from two directories fixed at build time, one for sources and
 * one for art, and the entry's folder name selects the subfolder in both.
 */
#include "ArtTestSupport.h"

#include "ExpectedImages.h"

#include <gtest/gtest.h>

namespace kelotest::art
{
const std::vector<Deliverable>& deliverables()
{
    // Built on the first call and shared afterwards, so references to the entries stay valid for
    // the whole run.
    static const std::vector<Deliverable> all{
        {"pro", "Kelo Pro", 1094, 700, 202, proImages},
        {"space", "Kelo Space", 420, 633, 88, spaceImages},
        {"tone", "Kelo Tone", 420, 625, 76, toneImages},
        {"sfx", "Kelo SFX", 420, 521, 69, sfxImages},
        {"comp", "Kelo Comp", 420, 560, 68, compImages},
        {"ds", "Kelo DS", 420, 417, 43, dsImages},
    };
    return all;
}

juce::File manifestFile (const Deliverable& d)
{
    return juce::File (KELO_SOURCE_DIR).getChildFile ("resources").getChildFile (d.folder).getChildFile ("art/manifest.json");
}

juce::File artFolder (const Deliverable& d)
{
    return juce::File (KELO_ART_DIR).getChildFile (d.folder);
}

kelo::art::ArtManifest loadManifest (const Deliverable& d)
{
    kelo::art::ArtManifest manifest;
    juce::String error;
    // A parse error is recorded without stopping the caller, which still receives the manifest
    // object and goes on with its own checks.
    if (!kelo::art::ArtManifest::parse (manifestFile (d).loadFileAsString(), manifest, error))
        ADD_FAILURE() << d.folder << ": " << error;
    return manifest;
}

juce::var loadManifestJson (const Deliverable& d)
{
    return juce::JSON::parse (manifestFile (d).loadFileAsString());
}

juce::Point<int> pngSize (const juce::File& file)
{
    juce::MemoryBlock data;
    // The size ends at byte 24: 8 bytes of signature, 4 of chunk length, 4 of chunk type, then 4
    // each for width and height. Shorter or unreadable files give (0, 0).
    if (!file.loadFileAsData (data) || data.getSize() < 24)
        return {};
    const auto* b = static_cast<const juce::uint8*> (data.getData());
    const auto be32 = [b] (int at)
    { return (int) juce::ByteOrder::bigEndianInt (b + at); };
    return {be32 (16), be32 (20)};
}
} // namespace kelotest::art
