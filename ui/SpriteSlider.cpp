/*
 * Turns a slider's value and mouse state into a cell of a sprite sheet, and places fader thumbs
 * along a track. Value, mouse and enablement changes end in updateFrame, which combines
 * currentLook and frameFor and repaints when the cell differs. Linear sliders derive the thumb's
 * position, its clickable area and the choice of who gets the wheel from thumbAtStart and
 * thumbAtEnd. Set the sprite before the track or border: setSprite resets the size to one frame,
 * and the other two grow it.
 */
#include "ui/SpriteSlider.h"

#include <cmath>

SpriteSlider::Cell SpriteSlider::frameFor (int columns, int rows, bool vertical, int linesPerLook, int look,
                                           double proportion, bool inverted) noexcept
{
    const int along = vertical ? rows : columns;
    const int lines = juce::jmax (1, linesPerLook);
    const int n = along * lines;
    // Without a frame along the axis, the divisions below would divide by zero.
    if (along < 1)
        return {};

    // Round to nearest, ties to even; the 0.0001 makes exact halves take the upper frame.
    auto i = (int) std::nearbyint (juce::jlimit (0.0, 1.0, proportion) * (n - 1) + 0.0001);
    // Mirrored after rounding, so an exact half takes the lower frame here: of 64 frames, 0.5
    // gives 32, then 31.
    if (inverted)
        i = n - 1 - i;
    const int line = juce::jmax (0, look) * lines + i / along;
    const int position = i % along;
    return vertical ? Cell{line, position} : Cell{position, line};
}

SpriteSlider::SpriteSlider (juce::Slider::SliderStyle style)
    : KeloSlider (style)
    , SpriteComponentBase (this)
{
}

void SpriteSlider::setSprite (const juce::String& name)
{
    SpriteComponentBase::setSprite (name);
    // The new grid can put the same value in another cell.
    updateFrame();
}

void SpriteSlider::setLooks (int normal, int over, int dragging)
{
    lookNormal = normal;
    lookOver = over;
    lookDragging = dragging;
    updateFrame();
}

int SpriteSlider::currentLook() const
{
    // A negative lookDisabled falls through, so a disabled slider then uses the pressed, hovered
    // or normal look.
    if (!isEnabled() && lookDisabled >= 0)
        return lookDisabled;
    // Tested before hovering, because during a drag the pointer is often over the slider as well.
    if (isMouseButtonDown (false))
        return lookDragging;
    if (isMouseOver (false))
        return lookOver;
    return lookNormal;
}

void SpriteSlider::updateFrame()
{
    const auto cell = frameFor (columns, rows, vertical, linesPerLook, currentLook(), valueToProportionOfLength (getValue()),
                                inverted);
    if (cell.column == frameColumn && cell.row == frameRow)
        return;
    frameColumn = cell.column;
    frameRow = cell.row;
    repaint();
}

void SpriteSlider::paint (juce::Graphics& g)
{
    if (!isEnabled())
        g.setOpacity (disabledOpacity);
    drawFrame (g, spriteBorder.subtractedFrom (getLocalBounds()).toFloat());
    paintOverlay (g);
}

void SpriteSlider::mouseEnter (const juce::MouseEvent& e)
{
    // The base class goes first here and in the handlers below, so the frame is chosen from the
    // state it leaves behind.
    KeloSlider::mouseEnter (e);
    updateFrame();
}

void SpriteSlider::mouseExit (const juce::MouseEvent& e)
{
    KeloSlider::mouseExit (e);
    updateFrame();
}

void SpriteSlider::mouseDown (const juce::MouseEvent& e)
{
    KeloSlider::mouseDown (e);
    updateFrame();
}

void SpriteSlider::mouseUp (const juce::MouseEvent& e)
{
    KeloSlider::mouseUp (e);
    updateFrame();
}

void SpriteSlider::enablementChanged()
{
    KeloSlider::enablementChanged();
    updateFrame();
}

void SpriteSlider::valueChanged()
{
    KeloSlider::valueChanged();
    updateFrame();
}

