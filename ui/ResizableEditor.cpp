#include "ui/ResizableEditor.h"

namespace ResizableEditorDetail
{
int controlParameterIndexOf (juce::Component& component)
{
    juce::ignoreUnused (component);
    return -1;
}
} // namespace ResizableEditorDetail
