/*
 * Turns a mode name into a small line drawing. A table maps each name to a function that fills a
 * fresh Unit, which only collects paths in unit coordinates and never touches the graphics
 * context. Pictograms::paint looks the name up, runs that function, then scales the collected
 * paths onto the area and draws them in one colour, layer by layer. The same table feeds the list
 * of modes, so a name returned by modes() is one that paint accepts.
 */
#include "Pictograms.h"

#include <cmath>
#include <functional>
#include <map>

namespace kelo::art
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Drawing in a unit square, y downwards; strokes and fills are scaled onto the area.
struct Unit
{
    // Three layers that paint treats differently: thin goes down first at 60% of the line width
    // and 45% of the opacity, stroked follows at full strength, and filled lands on top. The layer
    // decides what covers what, not the order in which a drawing adds its shapes.
    juce::Path stroked, filled, thin;

    // The zero thickness gives a shape with no area; what shows is the stroke that paint puts
    // around it. Each line is a sub-path of its own, so it never joins the one before.
    void line (float x1, float y1, float x2, float y2) { stroked.addLineSegment ({x1, y1, x2, y2}, 0.0f); }

    // Starts a new sub-path at its first point, so successive polylines stay apart, and leaves it
    // open: a closed shape needs its first point repeated or a closeSubPath call right after. A
    // null into means stroked, since a default argument cannot name a member.
    void polyline (std::initializer_list<juce::Point<float>> points, juce::Path* into = nullptr)
    {
        auto& p = into != nullptr ? *into : stroked;
        bool first = true;
        for (auto pt : points)
        {
            if (first)
                p.startNewSubPath (pt);
            else
                p.lineTo (pt);
            first = false;
        }
    }

    // Samples a sine at 97 points from x0 to x1 and joins them with straight lines. The phase is
    // in radians, and shape, if given, bends the raw -1..1 sample before amp scales it, so a shape
    // that peaks at 1 keeps the height. The sample is subtracted from yMid because y runs
    // downwards: a positive one goes up.
    void wave (float x0, float x1, float yMid, float amp, float cycles, float phase = 0.0f,
               std::function<float (float)> shape = nullptr, juce::Path* into = nullptr)
    {
        auto& p = into != nullptr ? *into : stroked;
        const int steps = 96;
        for (int i = 0; i <= steps; ++i)
        {
            const float t = (float) i / steps;
            float s = std::sin (2.0f * pi * cycles * t + phase);
            if (shape)
                s = shape (s);
            const juce::Point<float> pt{x0 + (x1 - x0) * t, yMid - amp * s};
            if (i == 0)
                p.startNewSubPath (pt);
            else
                p.lineTo (pt);
        }
    }

    // A compressor's static curve: 1:1 below the threshold, ratio above, with a knee.
    void transferCurve (float threshold, float ratio, float knee)
    {
        const int steps = 80;
        for (int i = 0; i <= steps; ++i)
        {
            const float in = (float) i / steps;
            float out = in;
            const float over = in - threshold;
            // The knee is a half-width: the bend runs from threshold - knee to threshold + knee.
            // With threshold 0.45, ratio 3 and knee 0.2 it spans inputs 0.25 to 0.65, and full
            // scale comes out at 0.45 + 0.55 / 3 = 0.63.
            if (over > knee)
                out = threshold + over / ratio;
            else if (over > -knee)
            {
                // k runs from 0 to 1 across the knee, and the reduction grows with its square, so
                // both level and slope meet the straight parts. In the same example the threshold
                // itself has k = 0.5 and loses 0.033, giving 0.417; at input 0.65, k = 1 gives
                // 0.517, just what the branch above yields there.
                const float k = (over + knee) / (2.0f * knee);
                out = in - (1.0f - 1.0f / ratio) * k * k * knee * 0.5f * 2.0f;
            }
            // Maps 0..1 onto the 0.1..0.9 square framed by axes(), with y flipped so that a higher
            // output is drawn higher. Zero in and out lands on (0.1, 0.9), the corner of the axes;
            // changing these numbers means changing axes() too.
            const juce::Point<float> pt{0.1f + 0.8f * in, 0.9f - 0.8f * out};
            if (i == 0)
                stroked.startNewSubPath (pt);
            else
                stroked.lineTo (pt);
        }
    }

