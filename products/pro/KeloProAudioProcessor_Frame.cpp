#include "KeloProAudioProcessor.h"
#include "KeloProDispatchTargets.h"

#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/TestTone.h"
#include "dsp/VolumeMeter.h"
#include "plugin/ResourceTable.h"
#include "products/modules/AddNode.h"

namespace
{
// The air mode's choices in order ("Modern", "Vintage") and the presets they load.
const juce::StringArray airModePresetNames{"KeloPro_AirSlider_Modern", "KeloPro_AirSlider_Vintage"};

// Loaded once after the build, in this order.
constexpr std::array<const char*, 5> onLoadPresetNames{"global", "KeloPro_Dynamics_onLoad", "KeloPro_Space_onLoad",
                                                       "KeloPro_Tone_onLoad", "KeloPro_SFX_onLoad"};
} // namespace

// The main chain: input stage, the switchable tone filters, the module graphs
// in series with Space beside them, output stage.
void KeloProAudioProcessor::buildGraph()
{
    // No processing lock: no block runs before init returns, and the nodes made
    // here register with host parameters, whose notifications take the
    // processing lock after their listener lock.
    const juce::MessageManagerLock messageManagerLock;

    mainGraph.setName ("graph");

    inputGain = addNode<zufx::Gain> (mainGraph, "inputGain");
    testTone = addNode<zufx::TestTone> (mainGraph, "testTone");
    zufx::connectChain (mainGraph, {testTone, inputGain});
    inputMeter = addNode<zufx::VolumeMeter> (mainGraph, "inputMeter", zufx::VolumeMeter::levelMeter, zufx::VolumeMeter::ScaleTable{});

    toneFilters.build (mainGraph, *toneHpfParam, *toneLpfParam, true, *this);

    auto modePresets = [this] (int module, juce::AudioParameterChoice* modeParameter)
    {
        return ModePresets (ModePresets::presetNamesOf (modeLists[(size_t) module]), modeParameter, modePresetLoader);
    };

    dynamics.build (mainGraph, {dynGateParam, dynCompParam, dynCompColorParam, dynTrimParam}, modePresets (dynamicsModule, dynModeParam));
    tone.build (mainGraph,
                {toneLowParam, toneMidParam, toneHighParam, toneLowFreqParam, toneMidFreqParam, toneHighFreqParam, toneExciterGainParam, toneTrimParam},
                modePresets (toneModule, toneModeParam), ModePresets (airModePresetNames, airModeParam, modePresetLoader), *this);
    deEsser.build (mainGraph, {deesserAmountParam, deesserFreqParam});
    space.build (mainGraph,
                 {reverbDecayTimeParam, spaceToneParam, reverbDuckParam, spaceReverbLevelParam, delayRateParam, delayModeParam,
                  delayDuckParam, spaceDelayLevelParam, spaceTrimParam, delayRateLengths},
                 modePresets (spaceModule, spaceModeParam),
                 SpaceModule::makeImpulseResponseList (BinaryData::namedResourceList, BinaryData::namedResourceListSize),
                 getBackgroundPresets());
    spacePreRoute = addNode<zufx::Gain> (mainGraph, "spacePreRoute");
    spacePostRoute = addNode<zufx::Gain> (mainGraph, "spacePostRoute");
    sfx.build (mainGraph, {sfxControlParam, enhanceParam, sfxTrimParam}, modePresets (sfxModule, sfxModeParam));

    outputGain = addNode<zufx::Gain> (mainGraph, "outputGain");
    outputMeter = addNode<zufx::VolumeMeter> (mainGraph, "outputMeter", zufx::VolumeMeter::levelMeter, zufx::VolumeMeter::ScaleTable{});

    {
        const juce::ScopedLock graphLock (mainGraph.getMutex());
        const auto& f = toneFilters;
        const auto before = ToneHeadFilters::beforeModules, after = ToneHeadFilters::afterModules;
        zufx::connectChain (mainGraph, {mainGraph.getInputNodeId(), inputGain, inputMeter, f.highPass (before), dynamics.getGraph(), tone.getGraph(),
                                        deEsser.getGraph(), f.lowPass (before), sfx.getGraph(), f.highPass (after), f.lowPass (after), outputGain, outputMeter,
                                        mainGraph.getOutputNodeId()});
        zufx::connectChain (mainGraph, {dynamics.getGraph(), space.getGraph(), spacePostRoute, f.highPass (after)});
        zufx::connectChain (mainGraph, {space.getGraph(), spacePreRoute, sfx.getGraph()});
        mainGraph.connect (inputGain->getNodeId(), space.getGraph()->getNodeId(), 0, 2); // the ducking key, before the meter and the filters
    }

    // Tags pass down to children: the frame's first, then each module's.
    mainGraph.setTag ("Global");
    dynamics.applyTag();
    deEsser.applyTag();
    for (auto* p : toneFilters.moduleNodes())
        p->setTag (ToneModule::tag);
    tone.applyTag();
    space.applyTag();
    sfx.applyTag();

    // Mode changes only make these writes, on whichever thread they arrive.
    modePresetLoader.resolve (mainGraph);

    for (const auto* name : onLoadPresetNames)
        loadBackgroundPreset (name);

    cacheDispatchTargets();

    updateModuleRouting();
    updateGains();
    updateDynamicsMode();
    updateDeEsserBypass();
    updateToneMode();
    tone.updateAirMode();
    updateSpaceMode();
    updateSpacePosition();
    // A fresh instance must play the delay rate and mode the host shows and must
    // not duck at 0 %, so the Space delay and duck settings are applied here too.
    space.updateParameters();
    updateSfxMode();

    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}
