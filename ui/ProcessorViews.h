#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zufx
{
class Processor;
}

namespace kelo::ui
{
/** The diagnostic view of a processor: the compressor's and waveshaper's curves,
    the meter's bars, the reverb's engine monitor; null for other processors. */
std::unique_ptr<juce::Component> createProcessorView (zufx::Processor& processor);

/** Makes every processor's createView use createProcessorView. Idempotent. */
void installProcessorViews();
} // namespace kelo::ui
