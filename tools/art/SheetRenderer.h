#pragma once

#include "FramePainter.h"

namespace kelo::art
{
// Draws whole sprite sheets, one frame at a time under a scale transform (so
// 2x is twice the pixels of the same vectors, never an upscaled bitmap), and
// writes them and the review sheets as PNG.
class SheetRenderer
{
public:
    explicit SheetRenderer (const FramePainter& painter);

    // The whole sheet at scale 1 or 2: columns x width by rows x height, times the scale.
    juce::Image render (const ImageSpec& image, int scale) const;

    // A review page of one deliverable: every image at 1x, sheets shown by a few
    // frames of each look, on the editor's backdrop.
    juce::Image contactSheet (const ArtManifest& manifest, const ArtFonts& fonts) const;

    // The editor as a user first sees it: the background with one frame of every
    // placed control, at the given scale (for review and the README).
    juce::Image editorPreview (const ArtManifest& manifest, int scale) const;

    // The PNG a deliverable embeds (JUCE's writer, its compression and filters).
    static bool writePng (const juce::Image& image, const juce::File& file);

    // The same pixels for a file that only people and the art tests read (a sheet
    // that is embedded frame by frame, the review pages): quickest compression and
    // no filtering, several times faster than writePng for a larger file.
    static bool writeReviewPng (const juce::Image& image, const juce::File& file);

private:
    const FramePainter& painter;
};
} // namespace kelo::art
