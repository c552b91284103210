// Draws every widget of the toolkit, headless, at scale 1 and 2 into
// <out>/ui-gallery.png and <out>/ui-gallery@2x.png, over a small art set it
// draws itself (vectors at both scales) until the products' art is embedded.

#include "dsp/Compressor.h"
#include "dsp/VolumeMeter.h"
#include "dsp/Waveshaper.h"
#include "plugin/ResourceTable.h"
#include "ui/CurveViews.h"
#include "ui/DraggableParamValue.h"
#include "ui/GraphicsResource.h"
#include "ui/ImageComponent.h"
#include "ui/KeloLookAndFeel.h"
#include "ui/PopUpBrowser.h"
#include "ui/SimpleVolumeMeter.h"
#include "ui/SliderWithMeter.h"
#include "ui/SpriteComponent.h"
#include "ui/SpriteParamToggleButton.h"
#include "ui/SpriteVolumeMeter.h"
#include "ui/Tooltip.h"
#include "ui/ValueEditor.h"

#include <cmath>

namespace
{
const juce::Colour panel (0xff17181c), groove (0xff0c0d10), line (0xff393a40), text (0xffa3a6b5), accent (0xff41c8ff),
    accentDeep (0xff508bff), dim (0xff4a4d61);

// Asks the instance that is current at the time of the call. The sheets are painted inside
// build(), before main puts the new resource in place, while the gallery's own text is drawn later
// and uses the new one.
juce::Font interFont (int index, float height)
{
    return GraphicsResource::getInstance()->getFont (index).withHeight (height);
}

//==============================================================================
// The art: each sheet is drawn cell by cell with a scale transform, so both files are crisp.
using CellPainter = std::function<void (juce::Graphics&, juce::Rectangle<float> cell, int column, int row)>;

// Collects descriptions of sheets and turns them into a working GraphicsResource: build() paints
// each sheet at two scales, stores the PNG bytes under file names, writes the manifest and
// supplies the lookup that finds them again.
struct ArtSet
{
    struct Sheet
    {
        juce::String name;
        // Width and height are those of one cell at scale 1. The knob, with 2 columns and 128 rows
        // of 56 by 56, becomes an image of 112 by 7168, and of 224 by 14336 at scale 2.
        int columns, rows, width, height;
        CellPainter paint;
    };
    std::vector<Sheet> sheets;

