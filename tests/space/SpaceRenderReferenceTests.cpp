// Kelo Space's output with every knob off its default, against a stored rendering.

#include "products/space/KeloSpaceAudioProcessor.h"
#include "support/RenderReference.h"

#include <gtest/gtest.h>

namespace kelotest
{
TEST (SpaceRender, KnobsUpMatchesTheStoredRendering)
{
    auto space = std::make_unique<KeloSpaceAudioProcessor>();
    space->init();
    expectRenderMatchesReference (*space,
                                  {{"input_gain", 1.4f}, {"output_gain", 0.8f}, {"mode", 3.0f}, {"reverb_decay_time", 0.9f}, {"space_tone", 0.2f}, {"reverb_duck", 0.3f}, {"space_reverb_level", 0.5f}, {"delay_rate", 3.0f}, {"delay_mode", 0.0f}, {"delay_duck", 0.3f}, {"space_delay_level", 0.5f}, {"dry_level", 0.7f}},
                                  "space/reference/space-knobs-up");
}
} // namespace kelotest
