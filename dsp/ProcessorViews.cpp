/*
 * Keeps one factory pointer for the whole process in an atomic, so setFactory can replace or clear
 * it while create reads it.
 */
#include "dsp/ProcessorViews.h"

#include <atomic>

namespace zufx
{
namespace
{
std::atomic<ProcessorViews::Factory> installedFactory{nullptr};
}

void ProcessorViews::setFactory (Factory factory) noexcept
{
    installedFactory.store (factory);
}

std::unique_ptr<juce::Component> ProcessorViews::create (Processor& processor)
{
    if (auto factory = installedFactory.load())
        return factory (processor);
    return nullptr;
}
} // namespace zufx