    static juce::MemoryBlock png (const juce::Image& image)
    {
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    // The caller owns the bytes and must keep them as long as the resource lives: the lookup holds
    // a reference to this map and hands out pointers into its blocks.
    std::unique_ptr<GraphicsResource> build (std::map<juce::String, juce::MemoryBlock>& bytes)
    {
        GraphicsResource::Resources resources;
        juce::String manifest = "{\"deliverable\": \"Gallery\", \"images\": [";
        for (const auto& s : sheets)
        {
            for (int scale = 1; scale <= 2; ++scale)
            {
                juce::Image image (juce::Image::ARGB, s.columns * s.width * scale, s.rows * s.height * scale, true);
                juce::Graphics g (image);
                // Painters work in scale 1 units throughout; this transform alone makes the larger
                // sheet.
                g.addTransform (juce::AffineTransform::scale ((float) scale));
                for (int r = 0; r < s.rows; ++r)
                    for (int c = 0; c < s.columns; ++c)
                    {
                        // Restores the clip, colour and font after each cell. Without it the clip
                        // regions would intersect, and nothing after the first cell would be
                        // drawn.
                        juce::Graphics::ScopedSaveState state (g);
                        const juce::Rectangle<float> cell ((float) (c * s.width), (float) (r * s.height), (float) s.width,
                                                           (float) s.height);
                        // Keeps strokes and soft edges from spilling into the neighbouring frame.
                        g.reduceClipRegion (cell.toNearestInt());
                        s.paint (g, cell, c, r);
                    }
                const auto file = s.name + (scale == 2 ? "@2x.png" : ".png");
                bytes[file] = png (image);
                // The file name serves as the resource's id too, so the lookup can use it directly
                // as the key into the map.
                resources.files.push_back ({file, file});
            }
            // Leaves out sheets that are a single cell and named as a tooltip, here
            // "tooltip-knob". The other single cell, "value-editor", is listed.
            if (s.columns * s.rows > 1 || s.name.startsWith ("tooltip") == false)
                manifest << "{\"name\": \"" << s.name << "\", \"columns\": " << s.columns << ", \"rows\": " << s.rows
                         << "},";
        }
        // Each entry ends with a comma, and JSON allows none after the last, so it is trimmed
        // before the list is closed.
        manifest = manifest.trimCharactersAtEnd (",") + "]}";
        bytes["art-manifest.json"] = juce::MemoryBlock (manifest.toRawUTF8(), manifest.getNumBytesAsUTF8());
        resources.files.push_back ({"art-manifest.json", "art-manifest.json"});

        // The interface fonts from the embedded table, when the machine had them.
        for (int i = 0; i < GraphicsResource::numTypefaces; ++i)
            for (int r = 0; r < BinaryData::namedResourceListSize; ++r)
                if (juce::String (BinaryData::resourceFileNames[r]) == GraphicsResource::typefaceFileName (i))
                {
                    int size = 0;
                    const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[r], size);
                    // Copied into the same map as the sheets, so one lookup serves fonts, images
                    // and manifest. A typeface that is not in the table adds no entry.
                    bytes[BinaryData::resourceFileNames[r]] = juce::MemoryBlock (data, (size_t) size);
                    resources.files.push_back ({BinaryData::resourceFileNames[r], BinaryData::resourceFileNames[r]});
                }

        // An unknown id gives a null pointer and a size of 0. The map finds an entry by its key,
        // so the order in which files were added does not matter.
        resources.lookup = [&bytes] (const char* id, int& size) -> const char*
        {
            const auto it = bytes.find (juce::String (id));
            size = it == bytes.end() ? 0 : (int) it->second.getSize();
            return it == bytes.end() ? nullptr : static_cast<const char*> (it->second.getData());
        };
        return std::make_unique<GraphicsResource> (resources);
    }
};

// Spreads the frames over 0 to 1 with both ends included: of 128 frames, frame 0 gives 0, frame 64
// about 0.504 and frame 127 gives 1. A single frame gives 0 instead of a division by zero.
float proportionOf (int index, int count)
{
    return count > 1 ? (float) index / (float) (count - 1) : 0.0f;
}

// Draws one knob frame from the outside in: groove, value arc, body, pointer. Look 1 uses the dim
// arc and a half transparent pointer, and v runs from 0 to 1.
void paintKnob (juce::Graphics& g, juce::Rectangle<float> cell, int look, float v)
{
    const auto centre = cell.getCentre();
    // In a 56 wide cell the radius is 24. The 3 wide stroke reaches 1.5 further out, which stays
    // inside the cell.
    const float radius = cell.getWidth() * 0.5f - 4.0f;
    // Angles count clockwise from the top, so the arc runs from -135 to +135 degrees and leaves
    // its gap at the bottom; v = 0.5 points straight up.
    const float start = -0.75f * juce::MathConstants<float>::pi, sweep = 1.5f * juce::MathConstants<float>::pi;
    const auto arcColour = look == 1 ? dim : accent;
    const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, start, start + sweep, true);
    g.setColour (groove);
    g.strokePath (track, stroke);
    // At 0 there is no arc to draw, and the groove shows alone.
    if (v > 0.0f)
    {
        juce::Path value;
        value.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, start, start + sweep * v, true);
        g.setColour (arcColour);
        g.strokePath (value, stroke);
    }
    const float body = radius - 6.0f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff34363e), centre.x, centre.y - body, juce::Colour (0xff1d1e23),
                                             centre.x, centre.y + body, false));
    g.fillEllipse (centre.x - body, centre.y - body, body * 2.0f, body * 2.0f);
    g.setColour (line);
    g.drawEllipse (centre.x - body, centre.y - body, body * 2.0f, body * 2.0f, 1.0f);
    const float angle = start + sweep * v;
    // Sine goes with x and the negated cosine with y, because angles start at the top and y grows
    // downwards. At v = 0 this puts the tip to the lower left. With a body radius of 18 the
    // pointer runs from 6.3 to 15 from the centre.
    const juce::Point<float> tip (centre.x + std::sin (angle) * (body - 3.0f), centre.y - std::cos (angle) * (body - 3.0f));
    const juce::Point<float> base (centre.x + std::sin (angle) * body * 0.35f, centre.y - std::cos (angle) * body * 0.35f);
    g.setColour (look == 1 ? text.withAlpha (0.5f) : juce::Colours::white);
    g.drawLine ({base, tip}, 2.0f);
}

