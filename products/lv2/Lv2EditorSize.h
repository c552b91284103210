#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/ui/ui.h>

namespace kelo::lv2
{
/** The editor's size as the host knows it, apart from any window so that tests can
    drive it. A size the editor takes by itself (one picked on its credit screen, or
    the scale setting changed in another editor) goes to the host through ui:resize,
    with the UI's window following. A size the host asks for is taken when the editor
    lets the host resize it, within its proportions; an editor at a fixed scale keeps
    its own, and the host is told that one. */
class EditorSize final : private juce::ComponentListener
{
public:
    /** resize may be nullptr: the host is told nothing. The window takes the editor's
        size at once. */
    EditorSize (juce::Component& window, juce::AudioProcessorEditor& editor, const LV2UI_Resize* resize);
    ~EditorSize() override;

    /** Tells the host the editor's present size. */
    void report();

    /** The host's ui:resize of the UI; the editor's own size is reported when it
        differs from the one asked for. 1 for a size of nothing, else 0. */
    int hostResized (int width, int height);

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    juce::Component& window;
    juce::AudioProcessorEditor& editor;
    const LV2UI_Resize* const resize;
    bool resizingForHost = false;
};
} // namespace kelo::lv2
