/*
 * Compares each deliverable's art manifest with the tables in the test support and with itself. A
 * text table of expected images is parsed into rows, which are looked up in the parsed manifest;
 * the raw JSON is then walked the other way, so an image missing from the table is noticed too.
 * Further tests use the same manifests for geometry (placements, fields and captions against the
 * editor's size) and for the texts of mode icons. The last test needs no deliverable and feeds
 * broken JSON straight to the parser.
 */
#include "ArtTestSupport.h"
#include "tools/art/Pictograms.h"

#include <gtest/gtest.h>

namespace kelotest::art
{
namespace
{
// One row of the expected table. A width of -1 means that the table states no frame size, so the
// size comparison is skipped for that image.
struct Expected
{
    juce::String name;
    int columns = 0, rows = 0, width = -1, height = -1;
};

// Reads lines of three tokens parted by single spaces: name, grid and frame size. For example
// "knob 2x128 40x42" becomes 2 columns, 128 rows, width 40 and height 42. Lines with another
// number of tokens, blank ones among them, are dropped without a message.
juce::Array<Expected> parseExpected (const char* table)
{
    juce::Array<Expected> rows;
    for (auto line : juce::StringArray::fromLines (table))
    {
        const auto parts = juce::StringArray::fromTokens (line.trim(), " ", "");
        if (parts.size() != 3)
            continue;
        Expected e;
        e.name = parts[0];
        e.columns = parts[1].upToFirstOccurrenceOf ("x", false, false).getIntValue();
        e.rows = parts[1].fromFirstOccurrenceOf ("x", false, false).getIntValue();
        // A dash leaves width and height at -1.
        if (parts[2] != "-")
        {
            e.width = parts[2].upToFirstOccurrenceOf ("x", false, false).getIntValue();
            e.height = parts[2].fromFirstOccurrenceOf ("x", false, false).getIntValue();
        }
        rows.add (e);
    }
    return rows;
}

// Tells which images a caption must not touch. Backgrounds, glows, tooltips and overlays may lie
// under or over text, and images on the credit screen are left out as well; what remains counts as
// a control.
bool isControl (const kelo::art::ImageSpec& image)
{
    return image.kind != "background" && image.kind != "glow" && image.kind != "tooltip" && image.kind != "overlay" && !image.onCreditScreen;
}
} // namespace

// Every image that a layout places or a grid table names is in the manifest with
// that grid and the layout's frame size; every other image says why it is drawn.
TEST (ArtManifests, HoldEveryPlacedImageWithItsGridAndFrameSize)
{
    for (auto& d : deliverables())
    {
        SCOPED_TRACE (d.folder);
        const auto manifest = loadManifest (d);
        EXPECT_EQ (manifest.deliverable, juce::String (d.name));
        EXPECT_EQ (manifest.images.size(), d.imageCount);
        EXPECT_EQ (manifest.editorWidth, d.width);
        EXPECT_EQ (manifest.editorHeight, d.height);

        const auto expected = parseExpected (d.expectedImages);
        juce::StringArray expectedNames;
        for (auto& e : expected)
        {
            expectedNames.add (e.name);
            const auto* image = manifest.find (e.name);
            // The pointer is dereferenced below, so a missing image has to end the test here; the
            // deliverables after it are then not checked in that run.
            ASSERT_NE (image, nullptr) << e.name;
            EXPECT_EQ (image->columns, e.columns) << e.name;
            EXPECT_EQ (image->rows, e.rows) << e.name;
            if (e.width >= 0)
            {
                EXPECT_EQ (image->width, e.width) << e.name;
                EXPECT_EQ (image->height, e.height) << e.name;
            }
        }

        juce::StringArray seen;
        // The raw JSON is read as well, because "placed" and "why" are taken from it directly and
        // a name that occurs twice is visible in it.
        const auto json = loadManifestJson (d);
        for (auto& item : *json["images"].getArray())
        {
            const auto name = item["name"].toString();
            EXPECT_FALSE (seen.contains (name)) << "twice: " << name;
            seen.add (name);
            // A missing "placed" is not a bool and therefore explains nothing. An image outside
            // the table needs an explicit false together with a non-empty reason.
            const bool explained = item["placed"].isBool() && !(bool) item["placed"] && item["why"].toString().isNotEmpty();
            EXPECT_TRUE (expectedNames.contains (name) || explained) << name << " is drawn but neither placed nor explained";
        }
    }
}

// Placed pictures stay inside the editor (the credit screen may overhang it), and
// no caption of a background lies on a control.
TEST (ArtManifests, PicturesFitTheEditorAndCaptionsKeepOffTheControls)
{
    for (auto& d : deliverables())
    {
        SCOPED_TRACE (d.folder);
        const auto manifest = loadManifest (d);
        const juce::Rectangle<int> editor (0, 0, d.width, d.height);
        juce::Array<juce::Rectangle<int>> controls;
        for (auto& image : manifest.images)
            for (auto at : image.placements)
            {
                // The placement is the top-left corner and the size is that of one frame, not of
                // the whole sheet.
                const juce::Rectangle<int> bounds (at.x, at.y, image.width, image.height);
                // The suite's credit screen is larger than the editor; the single-module
                // layouts put two tooltips 2 pixels past the right edge, which the cards
                // keep clear.
                const auto room = image.kind == "tooltip" ? editor.expanded (2, 0) : editor;
                // For a 420 pixel wide editor a tooltip may span x from -2 to 422, while its top
                // and bottom keep the editor's limits.
                EXPECT_TRUE (image.name == "credit-screen" || room.contains (bounds)) << image.name << " at " << at.toString();
                if (isControl (image))
                    controls.add (bounds);
            }
        // Fields are added after the images so that the caption check below covers both.
        for (auto& field : manifest.fields)
            controls.add (field.bounds);

        // Without captions the loop below would pass without having compared anything.
        EXPECT_FALSE (manifest.captions.isEmpty());
        for (auto& caption : manifest.captions)
        {
            EXPECT_TRUE (editor.contains (caption.bounds)) << caption.text;
            // Rectangles that merely share an edge do not intersect, so a caption may end exactly
            // where a control begins.
            for (auto& control : controls)
                EXPECT_FALSE (caption.bounds.intersects (control)) << caption.text << " overlaps " << control.toString();
        }
    }
}

// Every mode icon names a mode that has a pictogram, and no two modes of a
// module share one.
TEST (ArtManifests, EveryModeIconHasItsOwnPictogram)
{
    const auto known = kelo::art::Pictograms::modes();
    for (auto& d : deliverables())
    {
        SCOPED_TRACE (d.folder);
        // The list starts empty for each deliverable, so two modules may use the same pictogram.
        juce::StringArray modes;
        // The loop binds to a member of the returned manifest, which keeps that temporary alive
        // until the loop ends.
        for (auto& image : loadManifest (d).images)
            if (image.kind == "icon")
            {
                EXPECT_TRUE (known.contains (image.text)) << image.name << ": " << image.text;
                EXPECT_FALSE (modes.contains (image.text)) << image.name << ": " << image.text;
                modes.add (image.text);
            }
    }
}

TEST (ArtManifest, RefusesBrokenManifestsWithAMessage)
{
    // In order: text that is no JSON, an object without images, a zero width, an empty name and a
    // negative column count.
    const char* broken[] = {
        "not json",
        "{\"deliverable\": \"Kelo DS\"}",
        "{\"images\": [{\"name\": \"knob\", \"columns\": 2, \"rows\": 128, \"width\": 0, \"height\": 40}]}",
        "{\"images\": [{\"name\": \"\", \"columns\": 1, \"rows\": 1, \"width\": 4, \"height\": 4}]}",
        "{\"images\": [{\"name\": \"knob\", \"columns\": -1, \"rows\": 1, \"width\": 4, \"height\": 4}]}",
    };
    for (auto* json : broken)
    {
        kelo::art::ArtManifest manifest;
        // A fresh string for each case, so a message from an earlier failure cannot satisfy the
        // check.
        juce::String error;
        EXPECT_FALSE (kelo::art::ArtManifest::parse (json, manifest, error)) << json;
        EXPECT_TRUE (error.isNotEmpty()) << json;
    }
}
} // namespace kelotest::art