ArtSet makeArt()
{
    ArtSet art;
    // Columns are looks and rows are values here: column 1 is the dimmed knob that the gallery
    // picks for its disabled look.
    art.sheets.push_back ({"knob", 2, 128, 56, 56, [] (juce::Graphics& g, juce::Rectangle<float> cell, int c, int r)
                           { paintKnob (g, cell, c, proportionOf (r, 128)); }});

    art.sheets.push_back ({"fader", 1, 128, 28, 140, [] (juce::Graphics& g, juce::Rectangle<float> cell, int, int r)
                           {
                               const auto v = proportionOf (r, 128);
                               const auto slot = juce::Rectangle<float> (cell.getCentreX() - 2.0f, cell.getY() + 10.0f,
                                                                         4.0f, cell.getHeight() - 20.0f);
                               g.setColour (groove);
                               g.fillRoundedRectangle (slot, 2.0f);
                               // In the 140 high cell the slot runs from 10 to 130, so the value's
                               // line sits at 130 for 0 and at 10 for 1.
                               const float y = slot.getBottom() - v * slot.getHeight();
                               g.setColour (accent);
                               g.fillRoundedRectangle (slot.withTop (y), 2.0f);
                               // Centred on the value's line, the cap covers 124 to 136 at the
                               // bottom and 4 to 16 at the top. The gallery's setTrack call for
                               // this sheet repeats these numbers, so change both together.
                               const auto cap = juce::Rectangle<float> (cell.getX() + 3.0f, y - 6.0f,
                                                                        cell.getWidth() - 6.0f, 12.0f);
                               g.setColour (juce::Colour (0xff2c2e35));
                               g.fillRoundedRectangle (cap, 3.0f);
                               g.setColour (text);
                               g.drawRoundedRectangle (cap.reduced (0.5f), 3.0f, 1.0f);
                               g.drawHorizontalLine ((int) y, cap.getX() + 5.0f, cap.getRight() - 5.0f);
                           }});

    art.sheets.push_back ({"hslider", 128, 1, 150, 24, [] (juce::Graphics& g, juce::Rectangle<float> cell, int c, int)
                           {
                               // This sheet is a single row, so the column is the frame number.
                               const auto v = proportionOf (c, 128);
                               const auto slot = juce::Rectangle<float> (cell.getX() + 8.0f, cell.getCentreY() - 2.0f,
                                                                         cell.getWidth() - 16.0f, 4.0f);
                               g.setColour (groove);
                               g.fillRoundedRectangle (slot, 2.0f);
                               const float x = slot.getX() + v * slot.getWidth();
                               // The gradient spans the whole slot and not the filled part, so a
                               // given place keeps its colour while the value moves.
                               g.setGradientFill (juce::ColourGradient (accentDeep, slot.getX(), 0.0f, accent, slot.getRight(),
                                                                        0.0f, false));
                               g.fillRoundedRectangle (slot.withRight (x), 2.0f);
                               g.setColour (juce::Colours::white);
                               g.fillEllipse (x - 6.0f, cell.getCentreY() - 6.0f, 12.0f, 12.0f);
                           }});

    art.sheets.push_back ({"meter", 1, 128, 10, 120, [] (juce::Graphics& g, juce::Rectangle<float> cell, int, int r)
                           {
                               const auto v = proportionOf (r, 128);
                               const auto bar = cell.reduced (2.0f, 1.0f);
                               g.setColour (groove);
                               g.fillRoundedRectangle (bar, 2.0f);
                               // Fixed to the full bar for the same reason: the lower end stays
                               // green and amber appears as the level nears the top.
                               g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffc34d), 0.0f, bar.getY(),
                                                                        juce::Colour (0xff5fe3a1), 0.0f, bar.getBottom(), false));
                               // Moves the top edge down from full height; at 0 the rectangle has
                               // no height and just the groove is seen.
                               g.fillRoundedRectangle (bar.withTop (bar.getBottom() - v * bar.getHeight()), 2.0f);
                           }});

    // Makes a painter for a given caption. The caption is captured by value, because the painter
    // is stored in the sheet and runs after this call has returned.
    const auto buttonPainter = [] (const juce::String& caption)
    {
        return [caption] (juce::Graphics& g, juce::Rectangle<float> cell, int, int r)
        {
            // Rows 0 to 2 are the off look and rows 3 to 5 the on look. Within each three the
            // second is brighter and the third darker, so row 4 is on and brighter. Sheets with
            // three rows have no on look.
            const bool on = r >= 3;
            const int state = r % 3;
            const auto body = cell.reduced (1.5f);
            const auto fill = on ? accentDeep.withMultipliedBrightness (state == 2 ? 0.7f : state == 1 ? 1.15f
                                                                                                       : 1.0f)
                                 : juce::Colour (state == 2 ? 0xff15161a : state == 1 ? 0xff30323a
                                                                                      : 0xff24262c);
            g.setColour (fill);
            g.fillRoundedRectangle (body, 4.0f);
            g.setColour (on ? accent : line);
            g.drawRoundedRectangle (body, 4.0f, 1.0f);
            g.setColour (on ? juce::Colours::white : text);
            g.setFont (interFont (GraphicsResource::semiBold, 11.0f));
            g.drawText (caption, body, juce::Justification::centred);
        };
    };
    art.sheets.push_back ({"power", 1, 6, 72, 24, buttonPainter ("BYPASS")});
    art.sheets.push_back ({"ok-button", 1, 3, 110, 26, buttonPainter ("OK")});
    art.sheets.push_back ({"cancel-button", 1, 3, 110, 26, buttonPainter ("CANCEL")});

    art.sheets.push_back ({"trash-button", 1, 3, 24, 24, [] (juce::Graphics& g, juce::Rectangle<float> cell, int, int r)
                           {
                               // Row 0 is grey; the other two rows share the same red.
                               g.setColour (r == 0 ? text : juce::Colour (0xffff6b6b));
                               const auto b = cell.reduced (7.0f, 6.0f);
                               g.drawRoundedRectangle (b.withTrimmedTop (3.0f), 1.5f, 1.2f);
                               g.drawLine (b.getX() - 1.0f, b.getY() + 1.5f, b.getRight() + 1.0f, b.getY() + 1.5f, 1.2f);
                           }});

    // The painter ignores its row, so all three frames look alike.
    art.sheets.push_back ({"handle", 1, 3, 30, 12, [] (juce::Graphics& g, juce::Rectangle<float> cell, int, int)
                           {
                               g.setColour (juce::Colours::white);
                               g.fillRoundedRectangle (cell.reduced (1.0f, 2.0f), 3.0f);
                               g.setColour (panel);
                               g.drawHorizontalLine ((int) cell.getCentreY(), cell.getX() + 8.0f, cell.getRight() - 8.0f);
                           }});

    art.sheets.push_back ({"value-editor", 1, 1, 64, 24, [] (juce::Graphics& g, juce::Rectangle<float> cell, int, int)
                           {
                               g.setColour (juce::Colour (0xf0000000));
                               g.fillRoundedRectangle (cell.reduced (0.5f), 5.0f);
                               g.setColour (line);
                               g.drawRoundedRectangle (cell.reduced (0.5f), 5.0f, 1.0f);
                           }});

    art.sheets.push_back ({"tooltip-knob", 1, 1, 190, 44, [] (juce::Graphics& g, juce::Rectangle<float> cell, int, int)
                           {
                               g.setColour (juce::Colour (0xff24262c));
                               g.fillRoundedRectangle (cell.reduced (0.5f), 6.0f);
                               g.setColour (accent);
                               g.drawRoundedRectangle (cell.reduced (0.5f), 6.0f, 1.0f);
                               g.setColour (juce::Colours::white);
                               // The words are part of the picture, so a new wording means
                               // painting the sheet again.
                               g.setFont (interFont (GraphicsResource::semiBold, 12.0f));
                               g.drawText ("Drive", cell.reduced (10.0f, 6.0f).removeFromTop (16.0f),
                                           juce::Justification::left);
                               g.setColour (text);
                               g.setFont (interFont (GraphicsResource::regular, 11.0f));
                               g.drawText ("Sets the amount of drive, 0 to 100 %.", cell.reduced (10.0f, 6.0f).removeFromBottom (16.0f),
                                           juce::Justification::left);
                           }});
    return art;
}

