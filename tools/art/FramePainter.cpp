/*
 * Draws one frame of a sprite sheet at a time, from the description in the manifest and the shared
 * colours and fonts. The entry point picks a painter by the image's kind. Knobs, sliders and
 * meters first turn the grid cell into a value from 0 to 1 and a look, while buttons turn the row
 * into lit, pressed and disabled flags. Several painters then branch again on the image's name, so
 * names and row order are a contract with the manifest. Frames are drawn from the origin, and
 * credit-screen text buttons and icons also consult the other images so that related pictures
 * match.
 */
#include "FramePainter.h"

#include "Pictograms.h"

namespace kelo::art
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// Angles are in radians, clockwise from twelve o'clock, as JUCE's arcs take them. The sweep runs
// from -135 to +135 degrees, which leaves a quarter turn open at the bottom.
constexpr float sweepStart = -0.75f * pi;
constexpr float sweepEnd = 0.75f * pi;

// What a row of a button sheet shows.
struct ButtonLook
{
    bool lit = false;    // on, active, selected
    int interaction = 0; // 0 normal, 1 under the mouse, 2 pressed
    bool disabled = false;
};

// Turns a row number into flags. The name tests come before the row counts, so a sheet with a
// special row order has to be caught by name first, or it would be read by the general four-row or
// six-row rule. Rows beyond the known ones are not rejected; they fall out of the arithmetic.
ButtonLook buttonLook (const ImageSpec& image, int row)
{
    const auto& n = image.name;
    ButtonLook look;
    // Eight rows in two groups of four: normal, under the mouse, pressed, disabled. Row 6 gives
    // lit = false and interaction 2, row 3 gives lit = true and disabled with interaction 0.
    if (n == "delay-mode")
    {
        look.lit = row < 4;
        look.interaction = row % 4 == 3 ? 0 : row % 4;
        look.disabled = row % 4 == 3;
    }
    else if (n.startsWith ("routing-"))
    {
        // Rows go off, off pressed, on, on pressed; there is no look for the mouse resting on the
        // button. Row 3 is therefore lit with interaction 2.
        look.lit = row >= 2;
        look.interaction = row % 2 == 1 ? 2 : 0;
    }
    else if (n == "air-switch" || n == "air-switch-ind")
    {
        look.lit = row == 1;
    }
    else if (image.rows == 6)
    {
        // Header power: rows 3 to 5 while the plug-in runs; every other six-row
        // button shows its on (active, soloed, shown) look in rows 0 to 2.
        const bool upper = row < 3;
        // The same row means opposite things here: row 4 is lit and under the mouse for
        // bypass-button, but unlit and under the mouse for any other six-row button.
        look.lit = n == "bypass-button" ? !upper : upper;
        look.interaction = row % 3;
    }
    else if (image.rows == 4)
    {
        look.interaction = juce::jmin (row, 2);
        look.disabled = row == 3;
    }
    else if (n.startsWith ("gui-size-"))
    {
        look.lit = row >= 1;
        look.interaction = row == 2 ? 2 : 0;
    }
    else
    {
        look.interaction = juce::jmin (row, 2);
    }
    return look;
}

// Two strokes that meet at x1, the tip, halfway down; x0 is the open side. The path is not closed,
// so it has to be stroked rather than filled.
juce::Path chevron (juce::Rectangle<float> r, bool pointsLeft)
{
    juce::Path p;
    const float x0 = pointsLeft ? r.getRight() : r.getX();
    const float x1 = pointsLeft ? r.getX() : r.getRight();
    p.startNewSubPath (x0, r.getY());
    p.lineTo (x1, r.getCentreY());
    p.lineTo (x0, r.getBottom());
    return p;
}

// The arc leaves out 0.22 pi on each side of twelve o'clock, about 79 degrees in all, and the stem
// passes through that gap to the centre. The stem starts a quarter radius above the rectangle, so
// the glyph is a little taller than the box it is given.
juce::Path powerGlyph (juce::Rectangle<float> r)
{
    juce::Path p;
    const auto c = r.getCentre();
    const float rad = r.getWidth() * 0.5f;
    p.addCentredArc (c.x, c.y, rad, rad, 0.0f, 0.22f * pi, 1.78f * pi, true);
    p.startNewSubPath (c.x, r.getY() - rad * 0.25f);
    p.lineTo (c.x, c.y);
    return p;
}

// The shaft runs right, bends round and comes back below; the arrow head is a separate stroke with
// its tip at the left. All points are fractions of the rectangle, and redo is the same path
// mirrored about the rectangle's vertical centre line, so it stays inside the same box.
juce::Path undoGlyph (juce::Rectangle<float> r, bool redo)
{
    juce::Path p;
    const float w = r.getWidth(), h = r.getHeight();
    p.startNewSubPath (r.getX() + w * 0.15f, r.getY() + h * 0.38f);
    p.lineTo (r.getX() + w * 0.62f, r.getY() + h * 0.38f);
    p.cubicTo (r.getX() + w * 1.0f, r.getY() + h * 0.38f, r.getX() + w * 1.0f, r.getY() + h * 0.9f, r.getX() + w * 0.62f,
               r.getY() + h * 0.9f);
    p.lineTo (r.getX() + w * 0.35f, r.getY() + h * 0.9f);
    p.startNewSubPath (r.getX() + w * 0.38f, r.getY() + h * 0.12f);
    p.lineTo (r.getX() + w * 0.12f, r.getY() + h * 0.38f);
    p.lineTo (r.getX() + w * 0.38f, r.getY() + h * 0.64f);
    if (redo)
        p.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, r.getCentreX(), 0.0f));
    return p;
}

// Shared feedback for mouse states: 1 brightens, 2 darkens, and any other value leaves the colour
// as it is. Callers can pass 0 without a test of their own.
juce::Colour emphasise (juce::Colour c, int interaction)
{
    return interaction == 1 ? c.brighter (0.25f) : interaction == 2 ? c.darker (0.15f)
                                                                    : c;
}
} // namespace

FramePainter::FramePainter (const ArtManifest& m, const ArtFonts& f)
    : manifest (m)
    , fonts (f)
{
}

// The frame always starts at 0, 0, never at its place in the sheet. The caller must move the
// graphics origin to the cell, and clip to it if nothing may spill into the neighbours.
juce::Rectangle<float> FramePainter::frameArea (const ImageSpec& image)
{
    return {0.0f, 0.0f, (float) image.width, (float) image.height};
}

// The longer side of the grid carries the value and the shorter side the look. In a grid of 2
// columns and 64 rows, column 1 with row 63 gives look 1 and position 63 / 63 = 1. A grid with
// equal sides counts as horizontal, and a single frame gets position 0, which also avoids a
// division by zero.
FramePainter::Step FramePainter::stepOf (const ImageSpec& image, int column, int row)
{
    const bool vertical = image.columns < image.rows;
    const int n = vertical ? image.rows : image.columns;
    const int along = vertical ? row : column;
    Step step;
    step.look = vertical ? column : row;
    step.position = n > 1 ? (float) along / (float) (n - 1) : 0.0f;
    return step;
}

