// Kelo DS's output with its knobs off their defaults, against a stored rendering.

#include "products/ds/KeloDSAudioProcessor.h"
#include "support/RenderReference.h"

#include <gtest/gtest.h>

namespace kelotest
{
TEST (DSRender, KnobsUpMatchesTheStoredRendering)
{
    auto ds = std::make_unique<KeloDSAudioProcessor>();
    ds->init();
    expectRenderMatchesReference (*ds, {{"deesser_amount", 0.6f}, {"deesser_freq", 4.0f}}, "ds/reference/ds-knobs-up");
}
} // namespace kelotest