//==============================================================================
std::unique_ptr<juce::AudioParameterFloat> makeParameter (const juce::String& id, const juce::String& name, float start,
                                                          float end, float value, const juce::String& label, int decimals)
{
    // The text function gives the number and leaves the unit to the label: -6 with one decimal
    // reads "-6.0". The decimals are captured by value, since the function lives on inside the
    // parameter.
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID (id, 1), name, juce::NormalisableRange<float> (start, end), value,
        juce::AudioParameterFloatAttributes().withLabel (label).withStringFromValueFunction (
            [decimals] (float v, int)
            { return juce::String (v, decimals); }));
}

// Runs one block of a constant value on both channels through the meter, which gives it something
// to show without real audio. The callers prepare the meter for blocks of 64 first, the length
// used here.
void feed (zufx::VolumeMeter& meter, float value)
{
    juce::AudioBuffer<float> buffer (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, 64);
    juce::MidiBuffer midi;
    meter.processBlock (buffer, midi);
}

// Takes a value in the parameter's own units, stores it normalised and tells the listeners itself,
// as setValue alone does not. The pointer must not be null.
void setPlain (juce::RangedAudioParameter* p, float plain)
{
    const auto v = p->convertTo0to1 (plain);
    p->setValue (v);
    p->sendValueChangedMessageToListeners (v);
}

