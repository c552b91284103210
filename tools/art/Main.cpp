// kelo_art: draws every image of one deliverable's art manifest at 1x and 2x.
//
//   kelo_art --manifest <manifest.json> --fonts <folder of Inter-*.otf> --out <folder>
//            [--contact-sheet <file.png>] [--preview <file.png>]
//
// Writes <name>.png and <name>@2x.png for every image and a copy of the manifest
// as art-manifest.json into the output folder; for a sheet of more than one frame
// also <name>.frames and <name>@2x.frames, the same frames packed so that each
// decodes alone (what the deliverables embed). The same inputs give the same bytes.
#include "ArtManifest.h"
#include "FramePainter.h"
#include "Pictograms.h"
#include "SheetRenderer.h"
#include "ui/FramePack.h"

#include <iostream>

namespace
{
juce::String argumentAfter (const juce::StringArray& args, const juce::String& flag)
{
    const int i = args.indexOf (flag);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : juce::String();
}

int fail (const juce::String& message)
{
    std::cerr << "kelo_art: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto manifestPath = argumentAfter (args, "--manifest");
    const auto fontFolder = argumentAfter (args, "--fonts");
    const auto outPath = argumentAfter (args, "--out");
    const auto contactPath = argumentAfter (args, "--contact-sheet");
    const auto previewPath = argumentAfter (args, "--preview");
    if (manifestPath.isEmpty() || fontFolder.isEmpty() || outPath.isEmpty())
        return fail ("usage: kelo_art --manifest <file> --fonts <folder> --out <folder> [--contact-sheet <file>] [--preview <file>]");

    const juce::File manifestFile (manifestPath);
    if (!manifestFile.existsAsFile())
        return fail ("no manifest at " + manifestPath);

    kelo::art::ArtManifest manifest;
    juce::String error;
    if (!kelo::art::ArtManifest::parse (manifestFile.loadFileAsString(), manifest, error))
        return fail (manifestPath + ": " + error);

    for (auto& image : manifest.images)
        if (image.kind == "icon" && !kelo::art::Pictograms::modes().contains (image.text))
            return fail (manifestPath + ": no pictogram for the mode \"" + image.text + "\" of " + image.name);

    kelo::art::ArtFonts fonts;
    if (!fonts.load (juce::File (fontFolder), error))
        return fail (error);

    const juce::File out (outPath);
    if (!out.createDirectory())
        return fail ("cannot create " + outPath);

    kelo::art::FramePainter painter (manifest, fonts);
    kelo::art::SheetRenderer renderer (painter);
    for (auto& image : manifest.images)
        for (int scale : {1, 2})
        {
            const auto stem = image.name + (scale == 2 ? "@2x" : "");
            const auto sheet = renderer.render (image, scale);
            // A sheet of several frames is embedded as its pack; the sheet's own file is for review.
            const bool packed = image.columns * image.rows > 1;
            const auto file = out.getChildFile (stem + ".png");
            if (!(packed ? kelo::art::SheetRenderer::writeReviewPng (sheet, file) : kelo::art::SheetRenderer::writePng (sheet, file)))
                return fail ("cannot write " + file.getFullPathName());
            if (packed)
            {
                const auto pack = out.getChildFile (stem + FramePack::fileExtension);
                const auto packed = FramePack::pack (sheet, image.columns, image.rows);
                if (!pack.replaceWithData (packed.getData(), packed.getSize()))
                    return fail ("cannot write " + pack.getFullPathName());
            }
        }

    if (!manifestFile.copyFileTo (out.getChildFile ("art-manifest.json")))
        return fail ("cannot copy the manifest into " + outPath);

    if (contactPath.isNotEmpty() && !kelo::art::SheetRenderer::writeReviewPng (renderer.contactSheet (manifest, fonts), juce::File (contactPath)))
        return fail ("cannot write " + contactPath);
    if (previewPath.isNotEmpty())
        for (int scale : {1, 2})
        {
            const auto file = juce::File (previewPath).getSiblingFile (juce::File (previewPath).getFileNameWithoutExtension() + (scale == 2 ? "@2x.png" : ".png"));
            if (!kelo::art::SheetRenderer::writeReviewPng (renderer.editorPreview (manifest, scale), file))
                return fail ("cannot write " + file.getFullPathName());
        }
    return 0;
}