// Kinds that carry a value receive a step; the others receive the row alone or nothing, so extra
// columns in their sheets would repeat the same picture. A kind that matches no test ends in
// paintOther. Glow and glare add a transform to the graphics context that stays in force after the
// return, so a caller that paints several frames through one context must save and restore its
// state around each call.
void FramePainter::paint (juce::Graphics& g, const ImageSpec& image, int column, int row) const
{
    const auto& kind = image.kind;
    if (kind == "knob")
        paintKnob (g, image, stepOf (image, column, row));
    else if (kind == "slider")
        paintSlider (g, image, stepOf (image, column, row));
    else if (kind == "meter")
        paintMeter (g, image, stepOf (image, column, row));
    else if (kind == "button")
        paintButton (g, image, row);
    else if (kind == "icon")
        paintIcon (g, image, row);
    else if (kind == "label")
        paintLabel (g, image, row);
    else if (kind == "header")
        paintHeader (g, image, row);
    else if (kind == "glow")
        paintGlow (g, image);
    else if (kind == "overlay")
        paintOverlay (g, image);
    else if (kind == "tooltip")
        paintTooltip (g, image);
    else if (kind == "background")
    {
        if (image.name == "credit-screen")
            paintCreditScreen (g, image);
        else
            paintBackground (g, image);
    }
    else
        paintOther (g, image, row);
}

