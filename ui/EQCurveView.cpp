/*
 * Draws a filter response behind three draggable handles and turns handle movements into undoable
 * parameter changes. The curve goes through a cached image that paint() rebuilds when a flag is
 * set, while the handles are computed from the parameters at each paint. Both use the same gain
 * range, so a height means the same level for either. The view needs its bounds before
 * setReferenceArea() can derive that range and the handles' travel. A drag opens a transaction and
 * two gestures on press, performs actions as it moves, and closes the gestures on release.
 */
#include "ui/EQCurveView.h"

#include "dsp/Numeric.h"
#include "dsp/ParameterBuilders.h"
#include "plugin/ChangeMultiParameterAction.h"
#include "plugin/UndoTransactionNames.h"

#include <cmath>

namespace
{
constexpr float minimumFrequency = 20.0f;
constexpr float maximumFrequency = 20000.0f;
constexpr float decibelsPerReferenceHeight = 6.0f;
constexpr float travelPerReferenceWidth = 0.4f;

const juce::Colour fillColour{0x3341a4ffu};
const juce::Colour gradientStart{0xff508bffu};
const juce::Colour gradientEnd{0xff41f4ffu};
const juce::Colour handleColour{0xff44c7ffu};

float plainValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

float toDecibels (double magnitude)
{
    // Written as a negation so that NaN lands here along with zero and negative values, none of
    // which has a usable logarithm.
    if (!(magnitude > 0.0))
        return EQCurveView::minimumDecibels;

    // A magnitude of 0.5 gives about -6 dB; 0.000001 would give -120 dB and is raised to the floor
    // of -100 dB.
    return juce::jmax (EQCurveView::minimumDecibels, (float) (20.0 * std::log10 (magnitude)));
}

// The curve stays inside the rounded frame and clear of the bottom strip.
void clipToCurveArea (juce::Graphics& g, float width, float height)
{
    juce::Path frame;
    frame.addRoundedRectangle (2.0f, 2.0f, juce::jmax (0.0f, width - 4.0f), juce::jmax (0.0f, height - 4.0f),
                               EQCurveView::cornerSize, EQCurveView::cornerSize, true, true, true, true);
    g.reduceClipRegion (frame);
    // The two clips intersect. In a view 200 pixels high, drawing ends after 179 rows; in one
    // lower than the strip the region is empty.
    g.reduceClipRegion (0, 0, (int) width, juce::jmax (0, (int) height - EQCurveView::clippedBottom));
}
} // namespace

EQCurveView::EQCurveView (EQCurveSource& curveSource, TargetedUndoManagerReference& undoReference)
    : source (curveSource)
    , undoManagerReference (undoReference)
    , frequencyRange (zufx::makeLogRange (minimumFrequency, maximumFrequency))
{
    for (int i = 0; i < numHandles; ++i)
    {
        frequencyParameters[(size_t) i] = source.getFrequencyParameter (i);
        gainParameters[(size_t) i] = source.getGainParameter (i);
        points[(size_t) i].parameter = frequencyParameters[(size_t) i];
        points[(size_t) i].owner = this;
    }

    auto& broadcaster = source.getEQChangeBroadcaster();
    broadcaster.removeChangeListener (this);
    broadcaster.addChangeListener (this);
}

EQCurveView::~EQCurveView()
{
    // The source has to outlive the view, because its broadcaster is asked for once more here.
    source.getEQChangeBroadcaster().removeChangeListener (this);

    // The pop-ups sit in the parent but belong to the points; a JUCE component leaves its parent
    // when it is deleted.
    for (auto& point : points)
        point.valueEditor.reset();
}

// Assigning the new pop-up deletes the previous one, so a pointer returned earlier is dead after a
// second call. The returned pointer is for use only: the point keeps ownership.
ValueEditor* EQCurveView::EQPoint::addValueEditor (juce::Point<int> position, const juce::String& backgroundImage)
{
    valueEditor = std::make_unique<ValueEditor>();
    valueEditor->setBackgroundImage (backgroundImage);
    valueEditor->setTopLeftPosition (position);

    if (parameter != nullptr && owner != nullptr)
        valueEditor->editor.setControlParameter (parameter, &owner->undoManagerReference);

    // Added hidden, until a press on the handle shows it. Without a parent yet,
    // parentHierarchyChanged() does this later.
    if (owner != nullptr)
        if (auto* parent = owner->getParentComponent())
            parent->addChildComponent (*valueEditor);
    return valueEditor.get();
}

void EQCurveView::parentHierarchyChanged()
{
    if (auto* parent = getParentComponent())
        for (auto& point : points)
            if (point.valueEditor != nullptr)
                parent->addChildComponent (*point.valueEditor);
}

