#pragma once

#include "tools/art/ArtManifest.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace kelotest::art
{
// One deliverable's art: its manifest folder, its name, its editor size and how
// many images its resource set lists.
struct Deliverable
{
    const char* folder;
    const char* name;
    int width, height, imageCount;
    const char* expectedImages;
};

const std::vector<Deliverable>& deliverables();

juce::File manifestFile (const Deliverable&);
juce::File artFolder (const Deliverable&);

kelo::art::ArtManifest loadManifest (const Deliverable&);
juce::var loadManifestJson (const Deliverable&);

// Width and height from a PNG's header (the IHDR chunk after the signature).
juce::Point<int> pngSize (const juce::File&);
} // namespace kelotest::art