/** Every widget on one panel. */
class Gallery : public juce::Component
{
public:
    Gallery()
    {
        // Set before the children are added, so they find it through their parent.
        setLookAndFeel (&laf);
        setSize (760, 470);
        // The widgets below pick these by index: 0 to 2 for the knobs and their value fields, 3
        // for the gate, 4 for the level and 5 for the width. A new one belongs at the end.
        parameters.push_back (makeParameter ("drive", "Drive", 0.0f, 100.0f, 35.0f, "%", 0));
        parameters.push_back (makeParameter ("mix", "Mix", 0.0f, 100.0f, 80.0f, "%", 0));
        parameters.push_back (makeParameter ("tone", "Tone", -12.0f, 12.0f, 3.5f, "dB", 1));
        parameters.push_back (makeParameter ("gate", "Gate", -80.0f, 0.0f, -42.0f, "dB", 1));
        parameters.push_back (makeParameter ("level", "Level", -24.0f, 12.0f, -6.0f, "dB", 1));
        parameters.push_back (makeParameter ("width", "Width", 0.0f, 200.0f, 140.0f, "%", 0));
        // Starts switched on, so the power button shows its on look beside the button left off.
        bypass = std::make_unique<juce::AudioParameterBool> (juce::ParameterID ("bypass", 1), "Bypass", true);

        const char* knobCaptions[] = {"DRIVE", "MIX", "TONE"};
        for (int i = 0; i < 3; ++i)
        {
            auto& knob = knobs[(size_t) i];
            addAndMakeVisible (knob);
            // Knob and value field share a centre: 30 + 28 and 20 + 38 are both 58 in the first
            // column, and the next columns follow 90 further on.
            knob.setTopLeftPosition (30 + i * 90, 86);
            knob.setSprite ("knob");
            // Picks the second column of the knob sheet, which shows on the third knob once it is
            // disabled below.
            knob.lookDisabled = 1;
            knob.setControlParameter (parameters[(size_t) i].get(), nullptr);
            auto& value = values[(size_t) i];
            addAndMakeVisible (value);
            value.setBounds (20 + i * 90, 144, 76, 18);
            value.valueFont = value.labelFont = interFont (GraphicsResource::medium, 12.0f);
            value.setControlParameter (parameters[(size_t) i].get(), nullptr);
            captions.add (knobCaptions[i]);
        }
        knobs[2].setEnabled (false);
        values[2].setEnabled (false);

        addAndMakeVisible (fader);
        fader.setTopLeftPosition (310, 58);
        fader.setSprite ("fader");
        // The cap as the fader sheet draws it: 22 by 12 at (3, 124) for 0, and its top left corner
        // at (3, 4) for 1.
        fader.setTrack ({3, 124, 22, 12}, {3, 4});
        fader.setControlParameter (parameters[4].get(), nullptr);

        addAndMakeVisible (gateFader);
        gateFader.setBounds (360, 58, 30, 140);
        gateFader.meterBounds = {12, 10, 6, 120};
        gateFader.thumb.setSprite ("handle");
        // The handle is 12 high, so 124 puts its middle at 130, the lower end of the meter, and 4
        // puts it at 10, the upper end. The handle and the bar thus share one scale.
        gateFader.thumbYAtZero = 124;
        gateFader.thumbYAtOne = 4;
        gateFader.setControlParameter (parameters[3].get(), nullptr);

        addAndMakeVisible (across);
        across.setTopLeftPosition (30, 200);
        across.setSprite ("hslider");
        // The 16 wide area covers the drawn dot at both ends: 2 to 14 lies within 2 to 18, and 136
        // to 148 within 132 to 148.
        across.setTrack ({2, 0, 16, 24}, {132, 0});
        across.setControlParameter (parameters[5].get(), nullptr);

        for (int i = 0; i < 3; ++i)
        {
            auto& meter = meters[(size_t) i];
            addAndMakeVisible (meter);
            meter.setTopLeftPosition (420 + i * 16, 68);
            meter.setSprite ("meter");
        }
        addAndMakeVisible (reduction);
        reduction.setBounds (474, 68, 4, 120);

        addAndMakeVisible (power);
        power.setTopLeftPosition (200, 200);
        // Sprite first, then the table that follows: states from 8 up get the on rows. State 8
        // takes row 3, state 9 row 4, states 10 and 11 row 5, and those with the bit of value 4
        // set take row 3.
        power.setSprite ("power");
        power.setControlParameter (bypass.get(), nullptr);
        // The on states have rows of their own (3 to 5).
        for (int state = 8; state < SpriteButton::numStates; ++state)
            if ((state & 4) == 0)
                power.stateFrames[(size_t) state] = {0, 3 + ((state & 2) != 0 ? 2 : (state & 1))};
            else
                power.stateFrames[(size_t) state] = {0, 3};
        // Same sheet but no parameter and no frame table, which puts the off look into the picture
        // as well.
        addAndMakeVisible (powerOff);
        powerOff.setTopLeftPosition (200, 232);
        powerOff.setSprite ("power");

        addAndMakeVisible (tooltip);
        tooltip.setImage ("tooltip-knob");
        tooltip.setTopLeftPosition (30, 250);

        addChildComponent (popUp);
        popUp.setBackgroundImage ("value-editor");
        popUp.setTopLeftPosition (126, 60);
        popUp.editor.setControlParameter (parameters[1].get(), nullptr);
        // Made visible directly rather than with show(), which fades in; the picture could
        // otherwise catch it half transparent. It sits just above the Mix knob, whose parameter it
        // shows.
        popUp.setVisible (true);

        addAndMakeVisible (dialog);
        dialog.setBounds (500, 40, 250, 140);
        dialog.content.setBounds (0, 0, 250, 124);
        dialog.title.setFont (interFont (GraphicsResource::bold, 15.0f));
        dialog.title.setBounds (14, 10, 220, 22);
        dialog.title.setColour (juce::Label::textColourId, juce::Colours::white);
        dialog.setTitle ("Delete preset?");
        dialog.message.setBounds (14, 34, 220, 44);
        dialog.message.setFont (interFont (GraphicsResource::regular, 12.0f));
        // Ground and outline are cleared so that the dialog shows through behind the message.
        dialog.message.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        dialog.message.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        dialog.message.setColour (juce::TextEditor::textColourId, text);
        dialog.setMessage ("\"Warm Vocal\" is removed from the user presets.");
        dialog.addButton ("ok-button", {});
        dialog.addButton ("cancel-button", {});
        // Buttons are reached in the order they were added. At 110 wide each they cover 12 to 122
        // and 128 to 238, inside the 250 wide dialog.
        dialog.buttons[0]->setTopLeftPosition (12, 86);
        dialog.buttons[1]->setTopLeftPosition (128, 86);

        addAndMakeVisible (browser);
        browser.setBounds (500, 200, 250, 250);
        browser.content.setBounds (0, 0, 238, 238);
        const char* groupNames[] = {"Factory", "User"};
        // The empty string fills up the shorter group and is skipped in the loop below.
        const char* items[][3] = {{"Airy Lead", "Dark Room", "Radio"}, {"Warm Vocal", "Podcast", ""}};
        for (int g = 0; g < 2; ++g)
        {
            // Handed on by raw pointer, items to the group and the group to the browser, and not
            // deleted here.
            auto* group = new PopUpBrowser::GroupItem (groupNames[g], false);
            for (auto* name : items[g])
                if (*name != 0)
                {
                    // The last argument is true for the User group alone; the first item of that
                    // group has its delete button shown further down.
                    auto* item = new PopUpBrowser::Item (g * 10, name, g == 1);
                    item->selected = juce::String (name) == "Dark Room";
                    group->addItem (item);
                }
            browser.addGroup (group);
        }
        // Shown by hand, because no mouse ever passes over this picture. Index 1 is the User
        // group, so this is "Warm Vocal".
        browser.groups[1]->items[0]->deleteButton->setVisible (true);

        addAndMakeVisible (compressorView);
        compressorView.setBounds (250, 290, 120, 120);
        addAndMakeVisible (waveshaperView);
        waveshaperView.setBounds (380, 290, 120, 120);
        setPlain (compressor.findParameter (zufx::Compressor::Ids::threshold), -30.0f);
        setPlain (compressor.findParameter (zufx::Compressor::Ids::ratio), 4.0f);
        setPlain (compressor.findParameter (zufx::Compressor::Ids::knee), 6.0f);
        {
            // The curve follows the settings the audio thread last used.
            compressor.prepareToPlay (48000.0, 64);
            // Silence will do, since the block is run for its settings and not for its sound. It
            // must come after the three settings above, or the curve would show older ones.
            juce::AudioBuffer<float> silence (2, 64);
            silence.clear();
            juce::MidiBuffer midi;
            compressor.processBlock (silence, midi);
        }
        setPlain (waveshaper.findParameter (zufx::Waveshaper::Ids::type), 4.0f);
        setPlain (waveshaper.findParameter (zufx::Waveshaper::Ids::preGain), 2.5f);

        for (int i = 0; i < 3; ++i)
        {
            levelMeters[(size_t) i] = std::make_unique<zufx::VolumeMeter> (zufx::VolumeMeter::levelMeter,
                                                                           zufx::VolumeMeter::ScaleTable{});
            levelMeters[(size_t) i]->prepareToPlay (48000.0, 64);
            // Gives -6, -18 and -30 dB for the three meters, as factors about 0.5, 0.126 and
            // 0.032, so the bars have clearly different heights.
            feed (*levelMeters[(size_t) i], std::pow (10.0f, -0.05f * (float) (6 + 12 * i)));
            meters[(size_t) i].setMeter (levelMeters[(size_t) i].get(), 0);
            // Called by hand after the meter is fed and connected, so the picture does not depend
            // on when a timer fires.
            meters[(size_t) i].timerCallback();
        }
        gateMeter = std::make_unique<zufx::VolumeMeter> (zufx::VolumeMeter::levelMeter, zufx::VolumeMeter::ScaleTable{});
        gateMeter->prepareToPlay (48000.0, 64);
        // About -14 dB, well above the gate's threshold of -42 dB, so the bar passes the handle.
        feed (*gateMeter, 0.2f);
        gateFader.setMeter (gateMeter.get(), 0);
        gateFader.timerCallback();
        grMeter = std::make_unique<zufx::VolumeMeter> (zufx::VolumeMeter::gainReductionMeter,
                                                       zufx::VolumeMeter::gainReductionScaleTable());
        grMeter->prepareToPlay (48000.0, 64);
        feed (*grMeter, 4.0f);
        // Makes the bar grow downwards, set before the update that follows.
        reduction.direction = SimpleVolumeMeter::fromTop;
        reduction.setMeter (grMeter.get());
        reduction.timerCallback();
    }

