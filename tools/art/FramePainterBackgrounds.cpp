/*
 * Paints two large pictures from the manifest: the editor's backdrop, and the credit screen. The
 * backdrop is built up in layers, from the base gradient through header, panels, screens, control
 * wells and live fields to the captions. Each layer is painted over the earlier ones, so the order
 * of the blocks decides what stays visible. The screen rectangles gathered halfway through are
 * needed again when the fields are drawn. The credit screen instead works out where the editor
 * lies within its own frame and places its text and logo from that rectangle and one shared
 * height.
 */
#include "FramePainter.h"

namespace kelo::art
{
namespace
{
// The module columns of the suite and the single panel of the others.
struct Panel
{
    juce::Rectangle<float> bounds;
    // Serves as the key for the accent colour of the panel's top edge.
    juce::String module;
};

juce::Array<Panel> panelsOf (const ArtManifest& manifest)
{
    juce::Array<Panel> panels;
    const float w = (float) manifest.editorWidth, h = (float) manifest.editorHeight;
    if (manifest.deliverable == "Kelo Pro")
    {
        const char* modules[] = {"dynamics", "tone", "space", "effects"};
        // The columns are 267 wide and start 273 apart, which leaves gaps of 6: the first spans x
        // 3 to 270 and the second starts at 276. They end at y 649, just above the footer strip
        // that paintBackground starts at 652.
        for (int i = 0; i < 4; ++i)
            panels.add ({{3.0f + 273.0f * (float) i, 68.0f, 267.0f, 581.0f}, modules[i]});
        return panels;
    }
    juce::String module = "global";
    // There is no early exit, so the last matching image decides the module; with no match it
    // stays "global".
    for (auto& image : manifest.images)
        if (image.kind == "glow" || image.name == "dyn-knob")
            module = image.module;
    panels.add ({{4.0f, 60.0f, w - 8.0f, h - 66.0f}, module});
    return panels;
}

// Draws a sunken shape: a dark fill with a faint light line along its lower edge. The line stops
// one radius short of each side so that it doesn't run past the rounded corners.
void well (juce::Graphics& g, juce::Rectangle<float> r, float radius)
{
    g.setColour (style::well);
    g.fillRoundedRectangle (r, radius);
    g.setColour (juce::Colours::white.withAlpha (0.045f));
    g.drawLine (r.getX() + radius, r.getBottom() - 0.5f, r.getRight() - radius, r.getBottom() - 0.5f, style::hairline);
}
} // namespace

// A value field's box can run up to the screen's edge; its well keeps a margin
// inside the screen so that the two outlines never touch.
juce::Rectangle<float> insideScreen (juce::Rectangle<float> field, juce::Rectangle<float> screen)
{
    constexpr float margin = 8.0f;
    // The centre decides whether a field belongs to this screen, so a field that merely overlaps
    // its edge is returned untouched.
    if (!screen.contains (field.getCentre()))
        return field;
    const auto inner = screen.reduced (margin);
    const auto kept = field.getIntersection (inner);
    // The trimmed box is used only if at least half of both width and height survive. In a screen
    // 30 high, a field 20 high and centred is cut to 14 and kept; in a screen 25 high only 9 would
    // remain, so the field keeps its full size.
    return kept.getWidth() >= field.getWidth() * 0.5f && kept.getHeight() >= field.getHeight() * 0.5f ? kept : field;
}
void FramePainter::paintBackground (juce::Graphics& g, const ImageSpec& image) const
{
    const auto area = frameArea (image);
    // panelsOf makes the same comparison, so the taller header, the footer and the four columns
    // depend on the same exact name.
    const bool suite = manifest.deliverable == "Kelo Pro";
    const float headerHeight = suite ? 64.0f : 58.0f;

    g.setGradientFill (juce::ColourGradient (style::backdrop.brighter (0.08f), 0.0f, 0.0f, style::backdrop.darker (0.2f), 0.0f, area.getBottom(), false));
    g.fillRect (area);

    // Header bar.
    g.setColour (style::panel.darker (0.25f));
    g.fillRect (area.withHeight (headerHeight));
    g.setColour (style::lineDark);
    // The line takes the last pixel row inside the header, y 63 for the suite and 57 otherwise,
    // and so stays clear of the panels that start at 68 or 60.
    g.fillRect (area.withHeight (1.0f).withY (headerHeight - 1.0f));

    // Module panels, each with its accent along the top edge.
    for (auto& panel : panelsOf (manifest))
    {
        g.setGradientFill (juce::ColourGradient (style::panel.brighter (0.06f), 0.0f, panel.bounds.getY(), style::panel.darker (0.1f), 0.0f,
                                                 panel.bounds.getBottom(), false));
        g.fillRoundedRectangle (panel.bounds, style::radiusPanel);
        g.setColour (style::lineDark);
        g.drawRoundedRectangle (panel.bounds.reduced (0.5f), style::radiusPanel, style::hairline);
        g.setColour (style::accent (panel.module).withAlpha (0.8f));
        // The inset of two corner radii at each end keeps the accent on the straight part of the
        // top edge.
        g.fillRoundedRectangle (panel.bounds.withHeight (2.0f).reduced (style::radiusPanel * 2.0f, 0.0f), 1.0f);
    }
    if (suite)
    {
        g.setColour (style::panel.darker (0.25f));
        g.fillRect (area.withTop (652.0f));
        g.setColour (style::lineDark);
        g.fillRect (area.withTop (652.0f).withHeight (1.0f));
    }

    // Screens: the areas that the modules' screen-off pictures cover.
    juce::Array<juce::Rectangle<float>> screens;
    for (auto& other : manifest.images)
        if (other.name.endsWith ("screen-mod-off") && !other.onCreditScreen)
            for (auto p : other.placements)
            {
                const juce::Rectangle<float> r ((float) p.x, (float) p.y, (float) other.width, (float) other.height);
                // Kept for the value fields further down, which are trimmed against these
                // rectangles; this loop must therefore run before the fields are drawn.
                screens.add (r);
                g.setColour (style::well.brighter (0.06f));
                g.fillRoundedRectangle (r, style::radiusControl);
                g.setColour (style::lineDark);
                g.drawRoundedRectangle (r.reduced (0.5f), style::radiusControl, style::hairline);
            }

    // Wells under the sprite controls: knobs sit in a recess, meters in a slot,
    // linear sliders on a groove along their thumb's path.
    for (auto& other : manifest.images)
    {
        if (other.onCreditScreen)
            continue;
        for (auto p : other.placements)
        {
            const auto origin = p.toFloat();
            if (other.kind == "knob")
            {
                // The well follows the ring, inside the margin the knob leaves.
                const float whole = (float) juce::jmin (other.width, other.height);
                // The lower bound keeps the diameter positive when the margins use up the whole
                // frame. A 60 by 80 frame with margin 6 gives 48, so the well is 50 across and
                // shows a rim of 1 around the ring.
                const float d = juce::jmax (1.0f, whole - 2.0f * (float) other.margin);
                // Half the shorter side is used for y, so in a frame taller than wide the well
                // sits in the top square: at (30, 30) for 60 by 80.
                const auto c = origin + juce::Point<float> ((float) other.width * 0.5f, whole * 0.5f);
                g.setColour (style::well.withAlpha (0.9f));
                g.fillEllipse (juce::Rectangle<float> (d + 2.0f, d + 2.0f).withCentre (c));
                g.setColour (juce::Colours::white.withAlpha (0.04f));
                g.drawEllipse (juce::Rectangle<float> (d + 2.0f, d + 2.0f).withCentre (c).reduced (0.5f), style::hairline);
            }
            else if (other.kind == "meter")
            {
                well (g, meterSlot (other).translated (origin.x, origin.y).expanded (0.5f), 1.0f);
            }
            else if (other.kind == "slider" && other.track.isValid())
            {
                // Both ends are centres of the thumb, not its corners: the start rectangle gives
                // the thumb's size, and moving it to the end position gives the other centre. A 20
                // by 10 thumb going from (5, 100) to (5, 10) runs between (15, 105) and (15, 15),
                // a groove 90 long.
                const auto a = other.track.start.toFloat().getCentre() + origin;
                const auto b = other.track.start.toFloat().withPosition (other.track.end.toFloat()).getCentre() + origin;
                const bool vertical = other.height > other.width;
                // The lengths are plain differences, so a vertical track has to start at the
                // bottom and a horizontal one at the left.
                const auto groove = vertical ? juce::Rectangle<float> (a.x - 2.5f, b.y, 5.0f, a.y - b.y)
                                             : juce::Rectangle<float> (a.x, a.y - 2.5f, b.x - a.x, 5.0f);
                well (g, groove, 2.5f);
                // The centre mark is 14 long across a groove of 5, so 4.5 shows on each side. It
                // has to follow the well, which would otherwise cover its middle.
                if (other.bipolar)
                {
                    g.setColour (style::line);
                    const auto mid = (a + b) * 0.5f;
                    if (vertical)
                        g.fillRect (juce::Rectangle<float> (mid.x - 7.0f, mid.y - 0.5f, 14.0f, 1.0f));
                    else
                        g.fillRect (juce::Rectangle<float> (mid.x - 0.5f, mid.y - 7.0f, 1.0f, 14.0f));
                }
            }
        }
    }

    // Passes the field through each screen in turn, feeding the result of one into the next;
    // screens that don't hold its centre leave it as it is.
    const auto insideScreens = [&screens] (juce::Rectangle<float> field)
    {
        for (auto& screen : screens)
            field = insideScreen (field, screen);
        return field;
    };

    // Live widgets get a field to sit in.
    for (auto& field : manifest.fields)
    {
        const auto r = field.bounds.toFloat();
        if (field.kind == "SimpleVolumeMeter")
            well (g, r.expanded (1.0f), 2.0f);
        else if (field.kind == "EQCurveView")
        {
            well (g, r, style::radiusControl);
            g.setColour (style::lineDark.withAlpha (0.7f));
            // Three lines at the quarters and, below, five at the sixths divide the view into 24
            // cells. The outer edges get no line, and the ends stop 4 short of the border.
            for (int i = 1; i < 4; ++i)
                g.fillRect (juce::Rectangle<float> (r.getX() + 4.0f, r.getY() + r.getHeight() * (float) i / 4.0f, r.getWidth() - 8.0f, 1.0f));
            for (int i = 1; i < 6; ++i)
                g.fillRect (juce::Rectangle<float> (r.getX() + r.getWidth() * (float) i / 6.0f, r.getY() + 4.0f, 1.0f, r.getHeight() - 8.0f));
        }
        else if (field.kind == "PresetName")
        {
            g.setColour (style::well);
            g.fillRoundedRectangle (r, style::radiusControl);
            g.setColour (style::line);
            g.drawRoundedRectangle (r.reduced (0.5f), style::radiusControl, style::hairline);
        }
        else
        {
            g.setColour (style::well.withAlpha (0.85f));
            // Only this fallback branch trims against the screens; the kinds named above are drawn
            // from their own bounds.
            g.fillRoundedRectangle (insideScreens (r), style::radiusSmall);
        }
    }

    // Captions under or beside their controls.
    for (auto& caption : manifest.captions)
    {
        const auto r = caption.bounds.toFloat();
        g.setColour (style::text.withAlpha (0.85f));
        g.setFont (fonts.fitted (ArtFonts::semiBold, r.getHeight() * 0.92f, caption.text, r.getWidth(), 0.08f));
        // The last argument turns ellipses off, so a caption relies on the font chosen above to
        // fit its box.
        g.drawText (caption.text, r, juce::Justification::centred, false);
    }
}

void FramePainter::paintCreditScreen (juce::Graphics& g, const ImageSpec& image) const
{
    const auto area = frameArea (image);
    // The gradient is radial: it is brightest at 35 percent of the height and reaches its dark
    // colour at a distance equal to the remaining 65 percent.
    g.setGradientFill (juce::ColourGradient (style::panel, area.getCentreX(), area.getHeight() * 0.35f, style::backdrop.darker (0.3f),
                                             area.getCentreX(), area.getBottom(), true));
    g.fillRect (area);

    // The credit screen may be larger than the editor (the suite's sits at -34, -13).
    const auto at = image.placements.isEmpty() ? juce::Point<int>() : image.placements[0];
    // Negating the placement turns it into the editor's corner in this picture's coordinates: -34,
    // -13 gives 34, 13. Text is placed from this rectangle, so it lines up with the editor even
    // when the picture is larger.
    const auto editor = juce::Rectangle<float> ((float) -at.x, (float) -at.y, (float) manifest.editorWidth, (float) manifest.editorHeight);

    // Size row caption at the top, the logo in the upper middle, the maker below
    // the version line (which the editor writes live at y 241 or so).
    float versionY = 241.0f;
    // A button can only pull the height up: one at y 280 gives 220, while one at 301 or lower
    // leaves 241. The two deliverables named below replace the result whatever the buttons say.
    for (auto& other : manifest.images)
        if (other.name == "pdf-button" && !other.placements.isEmpty())
            versionY = juce::jmin (versionY, (float) other.placements[0].y - 60.0f);
    if (manifest.deliverable == "Kelo Comp")
        versionY = 207.0f;
    if (manifest.deliverable == "Kelo DS")
        versionY = 176.0f;

    // The logo's bottom edge stays 44 above versionY whatever its height. At 241 it spans 123 to
    // 197; below 164 it shrinks instead, which holds its top at 46, clear of the size caption
    // ending at 18.
    const float logoHeight = juce::jmin (74.0f, versionY - 90.0f);
    const auto logo = juce::Rectangle<float> (logoHeight * 2.35f, logoHeight).withCentre ({editor.getCentreX(), editor.getY() + versionY - logoHeight * 0.5f - 44.0f});
    paintLogo (g, logo, 0.0f);

    g.setColour (style::text.withAlpha (0.6f));
    g.setFont (fonts.get (ArtFonts::medium, 11.0f).withExtraKerningFactor (0.15f));
    g.drawText ("INTERFACE SIZE", juce::Rectangle<float> (editor.getX(), editor.getY() + 4.0f, editor.getWidth(), 14.0f), juce::Justification::centred, false);

    g.setColour (style::text.withAlpha (0.75f));
    g.setFont (fonts.get (ArtFonts::regular, 13.0f));
    g.drawText ("Vesk Audio", juce::Rectangle<float> (editor.getX(), editor.getY() + versionY + 36.0f, editor.getWidth(), 18.0f),
                juce::Justification::centred, false);
    g.setColour (style::line);
    g.fillRect (juce::Rectangle<float> (editor.getCentreX() - 40.0f, editor.getY() + versionY + 62.0f, 80.0f, 1.0f));

    const auto& d = manifest.deliverable;
    // The last text is the fallback for every name not compared here, so a new deliverable needs
    // its own branch to get a different line.
    const juce::String role = d == "Kelo Pro" ? "Vocal channel suite" : d == "Kelo Space" ? "Reverb and delay for vocals"
                                                                    : d == "Kelo Tone"    ? "Vocal equaliser and air"
                                                                    : d == "Kelo SFX"     ? "Vocal effects"
                                                                    : d == "Kelo Comp"    ? "Vocal dynamics"
                                                                                          : "Vocal de-esser";
    g.setColour (style::text.withAlpha (0.8f));
    g.setFont (fonts.get (ArtFonts::mediumItalic, 13.0f));
    // Hangs from the logo's bottom edge and ends 20 above versionY, which leaves room for the live
    // version line.
    g.drawText (role, juce::Rectangle<float> (editor.getX(), logo.getBottom() + 6.0f, editor.getWidth(), 18.0f), juce::Justification::centred, false);

    g.setColour (style::text.withAlpha (0.45f));
    g.setFont (fonts.get (ArtFonts::regular, 10.0f));
    g.drawText ("Type: Inter, SIL Open Font License 1.1", juce::Rectangle<float> (editor.getX(), editor.getBottom() - 20.0f, editor.getWidth(), 14.0f),
                juce::Justification::centred, false);
}
} // namespace kelo::art
