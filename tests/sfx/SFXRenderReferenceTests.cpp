// Kelo SFX's output with every knob off its default, against a stored rendering.

#include "products/sfx/KeloSFXAudioProcessor.h"
#include "support/RenderReference.h"

#include <gtest/gtest.h>

namespace kelotest
{
TEST (SFXRender, KnobsUpMatchesTheStoredRendering)
{
    auto sfx = std::make_unique<KeloSFXAudioProcessor>();
    sfx->init();
    expectRenderMatchesReference (*sfx, {{"input_gain", 1.4f}, {"output_gain", 0.8f}, {"mode", 3.0f}, {"sfx_control", 0.6f}, {"enhance", 0.5f}},
                                  "sfx/reference/sfx-knobs-up");
}
} // namespace kelotest