// Reads the view's own position and height, so it has to be called after the view is placed and
// again when those change. Example: a view at (20, 10), 200 high, with a reference at (120, 60)
// sized 100 by 40 gives a = 100 and c = 50. The gain range becomes -150 * 6 / 40 = -22.5 dB to 50
// * 6 / 40 = 7.5 dB, which puts 0 dB at y = 50, the reference's top.
void EQCurveView::setReferenceArea (juce::Rectangle<int> reference)
{
    const auto a = (float) (reference.getX() - getX());
    const auto c = (float) (reference.getY() - getY());
    const auto w = (float) reference.getWidth();
    const auto h = (float) reference.getHeight();

    // The x of each handle with its knob at 0, one reference width apart. For a = 100 and w = 100
    // they are 1, 100 and 200, and with a scale of 40 the middle handle travels from 60 to 140.
    pointOffsets = {a - w + 1.0f, a, a + w};
    pointScale = travelPerReferenceWidth * w;

    // A zero-height reference would put the gain axis at infinity; keep the old one.
    if (h > 0.0f)
        gainRange = juce::NormalisableRange<float> (-((float) getHeight() - c) * decibelsPerReferenceHeight / h,
                                                    c * decibelsPerReferenceHeight / h);
    repaint();
}

std::array<juce::Point<float>, EQCurveView::numHandles> EQCurveView::getHandlePositions() const
{
    std::array<juce::Point<float>, numHandles> positions;
    const auto height = (float) getHeight();

    for (size_t i = 0; i < (size_t) numHandles; ++i)
    {
        // A missing parameter counts as a knob at 0, so its handle still gets a position.
        const auto u = frequencyParameters[i] != nullptr ? plainValue (*frequencyParameters[i]) : 0.0f;
        const auto g = gainParameters[i] != nullptr ? plainValue (*gainParameters[i]) : 0.0f;
        // With a range of -22.5 to 7.5 dB and a height of 200, a gain knob at 0.5 means 6 dB, n =
        // 0.95 and y = 10. A knob at 1 means 12 dB, which is held at 7.5 dB, the top edge.
        const auto db = juce::jlimit (gainRange.start, gainRange.end, g * knobDecibels);
        const auto n = juce::jlimit (0.0f, 1.0f, gainRange.convertTo0to1 (db));
        positions[i] = {u * pointScale + pointOffsets[i], (1.0f - n) * height};
    }

    return positions;
}

int EQCurveView::hitTest (juce::Point<float> position) const
{
    const auto positions = getHandlePositions();
    int candidate = -1;
    float candidateDistance = hitRadius;

    for (int i = 0; i < numHandles; ++i)
    {
        const auto distance = position.getDistanceFrom (positions[(size_t) i]);

        // Both comparisons are strict: a distance of exactly 15 misses, and an equally near later
        // handle does not displace an earlier one. Distances of 9, 9 and 4 pick handle 0 first and
        // end with handle 2.
        if (distance < hitRadius && (candidate < 0 || distance < candidateDistance))
        {
            candidate = i;
            candidateDistance = distance;
        }
    }

    return candidate;
}

juce::String EQCurveView::transactionName (const char* prefix, int handle) const
{
    auto* frequency = frequencyParameters[(size_t) handle];
    auto* gain = gainParameters[(size_t) handle];
    return UndoTransactionNames::named (prefix, (frequency != nullptr ? frequency->getName (1024) : juce::String()) + UndoTransactionNames::eqPointNameSeparator + (gain != nullptr ? gain->getName (1024) : juce::String()));
}

//==============================================================================
void EQCurveView::resized()
{
    // Only marks the image as stale. The pixel scale is known in paint(), and several changes
    // before the next paint cost a single redraw.
    needsRedraw = true;
    repaint();
}

void EQCurveView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    needsRedraw = true;
    repaint();
}

void EQCurveView::mouseMove (const juce::MouseEvent& event)
{
    const auto hit = hitTest (event.position);

    // Repaints on a change of handle only, and leaves needsRedraw alone so that the cached curve
    // is reused.
    if (hit != hoveredPoint)
    {
        hoveredPoint = hit;
        repaint();
    }
}

void EQCurveView::mouseExit (const juce::MouseEvent&)
{
    if (hoveredPoint != -1)
    {
        hoveredPoint = -1;
        repaint();
    }
}

