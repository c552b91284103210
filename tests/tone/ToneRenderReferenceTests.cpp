// Kelo Tone's output with every knob off its default, against a stored rendering.

#include "products/tone/KeloToneAudioProcessor.h"
#include "support/RenderReference.h"

#include <gtest/gtest.h>

namespace kelotest
{
TEST (ToneRender, KnobsUpMatchesTheStoredRendering)
{
    auto tone = std::make_unique<KeloToneAudioProcessor>();
    tone->init();
    expectRenderMatchesReference (*tone,
                                  {{"input_gain", 1.4f}, {"output_gain", 0.8f}, {"mode", 4.0f}, {"tone_low", 0.3f}, {"tone_mid", -0.2f}, {"tone_high", 0.4f}, {"tone_low_freq", 0.2f}, {"tone_mid_freq", -0.3f}, {"tone_high_freq", 0.1f}, {"tone_hpf", 0.2f}, {"tone_lpf", 0.8f}, {"tone_exciter_gain", 0.5f}, {"airMode", 1.0f}},
                                  "tone/reference/tone-knobs-up");
}
} // namespace kelotest
