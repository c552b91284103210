#pragma once

#include "plugin/SettingsFile.h"
#include "ui/UiScale.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <type_traits>

namespace ResizableEditorDetail
{
template <typename, typename = void>
struct HasCreationSequence : std::false_type
{
};

template <typename T>
struct HasCreationSequence<T, std::void_t<decltype (std::declval<T&>().runCreationSequence())>> : std::true_type
{
};

/** The host index of the parameter a widget is bound to, or -1 when it is bound to none. */
int controlParameterIndexOf (juce::Component& component);
} // namespace ResizableEditorDetail

/** What the host shows of every deliverable's editor. The product editor is always laid
    out at its design size; this wrapper owns it and displays it scaled, either at the
    fixed percent of the shared "uiScale" setting (host resizing off), or, when that is 0
    or less, at whatever size the host gives within the design's aspect ratio.

    A settings change re-applies the scale, so a size picked in one editor resizes every
    open editor at once. The wrapper also answers the host's question which parameter
    the control under the mouse belongs to. */
template <typename EditorType>
class ResizableEditor : public juce::AudioProcessorEditor,
                        public juce::ChangeListener,
                        public juce::ComponentListener
{
public:
    template <typename ProcessorType>
    explicit ResizableEditor (ProcessorType& processorToShow)
        : juce::AudioProcessorEditor (processorToShow)
        , editor (std::make_unique<EditorType> (processorToShow))
    {
        editor->setVisible (true);
        addAndMakeVisible (*editor);

        designBounds = {0, 0, editor->getWidth(), editor->getHeight()};
        aspectConstrainer.setFixedAspectRatio (aspectOf (designBounds));
        setConstrainer (&aspectConstrainer);
        scale = 1.0f;
        setSize (designBounds.getWidth(), designBounds.getHeight());

        applyUIScale();

        if (auto* settings = SettingsFile::getInstance())
            settings->addChangeListener (this);

        editor->addComponentListener (this);

        // The rest of the editor's creation sequence runs once it sits in the wrapper.
        if constexpr (ResizableEditorDetail::HasCreationSequence<EditorType>::value)
            editor->runCreationSequence();
    }

    ~ResizableEditor() override
    {
        if (auto* settings = SettingsFile::getInstance())
            settings->removeChangeListener (this);

        editor->removeComponentListener (this);
        editor.reset();
    }

    /** Reads "uiScale" (100 when absent): a positive percent fixes the size at
        design × percent / 100; 0 or less hands the size to the host and keeps it. */
    void applyUIScale()
    {
        auto* settings = SettingsFile::getInstance();
        const int value = settings != nullptr ? settings->getUIScale() : SettingsFile::defaultUIScale;

        if (UiScale::isFixed (value))
        {
            setResizable (false, false);
            scale = UiScale::scaleOf (value);
            applyScaledSize();
        }
        else
        {
            setResizable (true, true);
        }
    }

    void paint (juce::Graphics&) override {}

    void resized() override
    {
        const auto s = UiScale::fitScale (designBounds, getWidth(), getHeight());
        editor->setTransform (juce::AffineTransform::scale (s));
    }

    int getControlParameterIndex (juce::Component& component) override
    {
        return ResizableEditorDetail::controlParameterIndexOf (component);
    }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        if (source != nullptr && source == SettingsFile::getInstance())
            applyUIScale();
    }

    void componentMovedOrResized (juce::Component& component, bool, bool wasResized) override
    {
        if (&component != editor.get() || !wasResized)
            return;

        designBounds = {0, 0, editor->getWidth(), editor->getHeight()};
        aspectConstrainer.setFixedAspectRatio (aspectOf (designBounds));
        setConstrainer (&aspectConstrainer);
        applyScaledSize();
    }

    EditorType& getEditor() noexcept { return *editor; }
    juce::Rectangle<int> getDesignBounds() const noexcept { return designBounds; }
    float getScale() const noexcept { return scale; }
    bool isResizableByHost() const noexcept { return isResizable(); }
    juce::ComponentBoundsConstrainer& getAspectConstrainer() noexcept { return aspectConstrainer; }

private:
    void applyScaledSize()
    {
        const auto size = UiScale::scaledBounds (designBounds, scale);
        setSize (size.getWidth(), size.getHeight());
    }

    // An editor that collapses to zero height would give an infinite ratio; 0 means none.
    static double aspectOf (juce::Rectangle<int> bounds) noexcept
    {
        return bounds.getHeight() > 0 ? juce::jmax ((double) bounds.getWidth() / (double) bounds.getHeight(), 0.0)
                                      : 0.0;
    }

    std::unique_ptr<EditorType> editor;
    juce::Rectangle<int> designBounds;
    float scale = 1.0f;
    juce::ComponentBoundsConstrainer aspectConstrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizableEditor)
};
