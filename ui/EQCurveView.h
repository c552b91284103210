#pragma once

#include "plugin/TargetedUndoManagerReference.h"
#include "ui/EQCurveSource.h"
#include "ui/ValueEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The equaliser display of the Tone section: the combined magnitude response of the
    source's filters as a filled curve on a logarithmic frequency axis, with three round
    handles, one per band pair. Dragging a handle sets its frequency knob (across) and gain
    knob (up and down) together as one undoable step; a double-click or Alt-click returns
    both knobs to their defaults.

    The handles show the knobs, the curve shows what the processor made of them. The
    curve is cached in an image that is redrawn only when the source announces a change
    or the view is resized; hovering and dragging repaint just the handles. */
class EQCurveView : public juce::Component,
                    public juce::ChangeListener
{
public:
    static constexpr int numHandles = EQCurveSource::numHandles;
    static constexpr float hitRadius = 15.0f;
    static constexpr float knobDecibels = 12.0f; // a gain knob at ±1 reads as ±12 dB
    static constexpr float minimumDecibels = -100.0f;
    static constexpr int clippedBottom = 21; // pixels left free of curve at the bottom
    static constexpr float cornerSize = 6.0f;
    static constexpr float handleDiameter = 4.0f;
    static constexpr float activeHandleDiameter = 8.0f;
    static constexpr int popUpFadeDelayMs = 1500;

    EQCurveView (EQCurveSource& source, TargetedUndoManagerReference& undoManagerReference);
    ~EQCurveView() override;

    /** Scales the view against a reference rectangle in its parent's coordinates: the
        handles' travel and centres follow the rectangle's width, and each reference height
        of pixels spans 6 dB with 0 dB at the rectangle's top. */
    void setReferenceArea (juce::Rectangle<int> referenceInParent);

    /** One handle: its frequency knob and its own value pop-up (owned, a child of the
        view's parent once there is one). */
    struct EQPoint
    {
        juce::RangedAudioParameter* parameter = nullptr;
        std::unique_ptr<ValueEditor> valueEditor;
        EQCurveView* owner = nullptr;

        /** Replaces the pop-up with one showing the image at a place in the parent, bound
            to the knob; returns it. */
        ValueEditor* addValueEditor (juce::Point<int> position, const juce::String& backgroundImage);
    };

    std::array<EQPoint, numHandles> points;

    /** The gain knobs' own pop-ups (not owned), shown while their handle is held. */
    std::array<ValueEditor*, numHandles> gainSliderValueEditors{};

    //==============================================================================
    const juce::NormalisableRange<float>& getFrequencyRange() const noexcept { return frequencyRange; }
    const juce::NormalisableRange<float>& getGainRange() const noexcept { return gainRange; }

    /** Current centres of the three handles, in view coordinates. */
    std::array<juce::Point<float>, numHandles> getHandlePositions() const;

    /** The handle within 15 pixels of the point, the lower index on a tie; -1 for none. */
    int hitTest (juce::Point<float> position) const;

    int getHoveredHandle() const noexcept { return hoveredPoint; }
    int getDraggedHandle() const noexcept { return draggedPoint; }
    bool needsCurveRedraw() const noexcept { return needsRedraw; }

    /** Returns both knobs of the handle to their defaults as one undo step (none when
        they are there already). */
    void resetHandle (int handle);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void parentHierarchyChanged() override;

private:
    void drawCurve (juce::Graphics& g);
    juce::String transactionName (const char* prefix, int handle) const;
    void dragTo (juce::Point<float> mousePosition);

    EQCurveSource& source;
    TargetedUndoManagerReference& undoManagerReference;
    std::array<juce::RangedAudioParameter*, numHandles> frequencyParameters{};
    std::array<juce::RangedAudioParameter*, numHandles> gainParameters{};

    juce::NormalisableRange<float> frequencyRange;
    juce::NormalisableRange<float> gainRange{-18.0f, 18.0f};
    std::array<float, numHandles> pointOffsets{};
    float pointScale = 0.0f;

    juce::Image curveImage;
    bool needsRedraw = true;
    int hoveredPoint = -1;
    int draggedPoint = -1;
    juce::Point<float> dragOffset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQCurveView)
};
