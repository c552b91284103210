#pragma once

#include "support/PendingWork.h"
#include "support/TestHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace kelotest
{
/** Saved states whose HPF and LPF knobs lie closer than the distance at which
    one pushes the other (every other knob random), loaded into a second
    instance: the host must read, the filters play and the state save the
    stored values, then and after the message thread has run. makeProcessor
    returns an initialised instance; cutoffHz gives a head filter's cut-off
    in hertz (false: the high-pass). */
template <typename Processor>
void expectCloseFilterKnobsSurviveSaveAndLoad (const std::function<std::unique_ptr<Processor>()>& makeProcessor,
                                               const std::function<float (Processor&, bool lowPass)>& cutoffHz)
{
    auto byId = [] (juce::AudioProcessor& p, const juce::String& id) -> juce::RangedAudioParameter*
    {
        for (auto* parameter : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->getParameterID() == id)
                return ranged;
        return nullptr;
    };

    std::mt19937 rng (43);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int run = 0; run < 6; ++run)
    {
        // A state as a host or an older session might hold it: random values, the
        // two cut-off knobs within 0.04 of each other (under half an octave).
        auto first = makeProcessor();
        for (auto* parameter : first->getParameters())
            if (parameter != first->getBypassParameter())
                parameter->setValue (unit (rng));
        const auto hpf = 0.1f + 0.7f * unit (rng);
        const auto lpf = hpf + 0.04f * unit (rng);
        byId (*first, "tone_hpf")->setValue (hpf);
        byId (*first, "tone_lpf")->setValue (lpf);

        juce::MemoryBlock saved;
        first->getStateInformation (saved);

        auto second = makeProcessor();
        second->setStateInformation (saved.getData(), (int) saved.getSize());

        for (int pass = 0; pass < 2; ++pass)
        {
            const auto when = pass == 0 ? "at once" : "after the message thread ran";
            for (int i = 0; i < first->getParameters().size(); ++i)
            {
                auto* stored = first->getParameters()[i];
                auto* restored = second->getParameters()[i];
                if (stored == first->getBypassParameter())
                    continue;
                EXPECT_EQ (restored->getCurrentValueAsText(), stored->getCurrentValueAsText())
                    << restored->getName (64) << ", run " << run << ", " << when;
            }
            EXPECT_NEAR (byId (*second, "tone_hpf")->getValue(), hpf, 1.0e-6f) << when;
            EXPECT_NEAR (byId (*second, "tone_lpf")->getValue(), lpf, 1.0e-6f) << when;
            // The filters play the knobs (20 Hz to 20 kHz over the knob).
            EXPECT_NEAR (std::log2 (cutoffHz (*second, false) / (20.0 * std::pow (1000.0, hpf))), 0.0, 1.0e-3) << when;
            EXPECT_NEAR (std::log2 (cutoffHz (*second, true) / (20.0 * std::pow (1000.0, lpf))), 0.0, 1.0e-3) << when;

            juce::MemoryBlock resaved;
            second->getStateInformation (resaved);
            EXPECT_TRUE (resaved == saved) << "the loaded state saves differently, run " << run << ", " << when;
            deliverPendingWork();
        }
    }
}
} // namespace kelotest