//==============================================================================
SpriteKnob::SpriteKnob()
    : SpriteSlider (juce::Slider::RotaryHorizontalVerticalDrag)
{
}

void SpriteKnob::setSpriteBorder (juce::BorderSize<int> border)
{
    spriteBorder = border;
    // Grows from the current bounds, so a repeated call grows them again. With a border of 5 on
    // each side, a 40 x 40 knob at (10, 10) becomes 50 x 50 at (5, 5), and its frame is still
    // drawn 40 x 40 at (10, 10).
    setBounds (getX() - border.getLeft(), getY() - border.getTop(), getWidth() + border.getLeftAndRight(),
               getHeight() + border.getTopAndBottom());
}

//==============================================================================
SpriteLinearSlider::SpriteLinearSlider (juce::Slider::SliderStyle style)
    : SpriteSlider (style)
{
    // A press leaves the value where it is, and a drag moves it relative to the press.
    setSliderSnapsToMousePosition (false);
}

SpriteLinearSlider::~SpriteLinearSlider()
{
    // watchedParent turns null when the parent is deleted first, so the listener is removed from a
    // living component.
    if (auto* parent = watchedParent.getComponent())
        parent->removeMouseListener (&wheelWatch);
}

void SpriteLinearSlider::parentHierarchyChanged()
{
    SpriteSlider::parentHierarchyChanged();
    auto* parent = getParentComponent();
    // JUCE also calls this when an ancestor further up changes; the watch then stays as it is.
    if (parent == watchedParent.getComponent())
        return;
    if (auto* old = watchedParent.getComponent())
        old->removeMouseListener (&wheelWatch);
    watchedParent = parent;
    // The true asks for events from nested children too, which is how wheel moves over siblings
    // arrive here.
    if (parent != nullptr)
        parent->addMouseListener (&wheelWatch, true);
}

bool SpriteLinearSlider::takesWheelFrom (const juce::MouseEvent& e) const
{
    auto* parent = getParentComponent();
    auto* target = e.originalComponent;
    // A wheel move on this slider or its children also reaches the parent's listener. Without the
    // tests for them, the slider would handle the same move twice.
    if (!thumbOnlyHitTest || parent == nullptr || target == nullptr || target == this || isParentOf (target) || !isShowing())
        return false;
    const auto at = getLocalPoint (nullptr, e.getScreenPosition()).toFloat();
    if (!getLocalBounds().toFloat().contains (at))
        return false;

    // The parent's child that holds the target must lie beneath this slider, and no
    // slider on the way handles the wheel itself.
    auto* below = target;
    // Climbs from the target to the parent's direct child, or stops at the parent itself if that
    // was the target. Running out of ancestors means the target lies outside this parent.
    for (; below != parent && below->getParentComponent() != parent; below = below->getParentComponent())
    {
        if (below->getParentComponent() == nullptr)
            return false;
        if (dynamic_cast<juce::Slider*> (below) != nullptr)
            return false;
    }
    if (dynamic_cast<juce::Slider*> (below) != nullptr)
        return false;
    // A higher child index lies further in front, so a sibling in front of this slider keeps its
    // wheel. The parent itself counts as beneath.
    const int own = parent->getIndexOfChildComponent (this);
    if (below != parent && parent->getIndexOfChildComponent (below) > own)
        return false;

    // Of linear sliders lying over one another (two filters on one track), the one whose
    // thumb is nearest the pointer takes it; at equal distances, the top one.
    const auto pointer = parent->getLocalPoint (nullptr, e.getScreenPosition()).toFloat();
    const auto distance = [&pointer] (const SpriteLinearSlider& s)
    { return (s.getPosition().toFloat() + s.thumbBounds().getCentre()).getDistanceFrom (pointer); };
    const float ownDistance = distance (*this);
    // Each slider makes this comparison for itself: with equal distances at child indices 2 and 5,
    // slider 2 declines and slider 5 does not decline in favour of 2.
    for (int i = 0; i < parent->getNumChildComponents(); ++i)
        if (auto* other = dynamic_cast<SpriteLinearSlider*> (parent->getChildComponent (i)); other != nullptr && other != this)
            if (other->isVisible() && other->getBounds().toFloat().contains (pointer))
            {
                const float d = distance (*other);
                if (d < ownDistance || (d == ownDistance && i > own))
                    return false;
            }
    return true;
}

