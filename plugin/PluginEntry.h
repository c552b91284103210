#pragma once

// What a bundle's entry file needs, and no more: the entry is compiled into every
// plug-in target of a deliverable, so it leaves the processor's headers (and the
// JUCE modules behind them) to the product's library, which defines the factory.
#include <juce_core/system/juce_PlatformDefs.h>
#include <juce_core/system/juce_TargetPlatform.h>

namespace juce
{
class AudioProcessor;
}