    void axes()
    {
        thin.addLineSegment ({0.1f, 0.9f, 0.9f, 0.9f}, 0.0f);
        thin.addLineSegment ({0.1f, 0.9f, 0.1f, 0.1f}, 0.0f);
    }

    // The sides rise straight to half the arch's width below the top, and two quadratic curves
    // with their control points in the upper corners round it off. The base must therefore lie
    // lower than top + half the width: for x 0.2 to 0.8 and top 0.2 the curve starts at y = 0.5.
    void arch (float x0, float x1, float base, float top)
    {
        juce::Path p;
        p.startNewSubPath (x0, base);
        p.lineTo (x0, top + (x1 - x0) * 0.5f);
        p.quadraticTo (x0, top, (x0 + x1) * 0.5f, top);
        p.quadraticTo (x1, top, x1, top + (x1 - x0) * 0.5f);
        p.lineTo (x1, base);
        stroked.addPath (p);
    }

    void box (float x, float y, float w, float h, float r = 0.03f)
    {
        stroked.addRoundedRectangle (x, y, w, h, r);
    }

    void dot (float x, float y, float r) { filled.addEllipse (x - r, y - r, 2 * r, 2 * r); }

    void ring (float x, float y, float r) { stroked.addEllipse (x - r, y - r, 2 * r, 2 * r); }

    // A valve: glass envelope, filament and pins.
    void tube (float cx, float scale)
    {
        // The scale changes the size about a fixed height near y = 0.5; only the horizontal centre
        // can be chosen. At scale 1.2 the glass runs from y = 0.13 to 0.80 and the pins reach
        // 0.90, so there is little room for a larger one.
        const float w = 0.34f * scale, h = 0.56f * scale, top = 0.5f - h * 0.55f;
        juce::Path glass;
        glass.startNewSubPath (cx - w / 2, top + h);
        glass.lineTo (cx - w / 2, top + w / 2);
        // JUCE measures arc angles clockwise from twelve o'clock, so -pi/2 to pi/2 goes from the
        // left side over the top to the right. The arc continues the current sub-path, which lets
        // closeSubPath add the flat base.
        glass.addCentredArc (cx, top + w / 2, w / 2, w / 2, 0.0f, -pi / 2, pi / 2);
        glass.lineTo (cx + w / 2, top + h);
        glass.closeSubPath();
        stroked.addPath (glass);
        polyline ({{cx - w * 0.22f, top + h * 0.8f}, {cx - w * 0.22f, top + h * 0.45f}, {cx, top + h * 0.62f}, {cx + w * 0.22f, top + h * 0.45f}, {cx + w * 0.22f, top + h * 0.8f}});
        for (float dx : {-0.25f, 0.0f, 0.25f})
            line (cx + w * dx, top + h, cx + w * dx, top + h + 0.08f * scale);
    }

    void reel (float cx, float cy, float r)
    {
        ring (cx, cy, r);
        ring (cx, cy, r * 0.28f);
        for (int i = 0; i < 3; ++i)
        {
            // Three dots 120 degrees apart, the first straight above the centre: using sine for x
            // and minus cosine for y makes the angle run clockwise from the top.
            const float a = 2.0f * pi * (float) i / 3.0f;
            dot (cx + std::sin (a) * r * 0.6f, cy - std::cos (a) * r * 0.6f, r * 0.14f);
        }
    }
};

using Drawing = std::function<void (Unit&)>;