void EQCurveView::mouseDown (const juce::MouseEvent& event)
{
    // Returns before a drag is set up, so the mouse-up that follows has no gesture to end.
    if (event.mods.isAltDown())
    {
        mouseDoubleClick (event);
        return;
    }

    const auto hit = hitTest (event.position);
    auto* manager = undoManagerReference.getManager();

    // Without an undo manager there is no drag: draggedPoint stays -1, which makes mouseDrag() and
    // mouseUp() leave the parameters alone.
    if (hit < 0 || manager == nullptr)
        return;

    auto* frequency = frequencyParameters[(size_t) hit];
    auto* gain = gainParameters[(size_t) hit];

    if (frequency == nullptr || gain == nullptr)
        return;

    hoveredPoint = -1;
    draggedPoint = hit;
    // Keeps the grip where the handle was caught. A handle at x = 100 pressed at 104 stores -4, so
    // a mouse at 110 puts it at 106 instead of jumping to the pointer.
    dragOffset = getHandlePositions()[(size_t) hit] - event.position;

    // Opened once for each press, so that all the actions performed during the drag are undone
    // together. The gestures begun here are ended in mouseUp().
    manager->beginNewTransaction (transactionName (UndoTransactionNames::dragEQPoint, hit));
    frequency->beginChangeGesture();
    gain->beginChangeGesture();

    if (auto* gainPopUp = gainSliderValueEditors[(size_t) hit])
        gainPopUp->show();
    if (auto* ownPopUp = points[(size_t) hit].valueEditor.get())
        ownPopUp->show();

    mouseDrag (event);
    repaint();
}

void EQCurveView::mouseDrag (const juce::MouseEvent& event)
{
    if (draggedPoint >= 0)
        dragTo (event.position);
}

// The inverse of getHandlePositions(). It relies on mouseDown() having chosen a handle with both
// parameters present, since it does not check them again.
void EQCurveView::dragTo (juce::Point<float> mousePosition)
{
    auto* manager = undoManagerReference.getManager();
    const auto i = (size_t) draggedPoint;
    auto* frequency = frequencyParameters[i];
    auto* gain = gainParameters[i];

    // Both sizes are divisors below; the scale is 0 until a reference area with a width has been
    // set.
    if (manager == nullptr || pointScale <= 0.0f || getHeight() <= 0)
        return;

    const auto p = mousePosition + dragOffset;
    // With an offset of 100 and a scale of 40, x = 120 gives 0.5. At y = 20 of 200, r is 0.1, and
    // a range of -22.5 to 7.5 dB gives 4.5 dB, a gain knob at 0.375.
    const auto u = juce::jlimit (-1.0f, 1.0f, (p.x - pointOffsets[i]) / pointScale);
    const auto r = juce::jlimit (0.0f, 1.0f, p.y / (float) getHeight());
    const auto g = gainRange.convertFrom0to1 (1.0f - r) / knobDecibels;

    // Mouse events that leave both knobs where they are add nothing to the undo history.
    if (zufx::approximatelyEqual (u, plainValue (*frequency)) && zufx::approximatelyEqual (g, plainValue (*gain)))
        return;

    // One action carries both knobs, so undo cannot separate them. It stores normalised values,
    // hence the conversions, and perform() takes ownership of it.
    auto* action = new ChangeMultiParameterAction (manager->getTarget());
    action->addChange (frequency->getParameterIndex(), frequency->getValue(), frequency->convertTo0to1 (u));
    action->addChange (gain->getParameterIndex(), gain->getValue(), gain->convertTo0to1 (g));
    manager->perform (action);
}

void EQCurveView::mouseUp (const juce::MouseEvent&)
{
    if (draggedPoint >= 0)
    {
        // A drag in progress implies that both parameters were found on the press, so they are
        // used without a check.
        const auto handle = draggedPoint;
        frequencyParameters[(size_t) handle]->endChangeGesture();
        gainParameters[(size_t) handle]->endChangeGesture();

        if (auto* gainPopUp = gainSliderValueEditors[(size_t) handle])
            gainPopUp->startTimer (popUpFadeDelayMs);
        if (auto* ownPopUp = points[(size_t) handle].valueEditor.get())
            ownPopUp->startTimer (popUpFadeDelayMs);
    }

    // Cleared after the gestures have been ended, because the handle's index is needed for that.
    draggedPoint = -1;
    repaint();
}

void EQCurveView::mouseDoubleClick (const juce::MouseEvent& event)
{
    const auto hit = hitTest (event.position);

    if (hit >= 0)
        resetHandle (hit);
}

