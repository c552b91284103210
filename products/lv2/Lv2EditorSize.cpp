/*
 * Keeps the window and the host in step with the editor's size, whether the change starts in the
 * editor or in the host.
 */
#include "products/lv2/Lv2EditorSize.h"

namespace kelo::lv2
{
EditorSize::EditorSize (juce::Component& windowToSize, juce::AudioProcessorEditor& editorToFollow, const LV2UI_Resize* hostResize)
    : window (windowToSize)
    , editor (editorToFollow)
    , resize (hostResize)
{
    window.setSize (editor.getWidth(), editor.getHeight());
    editor.addComponentListener (this);
}

EditorSize::~EditorSize()
{
    editor.removeComponentListener (this);
}

void EditorSize::report()
{
    if (resize != nullptr && resize->ui_resize != nullptr)
        resize->ui_resize (resize->handle, editor.getWidth(), editor.getHeight());
}

int EditorSize::hostResized (int width, int height)
{
    if (width <= 0 || height <= 0)
        return 1;
    if (editor.isResizable())
    {
        // Resizing the editor calls componentMovedOrResized; the flag keeps that from reporting to
        // the host in the middle of its own request.
        const juce::ScopedValueSetter<bool> scope (resizingForHost, true);
        editor.setBoundsConstrained ({0, 0, width, height});
        window.setSize (editor.getWidth(), editor.getHeight());
    }
    // A fixed 800 x 600 editor asked for 900 x 600 reports 800 x 600 and still returns 0.
    if (editor.getWidth() != width || editor.getHeight() != height)
        report();
    return 0;
}

void EditorSize::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (&component != &editor || !wasResized || resizingForHost)
        return;
    window.setSize (editor.getWidth(), editor.getHeight());
    report();
}
} // namespace kelo::lv2