// The table is built on the first call and shared afterwards; the functions capture nothing, so
// they can run again and again. Keys must match the mode name exactly, case and spaces included,
// and only one entry per key survives. Being a map, it is ordered by key and not as written here.
const std::map<juce::String, Drawing>& drawings()
{
    static const std::map<juce::String, Drawing> table{
        // Dynamics: transfer curves, each with the mark of its character.
        {"OPTO + FET", [] (Unit& u)
         {
             u.axes();
             u.transferCurve (0.45f, 3.0f, 0.2f);
             u.ring (0.3f, 0.3f, 0.08f);
             for (int i = 0; i < 6; ++i)
             {
                 // Six rays, 60 degrees apart, from radius 0.12 to 0.16, which leaves a gap of
                 // 0.04 around the ring of radius 0.08.
                 const float a = 2.0f * pi * (float) i / 6.0f;
                 u.line (0.3f + std::sin (a) * 0.12f, 0.3f - std::cos (a) * 0.12f, 0.3f + std::sin (a) * 0.16f,
                         0.3f - std::cos (a) * 0.16f);
             }
         }},
        {"VCA + FET", [] (Unit& u)
         {
             u.axes();
             // A knee of 0.01 bends only between inputs 0.49 and 0.51, so the curve shows a hard
             // corner.
             u.transferCurve (0.5f, 6.0f, 0.01f);
             u.polyline ({{0.22f, 0.22f}, {0.3f, 0.38f}, {0.38f, 0.22f}});
         }},
        {"TUBE + FET", [] (Unit& u)
         {
             u.axes();
             u.transferCurve (0.55f, 3.0f, 0.15f);
             u.tube (0.3f, 0.5f);
         }},
        {"VOX BUS", [] (Unit& u)
         {
             u.axes();
             u.transferCurve (0.4f, 2.0f, 0.12f);
             for (float y : {0.22f, 0.3f, 0.38f})
                 u.line (0.2f, y, 0.42f, y);
         }},
        {"SMOOTH", [] (Unit& u)
         {
             u.axes();
             u.transferCurve (0.45f, 2.5f, 0.35f);
             u.wave (0.18f, 0.44f, 0.3f, 0.04f, 1.0f);
         }},
        {"MOBIUS", [] (Unit& u)
         {
             u.axes();
             u.transferCurve (0.5f, 4.0f, 0.1f);
             juce::Path loop;
             for (int i = 0; i <= 64; ++i)
             {
                 const float t = 2.0f * pi * (float) i / 64.0f;
                 // Dividing by 1 + sin² turns the circle into a lemniscate, a lying figure eight.
                 // It reaches 0.13 to either side of the centre, and passes through the centre
                 // whenever the cosine is zero.
                 const float d = 1.0f + std::sin (t) * std::sin (t);
                 const juce::Point<float> p{0.31f + 0.13f * std::cos (t) / d, 0.3f + 0.13f * std::sin (t) * std::cos (t) / d};
                 if (i == 0)
                     loop.startNewSubPath (p);
                 else
                     loop.lineTo (p);
             }
             u.stroked.addPath (loop);
         }},
        {"FET", [] (Unit& u)
         {
             u.axes();
             u.transferCurve (0.5f, 8.0f, 0.02f);
             u.polyline ({{0.34f, 0.16f}, {0.24f, 0.32f}, {0.32f, 0.32f}, {0.26f, 0.46f}});
         }},

        // Tone: EQ curves and a mark each.
        {"MODERN", [] (Unit& u)
         {
             u.thin.addLineSegment ({0.1f, 0.6f, 0.9f, 0.6f}, 0.0f);
             juce::Path c;
             c.startNewSubPath (0.1f, 0.68f);
             c.cubicTo (0.35f, 0.68f, 0.45f, 0.6f, 0.6f, 0.52f);
             c.cubicTo (0.72f, 0.45f, 0.8f, 0.32f, 0.9f, 0.3f);
             u.stroked.addPath (c);
             u.dot (0.8f, 0.34f, 0.035f);
         }},
        {"CLEAR", [] (Unit& u)
         {
             u.thin.addLineSegment ({0.1f, 0.6f, 0.9f, 0.6f}, 0.0f);
             juce::Path c;
             c.startNewSubPath (0.1f, 0.75f);
             c.cubicTo (0.2f, 0.62f, 0.3f, 0.6f, 0.45f, 0.6f);
             c.lineTo (0.65f, 0.6f);
             c.cubicTo (0.78f, 0.6f, 0.8f, 0.42f, 0.9f, 0.42f);
             u.stroked.addPath (c);
             u.polyline ({{0.42f, 0.3f}, {0.5f, 0.2f}, {0.58f, 0.3f}, {0.5f, 0.4f}});
             // Closes the diamond from the polyline just above. It acts on the last sub-path in
             // stroked, so nothing may be added to stroked between the two calls.
             u.stroked.closeSubPath();
         }},
        {"VINTAGE", [] (Unit& u)
         {
             u.thin.addLineSegment ({0.1f, 0.62f, 0.9f, 0.62f}, 0.0f);
             juce::Path c;
             c.startNewSubPath (0.1f, 0.62f);
             c.cubicTo (0.2f, 0.62f, 0.22f, 0.44f, 0.3f, 0.44f);
             c.cubicTo (0.38f, 0.44f, 0.4f, 0.62f, 0.55f, 0.62f);
             c.cubicTo (0.7f, 0.62f, 0.72f, 0.5f, 0.9f, 0.5f);
             u.stroked.addPath (c);
             u.ring (0.72f, 0.28f, 0.1f);
             u.line (0.72f, 0.28f, 0.78f, 0.22f);
         }},
        {"NYC", [] (Unit& u)
         {
             u.polyline ({{0.1f, 0.8f}, {0.1f, 0.55f}, {0.2f, 0.55f}, {0.2f, 0.4f}, {0.3f, 0.4f}, {0.3f, 0.6f}, {0.38f, 0.6f}, {0.38f, 0.25f}, {0.43f, 0.15f}, {0.48f, 0.25f}, {0.48f, 0.5f}, {0.58f, 0.5f}, {0.58f, 0.35f}, {0.7f, 0.35f}, {0.7f, 0.55f}, {0.8f, 0.55f}, {0.8f, 0.45f}, {0.9f, 0.45f}, {0.9f, 0.8f}});
             u.thin.addLineSegment ({0.06f, 0.8f, 0.94f, 0.8f}, 0.0f);
         }},
        {"SHAPER", [] (Unit& u)
         {
             u.thin.addLineSegment ({0.1f, 0.5f, 0.9f, 0.5f}, 0.0f);
             // Dividing by tanh (2.5) brings the peaks back to exactly 1, so the flattened wave
             // still spans y = 0.2 to 0.8.
             u.wave (0.1f, 0.9f, 0.5f, 0.3f, 2.0f, 0.0f, [] (float s)
                     { return std::tanh (2.5f * s) / std::tanh (2.5f); });
         }},
        {"VINTAGE TUBE", [] (Unit& u)
         { u.tube (0.5f, 1.2f); }},
        {"BRIT CLEAN", [] (Unit& u)
         {
             u.thin.addLineSegment ({0.1f, 0.62f, 0.9f, 0.62f}, 0.0f);
             juce::Path c;
             c.startNewSubPath (0.1f, 0.62f);
             c.cubicTo (0.35f, 0.62f, 0.4f, 0.36f, 0.5f, 0.36f);
             c.cubicTo (0.6f, 0.36f, 0.65f, 0.62f, 0.9f, 0.62f);
             u.stroked.addPath (c);
             u.box (0.3f, 0.72f, 0.4f, 0.12f);
             u.line (0.5f, 0.72f, 0.5f, 0.84f);
         }},

        // Space: rooms, halls, plates and the like.
        {"DARK HALL", [] (Unit& u)
         {
             u.arch (0.2f, 0.8f, 0.85f, 0.2f);
             u.arch (0.35f, 0.65f, 0.85f, 0.45f);
             u.filled.addEllipse (0.46f, 0.3f, 0.08f, 0.08f);
         }},
        {"BRIGHT HALL", [] (Unit& u)
         {
             u.arch (0.2f, 0.8f, 0.85f, 0.25f);
             u.arch (0.35f, 0.65f, 0.85f, 0.5f);
             for (int i = -2; i <= 2; ++i)
             {
                 // Five rays fan out at -0.7, -0.35, 0, 0.35 and 0.7 radians from vertical. They
                 // stay above the arch's top at 0.25: the middle one runs from y = 0.17 up to 0.1.
                 const float a = (float) i * 0.35f;
                 u.line (0.5f + std::sin (a) * 0.3f, 0.25f - std::cos (a) * 0.06f - 0.02f, 0.5f + std::sin (a) * 0.36f,
                         0.2f - std::cos (a) * 0.1f);
             }
         }},
        {"PLATE", [] (Unit& u)
         {
             u.box (0.18f, 0.3f, 0.64f, 0.46f);
             for (float x : {0.18f, 0.82f})
             {
                 u.line (x, 0.3f, x - 0.06f, 0.16f);
                 u.line (x, 0.76f, x - 0.06f, 0.9f);
             }
             u.wave (0.26f, 0.74f, 0.53f, 0.06f, 2.0f);
         }},
        {"SHORT PLATE", [] (Unit& u)
         {
             u.box (0.3f, 0.36f, 0.4f, 0.3f);
             u.line (0.3f, 0.36f, 0.26f, 0.24f);
             u.line (0.7f, 0.36f, 0.74f, 0.24f);
             u.wave (0.36f, 0.64f, 0.51f, 0.05f, 1.0f);
         }},
        {"DIGITAL", [] (Unit& u)
         {
             // Bar heights measured up from a floor at y = 0.8. The loop bound has to match their
             // number; with a pitch of 0.105 and a width of 0.07 the seventh bar ends at x = 0.84.
             const float heights[] = {0.2f, 0.45f, 0.3f, 0.6f, 0.4f, 0.25f, 0.5f};
             for (int i = 0; i < 7; ++i)
                 u.filled.addRectangle (0.14f + i * 0.105f, 0.8f - heights[i], 0.07f, heights[i]);
         }},
        {"ROOM", [] (Unit& u)
         {
             // A room in one-point perspective: the four lines join the corners of the outer frame
             // to those of the back wall. The zero radius keeps the corners sharp so that the
             // lines meet them, and the small box at the end stands on the back wall's lower edge,
             // 0.5 + 0.14 = 0.64.
             u.box (0.2f, 0.25f, 0.6f, 0.55f, 0.0f);
             u.box (0.38f, 0.4f, 0.24f, 0.24f, 0.0f);
             u.line (0.2f, 0.25f, 0.38f, 0.4f);
             u.line (0.8f, 0.25f, 0.62f, 0.4f);
             u.line (0.2f, 0.8f, 0.38f, 0.64f);
             u.line (0.8f, 0.8f, 0.62f, 0.64f);
             u.box (0.46f, 0.5f, 0.08f, 0.14f, 0.0f);
         }},
        {"LARGE ROOM", [] (Unit& u)
         {
             u.box (0.05f, 0.22f, 0.9f, 0.6f, 0.0f);
             u.box (0.35f, 0.4f, 0.3f, 0.2f, 0.0f);
             u.line (0.05f, 0.22f, 0.35f, 0.4f);
             u.line (0.95f, 0.22f, 0.65f, 0.4f);
             u.line (0.05f, 0.82f, 0.35f, 0.6f);
             u.line (0.95f, 0.82f, 0.65f, 0.6f);
             for (float t : {0.33f, 0.66f})
             {
                 // A line across the floor whose ends slide along the two lower corner lines, from
                 // the front edge at t = 0 to the back wall at t = 1. At t = 0.33 it spans x =
                 // 0.149 to 0.851 at y = 0.747.
                 u.thin.addLineSegment ({0.05f + 0.3f * t, 0.82f - 0.22f * t, 0.95f - 0.3f * t, 0.82f - 0.22f * t}, 0.0f);
                 // A line into the depth, joining points at the same fraction t of the back wall's
                 // and the front edge's width, so that the floor grid narrows with distance.
                 u.thin.addLineSegment ({0.35f + 0.3f * t, 0.6f, 0.05f + 0.9f * t, 0.82f}, 0.0f);
             }
         }},
        {"CHAMBER", [] (Unit& u)
         {
             u.arch (0.25f, 0.75f, 0.82f, 0.22f);
             for (float y : {0.42f, 0.57f, 0.72f})
                 u.thin.addLineSegment ({0.25f, y, 0.75f, y}, 0.0f);
             u.thin.addLineSegment ({0.5f, 0.57f, 0.5f, 0.72f}, 0.0f);
             u.thin.addLineSegment ({0.38f, 0.42f, 0.38f, 0.57f}, 0.0f);
             u.thin.addLineSegment ({0.62f, 0.42f, 0.62f, 0.57f}, 0.0f);
         }},
        {"CRYSTAL", [] (Unit& u)
         {
             // The outline returns to its first point and then carries on to (0.7, 0.35), which
             // draws the horizontal edge in the same stroke.
             u.polyline ({{0.3f, 0.35f}, {0.4f, 0.22f}, {0.6f, 0.22f}, {0.7f, 0.35f}, {0.5f, 0.8f}, {0.3f, 0.35f}, {0.7f, 0.35f}});
             u.polyline ({{0.4f, 0.22f}, {0.45f, 0.35f}, {0.5f, 0.8f}, {0.55f, 0.35f}, {0.6f, 0.22f}});
         }},
        {"INFINIVERB", [] (Unit& u)
         {
             juce::Path p;
             for (int i = 0; i <= 96; ++i)
             {
                 const float t = 2.0f * pi * (float) i / 96.0f;
                 const float d = 1.0f + std::sin (t) * std::sin (t);
                 // The same figure eight as in MOBIUS, with a half-width of 0.36 about the middle
                 // of the square.
                 const juce::Point<float> pt{0.5f + 0.36f * std::cos (t) / d, 0.5f + 0.36f * std::sin (t) * std::cos (t) / d};
                 if (i == 0)
                     p.startNewSubPath (pt);
                 else
                     p.lineTo (pt);
             }
             u.stroked.addPath (p);
         }},
        {"VIBRANT", [] (Unit& u)
         {
             u.dot (0.5f, 0.5f, 0.05f);
             for (float r : {0.15f, 0.26f, 0.37f})
             {
                 // Arcs of 108 degrees, centred on the top here and on the bottom in the next
                 // line, leave the sides open. The final true starts a new sub-path; without it
                 // straight lines would link the arcs.
                 u.stroked.addCentredArc (0.5f, 0.5f, r, r, 0.0f, -pi * 0.3f, pi * 0.3f, true);
                 u.stroked.addCentredArc (0.5f, 0.5f, r, r, 0.0f, pi * 0.7f, pi * 1.3f, true);
             }
         }},
        {"AMBIANCE", [] (Unit& u)
         {
             // Each row is centre x, centre y and radius.
             const float pts[][3] = {{0.3f, 0.4f, 0.05f}, {0.5f, 0.3f, 0.07f}, {0.68f, 0.45f, 0.05f}, {0.42f, 0.6f, 0.06f}, {0.62f, 0.66f, 0.04f}, {0.25f, 0.65f, 0.03f}, {0.75f, 0.28f, 0.03f}};
             for (auto& p : pts)
                 u.ring (p[0], p[1], p[2]);
         }},
        {"MASSIVE", [] (Unit& u)
         {
             u.polyline ({{0.05f, 0.8f}, {0.35f, 0.25f}, {0.5f, 0.5f}, {0.65f, 0.35f}, {0.95f, 0.8f}});
             u.polyline ({{0.28f, 0.38f}, {0.35f, 0.42f}, {0.42f, 0.38f}});
             u.thin.addLineSegment ({0.05f, 0.8f, 0.95f, 0.8f}, 0.0f);
         }},
        {"RETRO", [] (Unit& u)
         {
             juce::Path coil;
             for (int i = 0; i <= 120; ++i)
             {
                 const float t = (float) i / 120.0f;
                 // Seven circular turns are carried along x. The turning moves x back faster than
                 // the drift moves it on, so the line crosses itself in loops. Half a turn in, it
                 // passes through (0.15, 0.5), where the left lead ends; a change of the turns or
                 // the drift breaks that joint.
                 const juce::Point<float> p{0.15f + 0.7f * t + 0.05f * std::cos (2.0f * pi * 7.0f * t),
                                            0.5f + 0.14f * std::sin (2.0f * pi * 7.0f * t)};
                 if (i == 0)
                     coil.startNewSubPath (p);
                 else
                     coil.lineTo (p);
             }
             u.stroked.addPath (coil);
             u.line (0.08f, 0.5f, 0.15f, 0.5f);
             u.line (0.85f, 0.5f, 0.92f, 0.5f);
         }},

        // Effects: waveforms and the machines they come from.
        {"TELEPHONE", [] (Unit& u)
         {
             juce::Path h;
             h.startNewSubPath (0.22f, 0.62f);
             h.cubicTo (0.1f, 0.5f, 0.25f, 0.3f, 0.35f, 0.36f);
             h.lineTo (0.42f, 0.46f);
             h.lineTo (0.36f, 0.52f);
             h.cubicTo (0.42f, 0.6f, 0.48f, 0.66f, 0.54f, 0.7f);
             h.lineTo (0.6f, 0.64f);
             h.lineTo (0.7f, 0.72f);
             h.cubicTo (0.74f, 0.84f, 0.54f, 0.92f, 0.4f, 0.8f);
             h.closeSubPath();
             u.stroked.addPath (h);
             u.stroked.addCentredArc (0.5f, 0.5f, 0.3f, 0.3f, 0.0f, 0.3f, 1.0f, true);
             u.stroked.addCentredArc (0.5f, 0.5f, 0.4f, 0.4f, 0.0f, 0.3f, 1.0f, true);
         }},
        {"CHORUS", [] (Unit& u)
         {
             u.wave (0.1f, 0.9f, 0.45f, 0.2f, 2.0f);
             u.wave (0.1f, 0.9f, 0.55f, 0.2f, 2.0f, 0.9f, nullptr, &u.thin);
         }},
        {"PHASER", [] (Unit& u)
         {
             juce::Path s;
             for (int i = 0; i <= 120; ++i)
             {
                 const float t = (float) i / 120.0f;
                 // The angle makes 2.2 turns while the radius grows evenly from 0.04 to 0.38,
                 // giving a spiral that stays inside the unit square.
                 const float a = 2.0f * pi * 2.2f * t, r = 0.04f + 0.34f * t;
                 const juce::Point<float> p{0.5f + r * std::cos (a), 0.5f + r * std::sin (a)};
                 if (i == 0)
                     s.startNewSubPath (p);
                 else
                     s.lineTo (p);
             }
             u.stroked.addPath (s);
         }},
        {"AMP", [] (Unit& u)
         {
             u.box (0.15f, 0.2f, 0.7f, 0.62f);
             u.ring (0.5f, 0.55f, 0.18f);
             u.ring (0.5f, 0.55f, 0.06f);
             for (float x : {0.25f, 0.33f, 0.41f})
                 u.dot (x, 0.28f, 0.022f);
         }},
        {"PITCH WIDENER", [] (Unit& u)
         {
             u.wave (0.3f, 0.7f, 0.5f, 0.14f, 1.5f);
             u.polyline ({{0.2f, 0.4f}, {0.1f, 0.5f}, {0.2f, 0.6f}});
             u.polyline ({{0.8f, 0.4f}, {0.9f, 0.5f}, {0.8f, 0.6f}});
             u.line (0.1f, 0.5f, 0.26f, 0.5f);
             u.line (0.74f, 0.5f, 0.9f, 0.5f);
         }},
        {"TAPE SAT", [] (Unit& u)
         {
             u.reel (0.5f, 0.42f, 0.22f);
             // Here the curve is left undivided, as tanh (3) is already 0.995 and the height
             // hardly changes.
             u.wave (0.22f, 0.78f, 0.8f, 0.05f, 2.0f, 0.0f, [] (float s)
                     { return std::tanh (3.0f * s); });
         }},
        {"TAPE XL", [] (Unit& u)
         {
             u.reel (0.3f, 0.42f, 0.17f);
             u.reel (0.7f, 0.42f, 0.17f);
             u.polyline ({{0.18f, 0.55f}, {0.3f, 0.74f}, {0.7f, 0.74f}, {0.82f, 0.55f}});
         }},
        {"MEGA MOD", [] (Unit& u)
         {
             juce::Path w;
             for (int i = 0; i <= 160; ++i)
             {
                 const float t = (float) i / 160.0f;
                 // The envelope swings between 0.1 and 0.32 one and a half times while the sine
                 // below it makes nine cycles. With 160 steps that leaves about 18 points per
                 // cycle; more cycles would need more steps to stay round.
                 const float env = 0.1f + 0.22f * (0.5f + 0.5f * std::sin (2.0f * pi * 1.5f * t));
                 const juce::Point<float> p{0.1f + 0.8f * t, 0.5f - env * std::sin (2.0f * pi * 9.0f * t)};
                 if (i == 0)
                     w.startNewSubPath (p);
                 else
                     w.lineTo (p);
             }
             u.stroked.addPath (w);
         }},
        {"UNISON", [] (Unit& u)
         {
             u.wave (0.1f, 0.9f, 0.32f, 0.08f, 2.0f, 0.0f, nullptr, &u.thin);
             u.wave (0.1f, 0.9f, 0.5f, 0.08f, 2.0f);
             u.wave (0.1f, 0.9f, 0.68f, 0.08f, 2.0f, 0.0f, nullptr, &u.thin);
         }},
        {"ANALOG XL", [] (Unit& u)
         {
             u.thin.addLineSegment ({0.1f, 0.5f, 0.9f, 0.5f}, 0.0f);
             // Clipping at 0.6 and dividing by 0.6 gives flat tops at exactly 1, so the wave keeps
             // its full height of 0.3.
             u.wave (0.1f, 0.9f, 0.5f, 0.3f, 1.5f, 0.0f, [] (float s)
                     { return juce::jlimit (-0.6f, 0.6f, s) / 0.6f; });
         }},
        {"TUBE XL", [] (Unit& u)
         {
             // Each glass is 0.323 wide at this scale, so the two overlap by about 0.04 in the
             // middle.
             u.tube (0.36f, 0.95f);
             u.tube (0.64f, 0.95f);
         }},
    };
    return table;
}
} // namespace

