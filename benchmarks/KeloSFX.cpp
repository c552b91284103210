// Kelo SFX in MEGA MOD (the costliest mode: widener, chorus and phaser beside
// the dry path) with the enhancer on, at 48 kHz / 512, beside its peer: the
// suite's effects module alone as the suite builds it (with its trim), given
// the same presets and knob values. The ratio of the two is the figure to read.

#include "NoiseBlocks.h"

#include "dsp/Graph.h"
#include "plugin/BackgroundPresetLoader.h"
#include "products/modules/SfxModule.h"
#include "products/sfx/KeloSFXAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int megaMod = 3;

std::unique_ptr<KeloSFXAudioProcessor> makePlayingSfx()
{
    auto sfx = std::make_unique<KeloSFXAudioProcessor>();
    sfx->init();
    sfx->modeParameter->setValueNotifyingHost (sfx->modeParameter->convertTo0to1 ((float) megaMod));
    sfx->sfxControlParameter->setValueNotifyingHost (0.6f);
    sfx->enhanceParameter->setValueNotifyingHost (0.5f);
    sfx->setPlayConfigDetails (2, 2, rate, blockSize);
    sfx->prepareToPlay (rate, blockSize);
    return sfx;
}

void BM_KeloSFX (benchmark::State& state)
{
    auto sfx = makePlayingSfx();
    timeNoiseBlocks (state, *sfx, 2, blockSize);
}
BENCHMARK (BM_KeloSFX)->Unit (benchmark::kMicrosecond);

/** The peer applies its presets once, by hand. */
struct NoModePresets : ModePresets::Loader
{
    int slotOf (const juce::String&) override { return 0; }
    void apply (int) override {}
};

void BM_SuiteSfxModule (benchmark::State& state)
{
    auto host = makePlayingSfx(); // its knobs and its parsed presets
    zufx::Graph root (1);
    NoModePresets noModes;
    SfxModule module;
    juce::AudioParameterFloat trim ({"sfx_trim", 1}, "SFX trim", -12.0f, 12.0f, 0.0f);
    {
        const juce::MessageManagerLock lock;
        module.build (root, {host->sfxControlParameter, host->enhanceParameter, &trim}, ModePresets ({}, nullptr, noModes));
        zufx::connectChain (root, {root.getInputNodeId(), module.getGraph(), root.getOutputNodeId()});
        root.setTag (SfxModule::tag);
        const auto& presets = host->getBackgroundPresets();
        for (const auto* name : {KeloSFXAudioProcessor::onLoadPresetName, "MegaMod"})
            BackgroundPresetLoader::apply (*presets.at (name), root, {});
        module.updateEnhanceBypass();
        module.updateTrim();
    }
    // The knobs once more, now that the mappers' ranges are set.
    for (juce::AudioProcessorParameter* p : {host->sfxControlParameter, host->enhanceParameter})
        p->setValueNotifyingHost (p->getValue());
    root.setPlayConfigDetails (2, 2, rate, blockSize);
    root.prepareToPlay (rate, blockSize);
    timeNoiseBlocks (state, root, 2, blockSize);
    root.releaseResources();
}
BENCHMARK (BM_SuiteSfxModule)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
