/*
 * Asks the component itself through a cast, never its parents, so an unbound child inside a bound
 * widget gives -1.
 */
#include "ui/ResizableEditor.h"

#include "ui/ComponentWithControlParameter.h"

namespace ResizableEditorDetail
{
int controlParameterIndexOf (juce::Component& component)
{
    if (auto* bound = dynamic_cast<ComponentWithControlParameter*> (&component))
        if (auto* parameter = bound->getControlParameter())
            return parameter->getParameterIndex();

    return -1;
}
} // namespace ResizableEditorDetail