    ~Gallery() override
    {
        // Members are destroyed before the Component base, so the base must no longer point to laf
        // by then.
        setLookAndFeel (nullptr);
    }

    // Draws the ground, the headings and the captions; the child components paint themselves on
    // top afterwards.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (panel);
        g.setColour (juce::Colours::white);
        g.setFont (interFont (GraphicsResource::bold, 18.0f));
        g.drawText ("Kelo interface toolkit", 20, 12, 300, 24, juce::Justification::left);
        g.setColour (text);
        g.setFont (interFont (GraphicsResource::mediumItalic, 11.0f));
        g.drawText ("gallery art drawn for the tests; the products embed their own", 20, 34, 400, 14,
                    juce::Justification::left);
        g.setFont (interFont (GraphicsResource::semiBold, 10.0f));
        for (int i = 0; i < captions.size(); ++i)
            g.drawText (captions[i], 20 + i * 90, 164, 76, 14, juce::Justification::centred);
        // These captions are placed by hand under their widgets: 296 + 28 is the fader's centre,
        // 324, and 347 + 28 the gate's, 375. Moving a widget in the constructor means moving its
        // caption here.
        g.drawText ("LEVEL", 296, 200, 56, 14, juce::Justification::centred);
        g.drawText ("GATE", 347, 200, 56, 14, juce::Justification::centred);
        g.drawText ("LEVELS", 410, 200, 56, 14, juce::Justification::centred);
        g.drawText ("GR", 464, 200, 24, 14, juce::Justification::centred);
        g.drawText ("WIDTH", 30, 226, 150, 14, juce::Justification::centred);
        g.drawText ("COMPRESSOR", 250, 414, 120, 14, juce::Justification::centred);
        g.drawText ("SATURATION", 380, 414, 120, 14, juce::Justification::centred);
        g.setColour (line);
        g.drawHorizontalLine (54, 20.0f, 490.0f);
    }