void EQCurveView::resetHandle (int handle)
{
    auto* manager = undoManagerReference.getManager();

    // Callable from outside, so the index is checked before it reaches the arrays.
    if (manager == nullptr || !juce::isPositiveAndBelow (handle, numHandles))
        return;

    auto* frequency = frequencyParameters[(size_t) handle];
    auto* gain = gainParameters[(size_t) handle];

    if (frequency == nullptr || gain == nullptr)
        return;

    manager->beginNewTransaction (transactionName (UndoTransactionNames::resetEQPoint, handle));
    frequency->beginChangeGesture();
    gain->beginChangeGesture();

    // Held by a unique_ptr because it may go unused: with both knobs at their defaults it is
    // simply freed, and otherwise release() hands it to the manager.
    auto action = std::make_unique<ChangeMultiParameterAction> (manager->getTarget());

    // Compares normalised values and records only the knob that is off its default, so a reset may
    // change one parameter or two.
    for (auto* parameter : {frequency, gain})
        if (!zufx::approximatelyEqual (parameter->getValue(), parameter->getDefaultValue()))
            action->addChange (parameter->getParameterIndex(), parameter->getValue(), parameter->getDefaultValue());

    if (!action->getChanges().isEmpty())
        manager->perform (action.release());

    // Reached whether or not an action was performed, so each gesture begun above is closed.
    frequency->endChangeGesture();
    gain->endChangeGesture();
}

//==============================================================================
void EQCurveView::paint (juce::Graphics& g)
{
    if (needsRedraw)
    {
        const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
        // Rounded up so that the image has a pixel for every part of the view: a width of 301 at a
        // scale of 1.5 is 451.5 and becomes 452.
        const auto imageWidth = (int) std::ceil ((float) getWidth() * s);
        const auto imageHeight = (int) std::ceil ((float) getHeight() * s);

        // An image of the right size is wiped and used again. Without the wipe, the translucent
        // fill would build up over the old curve.
        if (curveImage.isValid() && curveImage.getWidth() == imageWidth && curveImage.getHeight() == imageHeight)
            curveImage.clear (curveImage.getBounds());
        else if (imageWidth > 0 && imageHeight > 0)
            curveImage = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true);
        else
            curveImage = {};

        if (curveImage.isValid())
        {
            juce::Graphics imageGraphics (curveImage);
            // Lets drawCurve() work in view coordinates while the image holds physical pixels.
            imageGraphics.addTransform (juce::AffineTransform::scale (s));
            drawCurve (imageGraphics);
        }

        needsRedraw = false;
    }

    // Brings the image back from physical pixels to the view's size.
    if (curveImage.isValid())
        g.drawImage (curveImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    const auto positions = getHandlePositions();
    g.setColour (handleColour);

    for (int i = 0; i < numHandles; ++i)
    {
        // A dragged handle stays large even though the press has cleared the hover.
        const auto diameter = (i == hoveredPoint || i == draggedPoint) ? activeHandleDiameter : handleDiameter;
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (positions[(size_t) i]));
    }
}

void EQCurveView::drawCurve (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = (float) getHeight();

    clipToCurveArea (g, (float) width, height);

    juce::Array<double> frequencies, magnitudes;
    // One sample more than there are pixels, so that the curve has a point on both edges: a width
    // of 300 gives k = 0 to 300.
    frequencies.resize (width + 1);
    magnitudes.resize (width + 1);

    for (int k = 0; k <= width; ++k)
    {
        frequencies.set (k, (double) frequencyRange.convertFrom0to1 (width > 0 ? (float) k / (float) width : 0.0f));
        // The source multiplies its filters into this array, so each entry has to start at the
        // neutral 1.0.
        magnitudes.set (k, 1.0);
    }

    // Nothing to show: the image stays transparent, and a later change message triggers another
    // attempt.
    if (!source.multiplyMagnitudeResponse (frequencies, magnitudes))
        return;

    juce::Path curve;

    for (int k = 0; k <= width; ++k)
    {
        // Limited to the visible range, so a deep notch runs along the bottom edge. In a range of
        // -18 to 18 dB, a magnitude of 2 is about 6 dB, n is about 0.67 and the point lies a third
        // of the way down.
        const auto db = juce::jlimit (gainRange.start, gainRange.end, toDecibels (magnitudes[k]));
        const auto n = juce::jlimit (0.0f, 1.0f, gainRange.convertTo0to1 (db));
        const juce::Point<float> point (frequencyRange.convertTo0to1 ((float) frequencies[k]) * (float) width,
                                        (1.0f - n) * height);

        if (k == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    // The fill lies between the curve and 0 dB, so boosts fill downwards and cuts upwards.
    const auto zeroLine = (1.0f - gainRange.convertTo0to1 (0.0f)) * height;
    // A copy is closed for filling; the open original is kept for the stroke, which would
    // otherwise also trace the 0 dB line and the sides.
    auto area = curve;
    area.lineTo ((float) width, zeroLine);
    area.lineTo (0.0f, zeroLine);
    area.closeSubPath();
    g.setColour (fillColour);
    g.fillPath (area);

    // Both ends have y = 0, so the colour changes from left to right only.
    g.setGradientFill (juce::ColourGradient (gradientStart, 0.0f, 0.0f, gradientEnd, (float) width, 0.0f, false));
    g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
