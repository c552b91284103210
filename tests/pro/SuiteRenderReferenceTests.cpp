// The suite's rendered output, every module on, against a stored rendering: a
// change that means to keep the sound (a refactoring, a speed-up) must keep it to
// within 1e-6. The reverb's workers may finish a partition in another order from
// run to run, which moves the last bit or so (about 2e-7).
//
// KELO_WRITE_RENDER_REFERENCE=1 writes the reference anew instead of comparing.

#include "ProFixture.h"
#include "support/RenderReference.h"

namespace kelotest
{
class SuiteRender : public ProFixture
{
};

TEST_F (SuiteRender, EveryModuleOnMatchesTheStoredRendering)
{
    expectRenderMatchesReference (*pro, {{"dyn_mode", 5.0f}, {"dyn_comp", 0.6f}, {"dyn_comp_color", 1.2f}, {"dyn_gate", 0.2f}, {"deesser_amount", 0.5f}, {"tone_mode", 4.0f}, {"tone_low", 0.3f}, {"tone_mid", -0.2f}, {"tone_high", 0.4f}, {"tone_hpf", 0.2f}, {"tone_lpf", 0.8f}, {"tone_exciter_gain", 0.5f}, {"dyn_enable", 1.0f}, {"tone_enable", 1.0f}, {"space_enable", 1.0f}, {"sfx_enable", 1.0f}, {"space_mode", 13.0f}, {"reverb_decay_time", 0.9f}, {"space_reverb_level", 0.5f}, {"space_delay_level", 0.5f}, {"reverb_duck", 0.3f}, {"delay_duck", 0.3f}, {"space_tone", 0.2f}, {"sfx_mode", 3.0f}, {"sfx_control", 0.6f}, {"enhance", 0.5f}}, "pro/reference/suite-every-module");
}
} // namespace kelotest
