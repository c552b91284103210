#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zufx
{
class Processor;

/** The hook through which a processor's diagnostic view is made. The views
    themselves belong to the user-interface layer, which installs the one
    factory; until it does, no processor has a view. Message thread. */
struct ProcessorViews
{
    using Factory = std::unique_ptr<juce::Component> (*) (Processor&);

    static void setFactory (Factory factory) noexcept;
    /** The installed factory's view of the processor, or null. */
    static std::unique_ptr<juce::Component> create (Processor& processor);
};
} // namespace zufx
