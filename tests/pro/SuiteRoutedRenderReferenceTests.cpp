// The suite with the head filters and Space after the other modules, the band
// frequencies, trims and gains moved, against a stored rendering (the stored
// every-module rendering keeps the default routing).

#include "products/pro/KeloProAudioProcessor.h"
#include "support/RenderReference.h"

#include <gtest/gtest.h>

namespace kelotest
{
TEST (SuiteRoutedRender, PostRoutingAndEveryKnobMatchesTheStoredRendering)
{
    auto pro = std::make_unique<KeloProAudioProcessor>();
    pro->init();
    expectRenderMatchesReference (*pro,
                                  {{"input_gain", 1.4f}, {"output_gain", 0.8f}, {"dyn_mode", 1.0f}, {"dyn_comp", 0.5f}, {"dyn_comp_color", 0.8f}, {"dyn_gate", 0.1f}, {"dyn_trim", 2.0f}, {"deesser_amount", 0.4f}, {"deesser_freq", 6.0f}, {"tone_mode", 2.0f}, {"tone_low", -0.4f}, {"tone_mid", 0.5f}, {"tone_high", -0.3f}, {"tone_low_freq", 0.3f}, {"tone_mid_freq", -0.4f}, {"tone_high_freq", 0.2f}, {"tone_hpf", 0.3f}, {"tone_lpf", 0.7f}, {"tone_lpf_hpf_position", 1.0f}, {"tone_trim", -2.0f}, {"tone_exciter_gain", 0.4f}, {"airMode", 1.0f}, {"space_mode", 5.0f}, {"reverb_decay_time", 0.6f}, {"space_tone", -0.3f}, {"space_reverb_level", 0.4f}, {"delay_rate", 2.0f}, {"delay_mode", 0.0f}, {"space_delay_level", 0.3f}, {"space_trim", 1.5f}, {"space_post", 0.0f}, {"sfx_mode", 1.0f}, {"sfx_control", 0.7f}, {"sfx_trim", -1.0f}, {"enhance", 0.3f}},
                                  "pro/reference/suite-post-routing");
}
} // namespace kelotest