void FramePainter::paintKnob (juce::Graphics& g, const ImageSpec& image, Step step) const
{
    // Two looks: normal, greyed. The trim's four: normal, under the mouse, dragged, inactive.
    const bool fourLooks = juce::jmin (image.columns, image.rows) == 4;
    // In a four-look sheet only look 3 is grey, and looks 1 and 2 double as the interaction
    // number. In any other sheet every look from 1 up is grey. Interaction is forced to 0 when
    // greyed, so the later emphasis leaves the dimmed accent alone.
    const bool greyed = fourLooks ? step.look == 3 : step.look >= 1;
    const int interaction = fourLooks && !greyed ? step.look : 0;

    auto accent = style::accent (image.module);
    if (greyed)
        accent = style::greyed (accent);
    accent = emphasise (accent, interaction);

    // The ring's diameter is the shorter side less the margin on both sides, and at least 1 so
    // that the radii derive from a positive size. The square is centred across the frame but
    // measured from the top, so in a 60 by 80 frame with margin 4 the knob is 52 wide at (4, 4)
    // and the lower 20 pixels stay free.
    const float whole = (float) juce::jmin (image.width, image.height);
    const float d = juce::jmax (1.0f, whole - 2.0f * (float) image.margin);
    const juce::Rectangle<float> square (((float) image.width - d) * 0.5f, (whole - d) * 0.5f, d, d);
    const auto c = square.getCentre();
    // The sizes build inwards from the diameter, with lower limits that keep thin strokes visible
    // on small knobs. For d = 100 the arc is 5.5 wide, its centre line lies at 50 - 2.75 - 2 =
    // 45.25, and the body's radius is 45.25 - 6.05 - 3 = 36.2. Changing the arc width therefore
    // also moves the body.
    const float arcWidth = juce::jmax (1.6f, d * 0.055f);
    const float arcRadius = d * 0.5f - arcWidth * 0.5f - juce::jmax (0.5f, d * 0.02f);
    const float bodyRadius = arcRadius - arcWidth * 1.1f - d * 0.03f;
    // Position 0.5 points straight up, angle 0. That is also where a bipolar value arc begins, so
    // its neutral value is the middle of the sheet and not frame 0.
    const float angle = sweepStart + step.position * (sweepEnd - sweepStart);
    const float from = image.bipolar ? 0.0f : sweepStart;

    juce::Path track;
    track.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, sweepStart, sweepEnd, true);
    // The ring is most of a knob's light: greyed, it dims with the rest.
    const auto trackColour = style::well.brighter (0.35f);
    g.setColour (greyed ? style::greyed (trackColour) : trackColour);
    g.strokePath (track, juce::PathStrokeType (arcWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // At the zero point there is no arc to draw and the bare ring shows. Taking the smaller angle
    // first lets one call serve both directions: a bipolar knob at position 0.25 gets an arc from
    // -67.5 degrees up to 0.
    if (std::abs (angle - from) > 0.001f)
    {
        juce::Path value;
        value.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, juce::jmin (from, angle), juce::jmax (from, angle), true);
        g.setColour (accent);
        g.strokePath (value, juce::PathStrokeType (arcWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const auto body = juce::Rectangle<float> (bodyRadius * 2.0f, bodyRadius * 2.0f).withCentre (c);
    auto top = greyed ? style::panelRaised.darker (0.2f) : style::panelRaised.brighter (interaction > 0 ? 0.12f : 0.05f);
    g.setGradientFill (juce::ColourGradient (top, c.x, body.getY(), style::panel.darker (0.3f), c.x, body.getBottom(), false));
    g.fillEllipse (body);
    g.setColour (style::lineDark.brighter (0.2f));
    g.drawEllipse (body.reduced (0.5f), style::hairline);

    // The pointer uses the same angle convention as the arcs, so it lines up with the end of the
    // value arc. It runs from 0.3 to 0.86 of the body's radius and so stays clear of both the
    // centre and the rim.
    const float pointerWidth = juce::jmax (1.4f, d * 0.045f);
    const auto inner = c.getPointOnCircumference (bodyRadius * 0.3f, angle);
    const auto outer = c.getPointOnCircumference (bodyRadius * 0.86f, angle);
    g.setColour (greyed ? style::greyed (style::bright) : style::bright);
    g.drawLine ({inner, outer}, pointerWidth);
    // While dragged, a thin accent ring appears just outside the body. A quarter of the arc width
    // keeps it within the gap between the body and the value ring.
    if (interaction == 2)
    {
        g.setColour (accent.withAlpha (0.35f));
        g.drawEllipse (body.expanded (arcWidth * 0.25f), style::hairline);
    }
}

// Draws the cap smaller than the thumb rectangle it is given and centred in it, so the area that
// reacts to the mouse can be larger than what is seen. A vertical thumb of 30 by 40 gets a cap of
// 21.6 by 16.8. The emphasis is added to 0.25 to lighten the top edge and should not go below
// -0.25, since JUCE's brighter expects an amount of at least zero.
void FramePainter::paintFader (juce::Graphics& g, juce::Rectangle<float> thumb, bool vertical, juce::Colour accent, float emphasis) const
{
    // A cap: a rounded block across the travel with a lit line at its centre.
    auto cap = vertical ? thumb.withSizeKeepingCentre (thumb.getWidth() * 0.72f, juce::jmin (thumb.getHeight() * 0.42f, 18.0f))
                        : thumb.withSizeKeepingCentre (juce::jmin (thumb.getWidth() * 0.55f, 16.0f), thumb.getHeight() * 0.62f);
    // The radius is capped at 0.35 of the shorter side, so a very thin cap keeps its straight
    // edges.
    const float r = juce::jmin (style::radiusControl, juce::jmin (cap.getWidth(), cap.getHeight()) * 0.35f);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (cap.translated (0.0f, 1.0f).expanded (0.5f), r);
    g.setGradientFill (juce::ColourGradient (style::panelRaised.brighter (0.25f + emphasis), cap.getX(), cap.getY(),
                                             style::panel, cap.getX(), cap.getBottom(), false));
    g.fillRoundedRectangle (cap, r);
    g.setColour (style::line.brighter (0.2f));
    g.drawRoundedRectangle (cap.reduced (0.5f), r, style::hairline);
    g.setColour (accent);
    if (vertical)
        g.fillRect (cap.withSizeKeepingCentre (cap.getWidth() * 0.62f, juce::jmax (1.5f, cap.getHeight() * 0.12f)));
    else
        g.fillRect (cap.withSizeKeepingCentre (juce::jmax (1.5f, cap.getWidth() * 0.14f), cap.getHeight() * 0.62f));
}

// Finds the thumb by moving the start rectangle's corner in a straight line towards the end
// corner, then draws, back to front, the value bar, the cap and the filter mark. The order
// matters: the cap has to cover the end of the bar.
void FramePainter::paintSlider (juce::Graphics& g, const ImageSpec& image, Step step) const
{
    auto accent = style::accent (image.module);
    // This slider's accent follows its value, from blue at position 0 to amber at 1. It uses the
    // frame's position before any inversion, so the hue depends on the value and not on where the
    // thumb stands.
    if (image.name == "space-color")
        accent = style::eqLow.interpolatedWith (style::vintage, step.position);
    const bool greyed = step.look >= 1;
    if (greyed)
        accent = style::greyed (accent);

    // The thumb where the widget's hit test puts it for this frame's value.
    auto track = image.track;
    // With no track in the manifest the thumb is a square on the short side, travelling left to
    // right or bottom to top. A 20 by 100 frame starts at (0, 80) and ends at (0, 0), so position
    // 0.5 puts the thumb at y = 40.
    if (!track.isValid())
        track.start = image.width >= image.height ? juce::Rectangle<int> (0, 0, image.height, image.height)
                                                  : juce::Rectangle<int> (0, image.height - image.width, image.width, image.width);
    // This tests the manifest's own track, not the local copy, because the copy has just been
    // given a start and would now count as valid. Testing the copy would leave the end corner at
    // its default for wide sliders.
    if (!image.track.isValid())
        track.end = image.width >= image.height ? juce::Point<int> (image.width - image.height, 0) : juce::Point<int>();

    // An inverted track swaps the ends: position 0 places the thumb at the end corner, and
    // position 0.25 gives 0.75 of the way.
    const float value = track.inverted ? 1.0f - step.position : step.position;
    const auto startCorner = track.start.getPosition().toFloat();
    const auto corner = startCorner + (track.end.toFloat() - startCorner) * value;
    const auto thumb = track.start.toFloat().withPosition (corner);
    const bool vertical = image.height > image.width;

    // The EQ and air faders show their value as a lit bar from their zero point;
    // the filter, colour and gate sliders overlap others and draw their thumb only.
    if (image.name == "eq-slider" || image.name == "air-slider")
    {
        const auto startCentre = track.start.toFloat().getCentre();
        const auto endCentre = track.start.toFloat().withPosition (track.end.toFloat()).getCentre();
        // The zero point is taken between thumb centres, since the bar has to meet the middle of
        // the cap. With centres at y = 90 and y = 10, a bipolar fader has its zero at 50; a thumb
        // at 30 gives a bar from 30 down to 50. The smaller y is used as the top, so values below
        // zero work the same way.
        const float zeroY = image.bipolar ? (startCentre.y + endCentre.y) * 0.5f : startCentre.y;
        const float y = thumb.getCentreY();
        const float barWidth = 3.0f;
        g.setColour (accent.withAlpha (0.9f));
        g.fillRoundedRectangle (juce::Rectangle<float> (thumb.getCentreX() - barWidth * 0.5f, juce::jmin (zeroY, y), barWidth,
                                                        std::abs (zeroY - y))
                                    .expanded (0.0f, 0.0f),
                                1.5f);
    }
    paintFader (g, thumb, vertical, accent, greyed ? -0.2f : 0.0f);

    if (image.name == "hpf-slider" || image.name == "lpf-slider")
    {
        // A small filter shape above the cap tells the two overlapping thumbs apart.
        const auto glyphArea = thumb.withHeight (thumb.getHeight() * 0.2f).withSizeKeepingCentre (thumb.getWidth() * 0.7f, thumb.getHeight() * 0.14f);
        juce::Path p;
        if (image.name == "hpf-slider")
        {
            // The high-pass curve rises from the lower left and levels out; the low-pass curve
            // starts level and falls to the lower right.
            p.startNewSubPath (glyphArea.getBottomLeft());
            p.quadraticTo (glyphArea.getCentreX(), glyphArea.getY(), glyphArea.getRight(), glyphArea.getY());
        }
        else
        {
            p.startNewSubPath (glyphArea.getTopLeft());
            p.quadraticTo (glyphArea.getCentreX(), glyphArea.getY(), glyphArea.getRight(), glyphArea.getBottom());
        }
        g.setColour (accent);
        g.strokePath (p, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

// Works out the strip of the frame that is painted. Where the manifest places the meter twice, the
// distance between the first two places limits the thickness, so neighbouring bars leave a gap: 6
// pixels apart gives at most 4 thick, 5 apart also gives 4, as the smaller spacing gives up only
// one pixel. Otherwise the bar is at most 8 thick and centred.
juce::Rectangle<float> FramePainter::meterSlot (const ImageSpec& image)
{
    const bool tall = image.height >= image.width;
    const float length = tall ? (float) image.height : (float) image.width;
    float thickness = tall ? (float) image.width : (float) image.height;
    if (image.placements.size() >= 2)
    {
        const auto d = image.placements[1] - image.placements[0];
        const int gap = tall ? std::abs (d.x) : std::abs (d.y);
        if (gap > 0)
            thickness = juce::jmin (thickness, (float) gap - (gap > 5 ? 2.0f : 1.0f));
        return tall ? juce::Rectangle<float> (1.0f, 0.0f, thickness, length) : juce::Rectangle<float> (0.0f, 0.0f, length, thickness);
    }
    thickness = juce::jmin (thickness, 8.0f);
    return tall ? juce::Rectangle<float> (((float) image.width - thickness) * 0.5f, 0.0f, thickness, length)
                : juce::Rectangle<float> (0.0f, ((float) image.height - thickness) * 0.5f, length, thickness);
}

void FramePainter::paintMeter (juce::Graphics& g, const ImageSpec& image, Step step) const
{
    // Frame k of n is filled k / (n - 1) along the meter's long side; reduction
    // meters hang from the top.
    const auto slot = meterSlot (image);
    const bool tall = image.height >= image.width;
    const bool reduction = image.name == "dyn-meter" || image.name == "space-meter-duck";
    const float filled = (tall ? slot.getHeight() : slot.getWidth()) * step.position;
    juce::Rectangle<float> bar;
    // Level bars grow up from the bottom, so the top edge moves: a slot 100 high at position 0.3
    // is filled from y = 70 to 100. A reduction meter at the same position is filled from 0 to 30.
    // At position 0 the bar has no size and nothing shows.
    if (tall)
        bar = reduction ? slot.withHeight (filled) : slot.withTop (slot.getBottom() - filled);
    else
        bar = slot.withWidth (filled);

    // The accent for "global" is the ordinary meter colour, so a global reduction meter borrows
    // the dynamics hue to stand apart from the level meters.
    const auto colour = reduction ? style::accent (image.module == "global" ? "dynamics" : image.module) : style::meter;
    // The gradient spans the whole slot, not the filled part, so a given height has the same
    // colour in every frame and does not shift as the meter moves.
    if (tall)
        g.setGradientFill (juce::ColourGradient (colour.withMultipliedBrightness (0.7f), 0.0f, slot.getBottom(), colour.brighter (0.3f), 0.0f,
                                                 slot.getY(), false));
    else
        g.setGradientFill (juce::ColourGradient (colour.withMultipliedBrightness (0.7f), slot.getX(), 0.0f, colour.brighter (0.3f),
                                                 slot.getRight(), 0.0f, false));
    g.fillRect (bar);
}

// Works through groups of names, each of which draws and returns; whatever is left is treated as a
// text button. The helpers below capture the look and accent by reference, so they already know
// whether this row is lit, pressed or disabled. A new picture button needs its branch before the
// text section.
void FramePainter::paintButton (juce::Graphics& g, const ImageSpec& image, int row) const
{
    const auto look = buttonLook (image, row);
    const auto& n = image.name;
    auto area = frameArea (image);
    auto accent = style::accent (image.module);
    if (look.disabled)
        accent = style::greyed (accent);

    const auto ink = [&] (bool lit)
    {
        auto c = lit ? accent : style::text;
        if (look.disabled)
            c = style::greyed (c);
        return emphasise (c, look.interaction);
    };
    // The pressed plate goes darker than the panel, which reads as sunken, while the mouse only
    // lightens it. Lit is passed in rather than read from the look, so a button can keep a neutral
    // border even in a lit row.
    const auto plate = [&] (juce::Rectangle<float> r, float radius, bool lit)
    {
        auto fill = look.interaction == 2 ? style::well : style::panelRaised.brighter (look.interaction == 1 ? 0.1f : 0.0f);
        g.setColour (fill);
        g.fillRoundedRectangle (r, radius);
        g.setColour (lit ? accent.withAlpha (0.8f) : style::line);
        g.drawRoundedRectangle (r.reduced (0.5f), radius, style::hairline);
    };
    const auto strokeGlyph = [&] (const juce::Path& p, juce::Colour c, float width)
    {
        g.setColour (c);
        g.strokePath (p, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    const auto centredText = [&] (const juce::String& text, juce::Rectangle<float> r, juce::Colour c, float height,
                                  ArtFonts::Style fontStyle = ArtFonts::semiBold)
    {
        g.setColour (c);
        g.setFont (fonts.fitted (fontStyle, height, text, r.getWidth()));
        g.drawText (text, r, juce::Justification::centred, false);
    };

    if (n == "plugin-logo")
    {
        // The sign carries the state to paintLogo: zero and above means on, below zero means off.
        // Lit rows give 0, 0.15 and 0.3; unlit ones give -0.45, -0.33 and -0.21, which never reach
        // zero, so the mouse cannot make an idle logo look switched on.
        paintLogo (g, area, look.lit ? (float) look.interaction * 0.15f : -0.45f + (float) look.interaction * 0.12f);
        return;
    }
    if (n == "mode-selector")
    {
        // 0 current, 1 other, 2 other under the mouse, 3 other pressed, 4 current while off, 5 other while off.
        const bool current = row == 0 || row == 4;
        // This sheet has its own row order and does not use the common look at all. The current
        // dot fills its frame, the others are half a pixel smaller on each side.
        auto c = current ? style::bright : style::line.brighter (row == 2 ? 0.6f : row == 3 ? 0.9f
                                                                                            : 0.2f);
        if (row >= 4)
            c = style::greyed (c);
        g.setColour (c);
        g.fillEllipse (area.reduced (current ? 0.0f : 0.5f));
        return;
    }
    if (n == "prev-mode" || n == "next-mode" || n == "prev-preset-button" || n == "next-preset-button")
    {
        const bool left = n.startsWith ("prev");
        if (n.endsWith ("preset-button"))
        {
            juce::Path shape;
            // The corner flags go top left, top right, bottom left, bottom right. The previous
            // button is therefore round on its right side only and the next button on its left
            // side only. The half-pixel inset puts the hairline on the centres of the pixels and
            // keeps it inside the frame.
            shape.addRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, area.getWidth() - 1.0f, area.getHeight() - 1.0f,
                                       style::radiusControl, style::radiusControl, !left, left, !left, left);
            g.setColour (look.interaction == 2 ? style::well : style::panelRaised.brighter (look.interaction == 1 ? 0.1f : 0.0f));
            g.fillPath (shape);
            g.setColour (style::line);
            g.strokePath (shape, juce::PathStrokeType (style::hairline));
        }
        const float s = juce::jmin (area.getWidth(), area.getHeight());
        // Mode arrows have no plate and get a taller chevron, 0.62 of the short side against 0.36
        // for the preset arrows. Both take the accent only while the mouse is on them or pressing.
        auto glyph = area.withSizeKeepingCentre (s * 0.32f, s * (n.endsWith ("mode") ? 0.62f : 0.36f));
        strokeGlyph (chevron (glyph, left), ink (look.interaction > 0), juce::jmax (1.5f, s * 0.06f));
        return;
    }
    if (n == "undo-button" || n == "redo-button" || n == "save-button" || n == "tooltip-button" || n == "bypass-button" || n.endsWith ("-bypass-button") || n == "solo-button" || n == "close-button" || n == "trash-button")
    {
        const float s = juce::jmin (area.getWidth(), area.getHeight());
        const auto square = area.withSizeKeepingCentre (s, s);
        // The test without a leading hyphen matches the main power button and the module ones
        // alike; the tests with the hyphen below match the module ones only. Keep that difference
        // when adding names, since body size and glyph size depend on it.
        const bool round = n.endsWith ("bypass-button") || n == "solo-button" || n == "tooltip-button";
        const bool lit = look.lit;
        const bool framed = n != "close-button" && n != "trash-button";
        if (framed)
        {
            auto body = n == "bypass-button" ? area.reduced (2.0f) : square.reduced (s * 0.1f);
            if (n.endsWith ("-bypass-button") || n == "solo-button")
                body = square.reduced (s * 0.16f);
            // Undo and redo never get the accent border, whatever row they are in, because they
            // are actions and hold no state.
            plate (body, round ? body.getHeight() * 0.5f : style::radiusControl, lit && !n.startsWith ("undo") && !n.startsWith ("redo"));
            if (lit && round)
            {
                g.setColour (accent.withAlpha (0.18f));
                g.fillEllipse (body.reduced (1.5f));
            }
        }
        // The glyph gets the middle 36 percent of the square: with a short side of 40 it is inset
        // by 12.8 and 14.4 wide. The stroke scales with the same side but stays at 1.4 or more.
        const auto glyphArea = square.reduced (s * 0.32f);
        const float width = juce::jmax (1.4f, s * 0.055f);
        const auto colour = ink (lit);
        if (n == "undo-button" || n == "redo-button")
            strokeGlyph (undoGlyph (glyphArea, n == "redo-button"), ink (false), width);
        else if (n == "save-button")
        {
            juce::Path p;
            p.startNewSubPath (glyphArea.getCentreX(), glyphArea.getY());
            p.lineTo (glyphArea.getCentreX(), glyphArea.getY() + glyphArea.getHeight() * 0.62f);
            p.startNewSubPath (glyphArea.getX() + glyphArea.getWidth() * 0.22f, glyphArea.getY() + glyphArea.getHeight() * 0.36f);
            p.lineTo (glyphArea.getCentreX(), glyphArea.getY() + glyphArea.getHeight() * 0.62f);
            p.lineTo (glyphArea.getRight() - glyphArea.getWidth() * 0.22f, glyphArea.getY() + glyphArea.getHeight() * 0.36f);
            p.startNewSubPath (glyphArea.getX(), glyphArea.getBottom() - glyphArea.getHeight() * 0.2f);
            p.lineTo (glyphArea.getX(), glyphArea.getBottom());
            p.lineTo (glyphArea.getRight(), glyphArea.getBottom());
            p.lineTo (glyphArea.getRight(), glyphArea.getBottom() - glyphArea.getHeight() * 0.2f);
            strokeGlyph (p, ink (false), width);
        }
        else if (n == "tooltip-button")
            centredText ("?", glyphArea.expanded (s * 0.1f), colour, s * 0.42f, ArtFonts::bold);
        else if (n == "solo-button")
            centredText ("S", glyphArea.expanded (s * 0.1f), lit ? style::vintage : emphasise (style::text, look.interaction), s * 0.36f,
                         ArtFonts::bold);
        else if (n == "close-button")
        {
            juce::Path p;
            const auto r = area.reduced (s * 0.25f);
            // A thickness of zero reduces each segment to a bare line; the stroke below gives it
            // its width. The same is done for the bin's lid and handle.
            p.addLineSegment ({r.getTopLeft(), r.getBottomRight()}, 0.0f);
            p.addLineSegment ({r.getBottomLeft(), r.getTopRight()}, 0.0f);
            strokeGlyph (p, ink (look.interaction > 0), juce::jmax (1.4f, s * 0.09f));
        }
        else if (n == "trash-button")
        {
            juce::Path p;
            // The bin uses the whole frame and not the centred square, so it follows the frame's
            // proportions. Its parts are the lid, a short handle above it and an open bucket that
            // narrows downwards.
            const auto r = area.reduced (area.getWidth() * 0.15f, area.getHeight() * 0.12f);
            p.addLineSegment ({r.getX(), r.getY() + r.getHeight() * 0.18f, r.getRight(), r.getY() + r.getHeight() * 0.18f}, 0.0f);
            p.addLineSegment ({r.getCentreX() - r.getWidth() * 0.2f, r.getY(), r.getCentreX() + r.getWidth() * 0.2f, r.getY()}, 0.0f);
            p.startNewSubPath (r.getX() + r.getWidth() * 0.12f, r.getY() + r.getHeight() * 0.3f);
            p.lineTo (r.getX() + r.getWidth() * 0.22f, r.getBottom());
            p.lineTo (r.getRight() - r.getWidth() * 0.22f, r.getBottom());
            p.lineTo (r.getRight() - r.getWidth() * 0.12f, r.getY() + r.getHeight() * 0.3f);
            strokeGlyph (p, look.interaction > 0 ? emphasise (style::warning, look.interaction) : style::text, 1.2f);
        }
        else
            strokeGlyph (powerGlyph (n == "bypass-button" ? area.withSizeKeepingCentre (s * 0.38f, s * 0.38f) : glyphArea.reduced (s * 0.03f)),
                         colour, width);
        return;
    }
    if (n.startsWith ("gui-size-"))
    {
        // Pressed is tested first because row 2 is both lit and pressed; in the other order it
        // could not be told from row 1. These buttons are text alone, with no plate.
        const auto c = look.interaction == 2 ? style::meter.darker (0.2f) : look.lit ? style::bright
                                                                                     : style::text.withAlpha (0.7f);
        centredText (image.text, area, c, area.getHeight() * 0.75f, ArtFonts::semiBold);
        return;
    }
    if (n == "delay-mode")
    {
        // Ping-pong lights two dots, one to each side; mono one dot in the middle.
        plate (area.reduced (0.5f), area.getHeight() * 0.5f, look.lit);
        const float r = area.getHeight() * 0.16f;
        g.setColour (ink (look.lit));
        if (look.lit)
        {
            g.fillEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre ({area.getWidth() * 0.32f, area.getCentreY()}));
            g.fillEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre ({area.getWidth() * 0.68f, area.getCentreY()}));
        }
        else
            g.fillEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (area.getCentre()));
        return;
    }
    if (n == "air-switch" || n == "air-switch-ind")
    {
        // A switch: knob on the Modern side (row 0) or the Vintage side (row 1).
        const bool horizontal = area.getWidth() >= area.getHeight();
        const auto body = area.reduced (1.0f);
        const float r = juce::jmin (body.getWidth(), body.getHeight()) * 0.5f;
        const auto colour = look.lit ? style::vintage : style::accent ("tone");
        g.setColour (style::well);
        g.fillRoundedRectangle (body, r);
        g.setColour (colour.withAlpha (0.7f));
        g.drawRoundedRectangle (body.reduced (0.5f), r, style::hairline);
        // The knob leaves 2 pixels of the body visible all round. A frame of 30 by 16 gives a body
        // of 28 by 14, r = 7 and a knob 10 wide, centred at x = 8 for row 0 and x = 22 for row 1.
        // In an upright frame row 1 is the lower end.
        const float k = r * 2.0f - 4.0f;
        juce::Point<float> centre = horizontal ? juce::Point<float> (look.lit ? body.getRight() - r : body.getX() + r, body.getCentreY())
                                               : juce::Point<float> (body.getCentreX(), look.lit ? body.getBottom() - r : body.getY() + r);
        g.setColour (colour);
        g.fillEllipse (juce::Rectangle<float> (k, k).withCentre (centre));
        return;
    }

    // Text buttons: dialogs, credit screen, routing and the analyser switch.
    const auto bodyOf = [] (const ImageSpec& button, juce::Rectangle<float> frame)
    {
        if (button.plate.x > 0 && button.plate.y > 0)
            frame = frame.withSize ((float) button.plate.x, (float) button.plate.y);
        return frame.reduced (1.0f);
    };
    const auto textAreaOf = [] (juce::Rectangle<float> body)
    { return body.reduced (juce::jmin (6.0f, body.getWidth() * 0.08f), 2.0f); };
    const auto body = bodyOf (image, area);
    const float radius = juce::jmin (style::radiusControl, body.getHeight() * 0.5f);
    plate (body, radius, look.lit);
    auto textArea = textAreaOf (body);
    if (n.startsWith ("routing-") || n == "analyzer-button")
    {
        // The light takes its space from the text area, so the caption is centred in what remains.
        // At 5 pixels wide it covers 1 to 6 from the left edge and the text begins at 9.
        const float led = juce::jmin (5.0f, body.getHeight() * 0.28f);
        const auto ledArea = juce::Rectangle<float> (led, led).withCentre ({textArea.getX() + led * 0.5f + 1.0f, body.getCentreY()});
        g.setColour (look.lit ? accent : style::well.brighter (0.3f));
        g.fillEllipse (ledArea);
        textArea = textArea.withTrimmedLeft (led + 4.0f);
    }
    // The name is tested first, so delete-button is in the warning colour in every row. Other
    // buttons turn to the accent when lit or touched.
    const auto colour = n == "delete-button" ? emphasise (style::warning, look.interaction)
                        : look.disabled      ? style::greyed (style::text)
                                             : ink (look.lit || look.interaction > 0);
    g.setColour (colour);
    const float height = juce::jmin (13.0f, body.getHeight() * 0.45f);
    auto font = fonts.fitted (ArtFonts::semiBold, height, image.text, textArea.getWidth());
    // The credit screen's buttons stand in one row: one size for all, the one the longest
    // label fits.
    if (image.onCreditScreen)
        for (const auto& other : manifest.images)
            if (other.onCreditScreen && other.kind == "button" && other.plate.x > 0 && other.text.isNotEmpty())
            {
                const auto otherBody = bodyOf (other, frameArea (other));
                const auto fitted = fonts.fitted (ArtFonts::semiBold, juce::jmin (13.0f, otherBody.getHeight() * 0.45f), other.text,
                                                  textAreaOf (otherBody).getWidth());
                if (fitted.getHeight() < font.getHeight())
                    font = font.withHeight (fitted.getHeight());
            }
    g.setFont (font);
    // Up to two lines are allowed, and the minimum scale of 1 means the letters are not squeezed
    // sideways to fit.
    g.drawFittedText (image.text, textArea.toNearestInt(), juce::Justification::centred, 2, 1.0f);
}

void FramePainter::paintIcon (juce::Graphics& g, const ImageSpec& image, int row) const
{
    auto colour = style::accent (image.module);
    if (row == 1)
        colour = style::greyed (colour);
    const auto area = frameArea (image);
    // The symbol takes 62 percent of the frame's shorter side, centred.
    const auto boxOf = [] (juce::Rectangle<float> frame)
    {
        const float s = juce::jmin (frame.getWidth(), frame.getHeight()) * 0.62f;
        return frame.withSizeKeepingCentre (s, s);
    };

    // Icons shown in turn at one place stand on one line: a frame of another size than
    // the first of its row takes that one's box, as much of it as fits.
    auto box = boxOf (area);
    // The search stops at the first image with the same kind, module and placements, which may be
    // this one; then its own box stands. Equal placements include empty ones, so unplaced icons of
    // one module are also matched to each other. The order of the manifest decides which frame
    // leads.
    for (const auto& first : manifest.images)
        if (first.kind == image.kind && first.module == image.module && first.placements == image.placements)
        {
            if (&first != &image)
            {
                const auto shared = boxOf (frameArea (first));
                constexpr float bottomMargin = 4.0f;
                // The top edge and the centre line come from the leading frame, and the size
                // shrinks if the box would pass 4 pixels above this frame's bottom. With a leading
                // frame of 50 by 50 the box is 31 wide at y = 9.5; a frame 40 high allows 40 - 4 -
                // 9.5 = 26.5.
                const float s = juce::jmin (shared.getWidth(), area.getBottom() - bottomMargin - shared.getY());
                box = juce::Rectangle<float> (s, s).withCentre ({shared.getCentreX(), 0.0f}).withY (shared.getY());
            }
            break;
        }
    Pictograms::paint (g, image.text, box, colour);
}

void FramePainter::paintLabel (juce::Graphics& g, const ImageSpec& image, int row) const
{
    const auto area = frameArea (image);
    // Names that contain "-label-" are drawn brighter and with wider letter spacing than the other
    // captions; row 1 is the grey look for both.
    auto colour = image.name.contains ("-label-") ? style::bright : style::text;
    if (row == 1)
        colour = style::greyed (colour);
    g.setColour (colour);
    const float height = juce::jmin (area.getHeight() * 0.78f, 13.0f);
    auto font = fonts.fitted (ArtFonts::semiBold, height, image.text, area.getWidth() - 2.0f);
    g.setFont (font.withExtraKerningFactor (image.name.contains ("-label-") ? 0.06f : 0.0f));
    g.drawText (image.text, area, juce::Justification::centred, false);
}

void FramePainter::paintHeader (juce::Graphics& g, const ImageSpec& image, int row) const
{
    const auto area = frameArea (image);
    auto colour = style::accent (image.module);
    if (row == 1)
        colour = style::greyed (colour);
    g.setColour (colour);
    g.setFont (fonts.fitted (ArtFonts::bold, area.getHeight() * 0.46f, image.text, area.getWidth() - 4.0f, 0.12f));
    g.drawText (image.text, area.withTrimmedBottom (area.getHeight() * 0.18f), juce::Justification::centred, false);
    // Only the horizontal centre survives from the first call, as withY then sets the height. In a
    // frame 40 high the title is centred in the upper 32.8 pixels and the bar covers 32 to 34.
    g.fillRoundedRectangle (area.withSizeKeepingCentre (area.getWidth() * 0.22f, 2.0f).withY (area.getBottom() - area.getHeight() * 0.2f), 1.0f);
}

void FramePainter::paintGlow (juce::Graphics& g, const ImageSpec& image) const
{
    const auto area = frameArea (image);
    auto colour = image.name == "air-glow-vintage" ? style::vintage : style::accent (image.module);
    juce::ColourGradient glow (colour.withAlpha (0.42f), area.getCentreX(), area.getCentreY(), colour.withAlpha (0.0f), area.getCentreX(),
                               area.getY(), true);
    // The middle stop makes the light fall off faster than a straight ramp: at 45 percent of the
    // radius the alpha is 0.16, where a straight line from 0.42 would still give about 0.23.
    glow.addColour (0.45, colour.withAlpha (0.16f));
    // Sizes come from whole numbers, so comparing them exactly is fine here.
    if (area.getWidth() != area.getHeight())
    {
        // Wide glows: an ellipse, by squeezing a round gradient.
        const float sy = area.getHeight() / area.getWidth();
        // The square to be filled has the frame's width as its side, and the scale about the
        // centre brings its height back to the frame's. For 200 by 50 the factor is 0.25 and the
        // 200-high square ends up 50 high. The transform must be added before the fill, which is
        // given in unscaled coordinates.
        g.addTransform (juce::AffineTransform::scale (1.0f, sy, area.getCentreX(), area.getCentreY()));
        glow = juce::ColourGradient (colour.withAlpha (0.38f), area.getCentreX(), area.getCentreY(), colour.withAlpha (0.0f),
                                     area.getCentreX(), area.getCentreY() - area.getWidth() * 0.5f, true);
        glow.addColour (0.45, colour.withAlpha (0.14f));
        g.setGradientFill (glow);
        g.fillRect (area.withSizeKeepingCentre (area.getWidth(), area.getWidth()));
        return;
    }
    g.setGradientFill (glow);
    g.fillRect (area);
}

void FramePainter::paintOverlay (juce::Graphics& g, const ImageSpec& image) const
{
    const auto area = frameArea (image);
    if (image.name == "glare")
    {
        // A faint sheen inscribed in the frame: it fades out before every edge, so
        // it shows no outline and never hides a control.
        const auto c = area.getCentre();
        juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.045f), c.x, c.y, juce::Colours::white.withAlpha (0.0f),
                                    c.x + area.getWidth() * 0.5f, c.y, true);
        // The radius is half the width, and the scale turns the circle into an ellipse that
        // touches the middle of all four sides with no light left there.
        g.addTransform (juce::AffineTransform::scale (1.0f, area.getHeight() / area.getWidth(), c.x, c.y));
        g.setGradientFill (sheen);
        g.fillRect (area.withSizeKeepingCentre (area.getWidth(), area.getWidth()));
        return;
    }
    // The bypass overlay has square corners, no outline and more transparency, so the controls
    // below stay visible through it; the other overlays are rounded cards.
    const float radius = image.name == "bypass-overlay" ? 0.0f : style::radiusControl;
    g.setColour (style::backdrop.withAlpha (image.name == "bypass-overlay" ? 0.72f : 0.82f));
    g.fillRoundedRectangle (area, radius);
    if (image.name != "bypass-overlay")
    {
        g.setColour (style::line.withAlpha (0.8f));
        g.drawRoundedRectangle (area.reduced (0.5f), radius, style::hairline);
    }
    if (area.getHeight() < 80.0f)
    {
        // A strip over one value field, which stays on top of it: the mark goes under
        // the field, in the strip's foot, so the two never overlap.
        g.setColour (style::text.withAlpha (0.75f));
        g.setFont (fonts.fitted (ArtFonts::semiBold, 11.0f, image.text, area.getWidth() - 8.0f, 0.1f));
        g.drawText (image.text, area.withTop (area.getBottom() - 17.0f).withTrimmedBottom (3.0f), juce::Justification::centred, false);
        return;
    }
    // The mark is at most 28 pixels wide and sits above the centre to make room for the caption.
    // With s = 60 it is 18 wide and raised by 7.2; the limits of 28 and 10 are reached at about s
    // = 93.
    const float s = juce::jmin (area.getWidth(), area.getHeight());
    const auto glyph = area.withSizeKeepingCentre (juce::jmin (28.0f, s * 0.3f), juce::jmin (28.0f, s * 0.3f)).translated (0.0f, -juce::jmin (10.0f, s * 0.12f));
    if (image.name == "bypass-overlay")
    {
        // The frame's centre can fall in a gutter between panels: the mark gets a card
        // of its own there, so it reads as one notice above the panels.
        const auto card = juce::Rectangle<float> (glyph.getCentreX() - 50.0f, glyph.getY() - 16.0f, 100.0f, 84.0f);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRoundedRectangle (card.translated (0.0f, 2.0f), style::radiusPanel);
        g.setColour (style::panelRaised);
        g.fillRoundedRectangle (card, style::radiusPanel);
        g.setColour (style::line);
        g.drawRoundedRectangle (card.reduced (0.5f), style::radiusPanel, style::hairline);
    }
    // Frames under 80 high have already returned, so a short side below 50 means a narrow upright
    // frame. It gets no mark, and its caption is centred in the whole area.
    if (s >= 50.0f)
    {
        g.setColour (style::text.withAlpha (0.55f));
        g.strokePath (powerGlyph (glyph), juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.setColour (style::text.withAlpha (0.75f));
    g.setFont (fonts.fitted (ArtFonts::semiBold, 12.0f, image.text, area.getWidth() - 8.0f, 0.1f));
    const auto textBox = s >= 50.0f ? juce::Rectangle<float> (area.getX(), glyph.getBottom() + 6.0f, area.getWidth(), 16.0f) : area;
    g.drawText (image.text, textBox, juce::Justification::centred, false);
}

void FramePainter::paintTooltip (juce::Graphics& g, const ImageSpec& image) const
{
    // The inset leaves room for the shadow, which is drawn 1.5 pixels lower and would otherwise be
    // cut off at the frame's bottom edge.
    const auto area = frameArea (image).reduced (2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (area.translated (0.0f, 1.5f), style::radiusPanel);
    g.setColour (style::panelRaised.withAlpha (0.97f));
    g.fillRoundedRectangle (area, style::radiusPanel);
    g.setColour (style::line);
    g.drawRoundedRectangle (area.reduced (0.5f), style::radiusPanel, style::hairline);

    const auto accent = style::accent (image.module);
    auto inner = area.reduced (14.0f, 10.0f);
    const float titleHeight = 18.0f, gap = 4.0f;
    juce::TextLayout layout;
    // The loop lays the text out again at each size from 12.5 down in half steps, and the last
    // layout is the one drawn. It ends at 9 even if the text is still too tall, so it cannot run
    // on for ever; such a text runs past the inner area. With an inner height of 96 the body may
    // take 96 - 22 = 74.
    for (float height = 12.5f;; height -= 0.5f)
    {
        // A text too long for its card gets a smaller size rather than being cut off.
        juce::AttributedString body;
        body.setWordWrap (juce::AttributedString::byWord);
        body.setLineSpacing (2.0f);
        body.append (image.tooltip, fonts.get (ArtFonts::regular, height), style::text);
        layout.createLayout (body, inner.getWidth());
        if (titleHeight + gap + layout.getHeight() <= inner.getHeight() || height <= 9.0f)
            break;
    }

    // Title and text sit together in the middle of the card, whatever its height.
    const float content = titleHeight + gap + layout.getHeight();
    // Half the spare height goes above the title: content of 60 in 96 moves it down by 18. The
    // lower limit of 0 keeps the title inside the card when the content is too tall.
    inner = inner.withTrimmedTop (juce::jmax (0.0f, (inner.getHeight() - content) * 0.5f));

    g.setColour (accent);
    // The accent bar takes its height position from the centred area, so it has to be drawn after
    // the trim above and before removeFromTop moves the top edge below the title.
    g.fillRoundedRectangle (juce::Rectangle<float> (area.getX() + 6.0f, inner.getY() + 2.0f, 2.5f, 13.0f), 1.2f);
    g.setColour (style::bright);
    g.setFont (fonts.fitted (ArtFonts::semiBold, 14.0f, image.text, inner.getWidth()));
    g.drawText (image.text, inner.removeFromTop (titleHeight), juce::Justification::centredLeft, false);
    inner.removeFromTop (gap);
    layout.draw (g, inner);
}

void FramePainter::paintOther (juce::Graphics& g, const ImageSpec& image, int row) const
{
    const auto area = frameArea (image);
    const auto& n = image.name;
    if (n.startsWith ("value-editor"))
    {
        // A pop-up box with a notch towards its control: "flip" and "large" sit
        // below their control and point up, the others sit above and point down.
        const bool pointsUp = n == "value-editor-flip" || n == "value-editor-large";
        const float notch = 5.0f;
        auto box = area.reduced (1.0f);
        // The notch's 5 pixels come out of the box, so box and notch together stay within the
        // frame. With the notch on top, the box starts at y = 6 and the triangle runs from 6.5 to
        // its tip at 1. The half-pixel overlap keeps a gap from showing where the two fills meet.
        box = pointsUp ? box.withTrimmedTop (notch) : box.withTrimmedBottom (notch);
        juce::Path p;
        p.addRoundedRectangle (box, style::radiusControl);
        const float cx = area.getCentreX();
        if (pointsUp)
            p.addTriangle (cx - notch, box.getY() + 0.5f, cx + notch, box.getY() + 0.5f, cx, area.getY() + 1.0f);
        else
            p.addTriangle (cx - notch, box.getBottom() - 0.5f, cx + notch, box.getBottom() - 0.5f, cx, area.getBottom() - 1.0f);
        g.setColour (style::well.withAlpha (0.96f));
        g.fillPath (p);
        g.setColour (style::accent (image.module).withAlpha (0.7f));
        g.strokePath (p, juce::PathStrokeType (style::hairline));
        return;
    }
    if (n == "illegal-character-error")
    {
        g.setColour (style::warning);
        g.setFont (fonts.fitted (ArtFonts::medium, 12.0f, image.text, area.getWidth() - 4.0f));
        g.drawText (image.text, area.reduced (2.0f, 0.0f), juce::Justification::centredLeft, false);
        return;
    }
    if (n == "gate-handle")
    {
        // The handle is a vertical cap that takes the whole frame as its thumb. Only the lightness
        // of its top edge changes: lowest in row 0, highest in row 1, between the two in row 2.
        paintFader (g, area, true, style::accent (image.module), row == 1 ? 0.1f : row == 2 ? 0.0f
                                                                                            : -0.05f);
        return;
    }
    // An image with no branch of its own becomes a plain raised panel, so it shows up in the sheet
    // instead of being left empty.
    g.setColour (style::panelRaised);
    g.fillRoundedRectangle (area, style::radiusControl);
}

// The emphasis carries both the state and the strength: negative draws the logo grey. The layout
// follows the frame's height, and the width only limits the text.
void FramePainter::paintLogo (juce::Graphics& g, juce::Rectangle<float> area, float emphasis) const
{
    // The second line is whatever follows the prefix in the deliverable's name, in capitals. The
    // match is case-sensitive, and without the prefix the result is empty and only the first line
    // has letters.
    auto product = manifest.deliverable.fromFirstOccurrenceOf ("Kelo ", false, false).toUpperCase();
    const float h = area.getHeight();
    auto mark = area.reduced (h * 0.16f).withWidth (h * 0.5f);
    // Below zero: the plug-in is off, the logo grey (still lighter under the mouse).
    const auto lift = [emphasis] (juce::Colour c)
    { return emphasis < 0.0f ? style::greyed (c).brighter (emphasis + 0.45f) : c.brighter (emphasis); };
    const auto colour = lift (style::meter);
    // A mark: a waveform in a rounded square.
    g.setColour (colour);
    g.drawRoundedRectangle (mark.withSizeKeepingCentre (mark.getWidth(), mark.getWidth()), style::radiusControl, 1.6f);
    juce::Path wave;
    const auto m = mark.withSizeKeepingCentre (mark.getWidth(), mark.getWidth()).reduced (mark.getWidth() * 0.2f);
    for (int i = 0; i <= 32; ++i)
    {
        const float t = (float) i / 32.0f;
        // One full sine period with a taper that is 1 in the middle and 0.5 at the ends. At t =
        // 0.25 the height is 0.4 * 0.75 = 0.3 of the square, so the wave stays inside it. The sine
        // is subtracted because y grows downwards, which makes the first half rise.
        const float y = m.getCentreY() - std::sin (t * 2.0f * pi) * m.getHeight() * 0.4f * (1.0f - std::abs (t - 0.5f));
        if (i == 0)
            wave.startNewSubPath (m.getX() + t * m.getWidth(), y);
        else
            wave.lineTo (m.getX() + t * m.getWidth(), y);
    }
    g.strokePath (wave, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    auto text = area.withLeft (mark.getRight() + h * 0.14f).reduced (0.0f, h * 0.2f);
    g.setColour (lift (style::bright));
    const auto word = fonts.fitted (ArtFonts::bold, h * 0.36f, "KELO", text.getWidth(), 0.14f);
    g.setFont (word);
    // removeFromTop also shortens the text area, so the first line has to be drawn before the
    // second one uses what is left. With a frame 50 high the lines get 17.4 and 12.6 pixels; one
    // is aligned to the bottom and the other to the top, so they meet at the split.
    g.drawText ("KELO", text.removeFromTop (text.getHeight() * 0.58f), juce::Justification::bottomLeft, false);
    g.setColour (colour);
    g.setFont (fonts.fitted (ArtFonts::medium, h * 0.2f, product, text.getWidth(), 0.2f));
    g.drawText (product, text, juce::Justification::topLeft, false);
}
} // namespace kelo::art
