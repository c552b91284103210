/*
 * Turns the JSON manifest of images into an ArtManifest and looks images up by name. Each entry
 * becomes an ImageSpec, while the captions and fields listed inside entries are gathered into
 * lists shared by the whole manifest. Parsing stops at the first invalid entry and reports it
 * through the error string.
 */
#include "ArtManifest.h"

namespace kelo::art
{
namespace
{
juce::Point<int> pointFrom (const juce::var& v)
{
    return {(int) v[0], (int) v[1]};
}

juce::Rectangle<int> rectangleFrom (const juce::var& v)
{
    return {(int) v[0], (int) v[1], (int) v[2], (int) v[3]};
}
} // namespace

// The first match wins, as parse does not reject duplicate names. The pointer refers into images,
// so it holds only while that list is unchanged.
const ImageSpec* ArtManifest::find (const juce::String& name) const
{
    for (auto& image : images)
        if (image.name == name)
            return &image;
    return nullptr;
}

bool ArtManifest::parse (const juce::String& json, ArtManifest& result, juce::String& error)
{
    juce::var root;
    const auto parsed = juce::JSON::parse (json, root);
    if (parsed.failed())
    {
        error = "manifest is not valid JSON: " + parsed.getErrorMessage();
        return false;
    }
    if (!root.isObject() || !root["images"].isArray())
    {
        error = "manifest has no \"images\" list";
        return false;
    }

    // Cleared only once the root has been checked: earlier failures leave the caller's result
    // untouched, while a bad image later leaves it partly filled.
    result = {};
    result.deliverable = root["deliverable"].toString();
    result.editorWidth = (int) root["editor"]["width"];
    result.editorHeight = (int) root["editor"]["height"];

    for (auto& item : *root["images"].getArray())
    {
        ImageSpec spec;
        spec.name = item["name"].toString();
        spec.kind = item["kind"].toString();
        spec.module = item["module"].toString();
        spec.text = item["text"].toString();
        spec.tooltip = item["tooltip"].toString();
        spec.columns = (int) item["columns"];
        spec.rows = (int) item["rows"];
        spec.width = (int) item["width"];
        spec.height = (int) item["height"];
        spec.bipolar = (bool) item["bipolar"];
        spec.margin = juce::jmax (0, (int) item["margin"]);
        // Kept within the frame: for a 100 by 50 image, [120, -5] becomes (100, 0). Without
        // exactly two values the default plate stays.
        if (const auto* plate = item["plate"].getArray(); plate != nullptr && plate->size() == 2)
            spec.plate = {juce::jlimit (0, spec.width, (int) (*plate)[0]), juce::jlimit (0, spec.height, (int) (*plate)[1])};
        spec.onCreditScreen = item["on"].toString() == "credit-screen";

        // A missing number reads as 0, so an absent grid or frame size is caught here too.
        if (spec.name.isEmpty() || spec.columns < 1 || spec.rows < 1 || spec.width < 1 || spec.height < 1)
        {
            error = "image \"" + spec.name + "\" needs a name, a grid and a frame size of at least 1";
            return false;
        }

        if (auto* places = item["at"].getArray())
            for (auto& p : *places)
                spec.placements.add (pointFrom (p));

        const auto& track = item["track"];
        if (track.isObject())
        {
            spec.track.start = rectangleFrom (track["start"]);
            spec.track.end = pointFrom (track["end"]);
            spec.track.inverted = (bool) track["inverted"];
        }

        // These go to the manifest rather than the spec, so they keep no link to the image that
        // listed them.
        if (auto* captions = item["captions"].getArray())
            for (auto& c : *captions)
                result.captions.add ({c["text"].toString(), rectangleFrom (c["box"])});

        if (auto* fields = item["fields"].getArray())
            for (auto& f : *fields)
                result.fields.add ({f["kind"].toString(), rectangleFrom (f["box"])});

        result.images.add (spec);
    }
    return true;
}
} // namespace kelo::art