private:
    KeloLookAndFeel laf;
    // Declared before the widgets, and members are destroyed in reverse order, so the parameters
    // outlive the widgets bound to them.
    std::vector<std::unique_ptr<juce::AudioParameterFloat>> parameters;
    std::unique_ptr<juce::AudioParameterBool> bypass;
    juce::StringArray captions;
    std::array<SpriteKnob, 3> knobs;
    std::array<DraggableParamValue, 3> values;
    SpriteVerticalSlider fader;
    SliderWithMeter gateFader;
    SpriteHorizontalSlider across;
    std::array<SpriteVolumeMeter, 3> meters;
    SimpleVolumeMeter reduction;
    SpriteParamToggleButton power;
    SpriteButton powerOff;
    Tooltip tooltip;
    ValueEditor popUp;
    DialogBox dialog;
    PopUpBrowser browser;
    zufx::Compressor compressor{0};
    zufx::Waveshaper waveshaper;
    // Built from a reference to the compressor, which therefore has to be declared above it; the
    // same goes for the waveshaper and its view.
    zufx::CompressorView compressorView{compressor};
    zufx::WaveshaperView waveshaperView{waveshaper};
    std::array<std::unique_ptr<zufx::VolumeMeter>, 3> levelMeters;
    std::unique_ptr<zufx::VolumeMeter> gateMeter, grMeter;
};