bool Pictograms::paint (juce::Graphics& g, const juce::String& mode, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto found = drawings().find (mode);
    // An unknown mode leaves before anything is drawn, so the caller can still paint something
    // else in the area.
    if (found == drawings().end())
        return false;

    // A new Unit for each call, as the drawings only ever add to it.
    Unit unit;
    found->second (unit);

    // The largest centred square keeps the drawing's proportions: an area of 200 by 100 gives a
    // size of 100, set 50 in from the left. Scaling comes before the move, otherwise the offset
    // would be scaled as well.
    const float size = juce::jmin (area.getWidth(), area.getHeight());
    const auto square = area.withSizeKeepingCentre (size, size);
    const auto toArea = juce::AffineTransform::scale (size).translated (square.getX(), square.getY());
    // The transform applies to the path's points and not to the stroke, so the width is in units
    // of the area. It is 3.5% of the size, but never below 1.2, a floor that takes effect under a
    // size of about 34.
    const float width = juce::jmax (1.2f, size * 0.035f);

    g.setColour (colour.withMultipliedAlpha (0.45f));
    g.strokePath (unit.thin, juce::PathStrokeType (width * 0.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), toArea);
    g.setColour (colour);
    g.strokePath (unit.stroked, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), toArea);
    g.fillPath (unit.filled, toArea);
    return true;
}

// The names come in the map's key order, so AMBIANCE is first, whatever the order of the table.
juce::StringArray Pictograms::modes()
{
    juce::StringArray names;
    for (auto& entry : drawings())
        names.add (entry.first);
    return names;
}
} // namespace kelo::art