void SpriteLinearSlider::WheelWatch::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The event is made relative to this slider, because it arrived in another component's
    // coordinates.
    if (slider.takesWheelFrom (e))
        slider.mouseWheelMove (e.getEventRelativeTo (&slider), wheel);
}

void SpriteLinearSlider::setTrack (juce::Rectangle<int> start, juce::Point<int> end)
{
    thumbAtStart = start;
    thumbAtEnd = end;
    // A drag as long as the track covers the full range, so the thumb keeps pace with the pointer:
    // from (10, 100) to (10, 20) is 80 pixels. The minimum of 1 covers a track without length.
    setMouseDragSensitivity (juce::jmax (1, (int) start.getPosition().getDistanceFrom (end)));

    // The travel is in local coordinates, so a negative edge is overhang. In a slider 100 high, a
    // travel from y -10 to 105 needs 10 more above and 5 below.
    const auto b = getSliderBounds();
    const int top = juce::jmax (0, -b.getY());
    const int left = juce::jmax (0, -b.getX());
    const int bottom = juce::jmax (0, b.getBottom() - getHeight());
    const int right = juce::jmax (0, b.getRight() - getWidth());
    if (top != 0 || left != 0 || bottom != 0 || right != 0)
        setSpriteBorder ({top, left, bottom, right});
}

void SpriteLinearSlider::setSpriteBorder (juce::BorderSize<int> border)
{
    spriteBorder = border;
    setBounds (getX() - border.getLeft(), getY() - border.getTop(), getWidth() + border.getLeftAndRight(),
               getHeight() + border.getTopAndBottom());
    // The origin has moved up and left, so the track moves the other way to stay put on screen:
    // with a top border of 10, a thumb at y -10 is now at 0.
    const juce::Point<int> shift (border.getLeft(), border.getTop());
    thumbAtStart += shift;
    thumbAtEnd += shift;
}

int SpriteLinearSlider::getThumbRadius()
{
    switch (getSliderStyle())
    {
        case LinearHorizontal:
        case LinearBar:
        case TwoValueHorizontal:
        case ThreeValueHorizontal:
            return thumbAtStart.getWidth();
        case LinearVertical:
        case LinearBarVertical:
        case TwoValueVertical:
        case ThreeValueVertical:
            return thumbAtStart.getHeight();
        default:
            return (thumbAtStart.getWidth() + thumbAtStart.getHeight()) / 2;
    }
}

juce::Rectangle<int> SpriteLinearSlider::getSliderBounds()
{
    const auto atEnd = thumbAtStart.withPosition (thumbAtEnd);
    if (thumbAtStart.getWidth() < 1 || thumbAtStart.getHeight() < 1)
        return atEnd;
    return thumbAtStart.getUnion (atEnd);
}

juce::Rectangle<float> SpriteLinearSlider::thumbBounds() const
{
    const auto v = (float) getValue();
    // The value itself is the weight, so the thumb stays on the track for values from 0 to 1. From
    // y 100 to y 20, value 0.25 gives 20 x 0.25 + 100 x 0.75 = 80.
    const auto corner = thumbAtEnd.toFloat() * v + thumbAtStart.getPosition().toFloat() * (1.0f - v);
    return {corner.x, corner.y, (float) thumbAtStart.getWidth(), (float) thumbAtStart.getHeight()};
}

bool SpriteLinearSlider::hitTest (int x, int y)
{
    if (!thumbOnlyHitTest)
        return SpriteSlider::hitTest (x, y);
    const auto thumb = thumbBounds();
    // The right and bottom edges are excluded: a thumb 20 wide at x 10 takes x 10 to 29.
    return (float) x >= thumb.getX() && (float) y >= thumb.getY() && (float) x < thumb.getRight() && (float) y < thumb.getBottom();
}
