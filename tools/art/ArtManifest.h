#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kelo::art
{
// A linear slider's thumb path in frame coordinates: the thumb rectangle at the
// lowest value and the corner it reaches at the highest.
struct ThumbTrack
{
    juce::Rectangle<int> start;
    juce::Point<int> end;
    bool inverted = false;

    bool isValid() const noexcept { return !start.isEmpty(); }
};

// One image of a deliverable as its manifest describes it: one frame's size at
// 1x and the grid the frames are cut from.
struct ImageSpec
{
    juce::String name, kind, module, text, tooltip;
    int columns = 1, rows = 1, width = 0, height = 0;
    bool bipolar = false;
    bool onCreditScreen = false;
    int margin = 0;         // left unpainted around a knob's ring, where frames overlap
    juce::Point<int> plate; // a text button's visible size, top-left in its frame; 0: the frame

    ThumbTrack track;
    juce::Array<juce::Point<int>> placements; // top-left corners in the editor

    int sheetWidth() const noexcept { return columns * width; }
    int sheetHeight() const noexcept { return rows * height; }
};

// A caption painted into a background: text inside its box, in editor coordinates.
struct Caption
{
    juce::String text;
    juce::Rectangle<int> bounds;
};

// A live widget that the background frames: a preset name, a value field, a
// drawn meter, the EQ view.
struct Field
{
    juce::String kind;
    juce::Rectangle<int> bounds;
};

// The art manifest of one deliverable (resources/<deliverable>/art/manifest.json):
//
//   {"deliverable": "Kelo Pro", "editor": {"width": W, "height": H}, "images": [ ... ]}
//
// Each image has "name", "kind" (knob, slider, meter, button, icon, label, background,
// header, glow, tooltip, overlay, other), "columns" and "rows" of its grid, "width" and
// "height" of ONE frame at 1x, "module" (dynamics, deesser, tone, space, effects,
// global) and, where it shows words, "text" (mode name, caption; a tooltip's title)
// and "tooltip" (a tooltip's text). Optional keys: "at" (the editor positions where
// the layout puts it), "on": "credit-screen", "track" (a linear slider's thumb
// rectangle at the lowest value, the corner it reaches at the highest, "inverted"),
// "bipolar" (the value arc grows from the middle), "margin" (pixels a knob leaves
// unpainted on each side, where the layout lets two frames overlap), "plate" ([w, h]:
// a text button drawn smaller than its frame, top-left, so that buttons whose frames
// differ in size look alike), "placed": false with "why" (an
// image no layout places), and on the background "fields" (live widgets it frames)
// and "captions" (texts it carries, each with its "box").
struct ArtManifest
{
    juce::String deliverable;
    int editorWidth = 0, editorHeight = 0;
    juce::Array<ImageSpec> images;
    juce::Array<Caption> captions;
    juce::Array<Field> fields;

    const ImageSpec* find (const juce::String& name) const;

    // Parses the manifest's JSON; on failure returns false with a message.
    static bool parse (const juce::String& json, ArtManifest& result, juce::String& error);
};
} // namespace kelo::art
