// Kelo Comp's output with every knob off its default, against a stored rendering.

#include "products/comp/KeloCompAudioProcessor.h"
#include "support/RenderReference.h"

#include <gtest/gtest.h>

namespace kelotest
{
TEST (CompRender, KnobsUpMatchesTheStoredRendering)
{
    auto comp = std::make_unique<KeloCompAudioProcessor>();
    comp->init();
    expectRenderMatchesReference (*comp,
                                  {{"input_gain", 1.4f}, {"output_gain", 0.8f}, {"mode", 5.0f}, {"dyn_gate", 0.2f}, {"dyn_comp", 0.6f}, {"dyn_comp_color", 1.2f}},
                                  "comp/reference/comp-knobs-up");
}
} // namespace kelotest