bool writePng (const juce::Image& image, const juce::File& file)
{
    // A FileOutputStream on an existing file writes at its end, so an old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // A file that could not be opened returns false without trying to encode the image.
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    // Comes first so that JUCE is running before any image, font or component is made, and is shut
    // down after the rest of main's objects are gone.
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (argc > 1 ? juce::String (argv[1]) : juce::File::getCurrentWorkingDirectory().getFullPathName());
    folder.createDirectory();

    // Declared outside the gallery's block because the resource reads from it until the instance
    // is replaced at the end.
    std::map<juce::String, juce::MemoryBlock> bytes;
    // Must happen before the gallery is built, as its constructor already asks for sprites by
    // name.
    GraphicsResource::replaceInstance (makeArt().build (bytes));

    int failures = 0;
    {
        // Has a scope of its own, so the widgets are gone before the art is taken away below.
        Gallery gallery;
        // Let the browser lay out its groups.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        for (int scale = 1; scale <= 2; ++scale)
        {
            juce::Image image (juce::Image::ARGB, gallery.getWidth() * scale, gallery.getHeight() * scale, true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            // Paints the component and its children straight into the image, so no window is
            // needed.
            gallery.paintEntireComponent (g, false);
            const auto file = folder.getChildFile (scale == 1 ? "ui-gallery.png" : "ui-gallery@2x.png");
            if (!writePng (image, file))
                ++failures;
            std::cout << file.getFullPathName() << std::endl;
        }
    }
    // Drops the resource while the bytes it points into still exist.
    GraphicsResource::replaceInstance (nullptr);
    std::cout << (failures == 0 ? "2 passed, 0 failed" : "0 passed, 2 failed") << std::endl;
    // A failed write gives exit code 1, so a calling script can notice it.
    return failures == 0 ? 0 : 1;
}
