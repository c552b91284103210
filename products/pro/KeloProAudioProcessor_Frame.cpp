#include "KeloProAudioProcessor.h"
#include "KeloProDispatchTargets.h"

#include "dsp/Gain.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"
#include "dsp/TestTone.h"
#include "dsp/VolumeMeter.h"

// The main chain: input stage, the switchable tone filters, the module graphs
// in series with Space beside them, output stage.
void KeloProAudioProcessor::buildGraph()
{
    const juce::ScopedLock callbackLock (processingLock);
    const juce::MessageManagerLock messageManagerLock;

    mainGraph.setName ("graph");

    inputGain = addNode<zufx::Gain> (mainGraph, "inputGain");
    testTone = addNode<zufx::TestTone> (mainGraph, "testTone");
    mainGraph.connect (testTone->getNodeId(), inputGain->getNodeId(), 0, 0);
    inputMeter = addNode<zufx::VolumeMeter> (mainGraph, "inputMeter", zufx::VolumeMeter::levelMeter, zufx::VolumeMeter::ScaleTable{});

    auto addToneFilter = [this] (const char* name, int type)
    {
        auto* filter = addNode<zufx::IIRFilter> (mainGraph, name, type, (int) zufx::IIRFilter::withDisplayParameter);
        filter->delayBypassFade = true;
        filter->addChangeListener (this);
        return filter;
    };
    tonePreHPF = addToneFilter ("tonePreHPF", zufx::IIRFilter::highPassButterworth);
    tonePreLPF = addToneFilter ("tonePreLPF", zufx::IIRFilter::lowPassButterworth);
    tonePostHPF = addToneFilter ("tonePostHPF", zufx::IIRFilter::highPassButterworth);
    tonePostLPF = addToneFilter ("tonePostLPF", zufx::IIRFilter::lowPassButterworth);

    auto cutoffTargets = [] (zufx::IIRFilter* pre, zufx::IIRFilter* post)
    {
        juce::Array<zufx::ParamMapper::TargetParam> targets;
        targets.add ({pre, pre->getCutoffParameter(), 0});
        targets.add ({post, post->getCutoffParameter(), 0});
        return targets;
    };
    toneHPFParamMapper = addNode<zufx::ParamMapper> (mainGraph, "toneHPFParamMapper", toneHpfParam, cutoffTargets (tonePreHPF, tonePostHPF), 0);
    toneLPFParamMapper = addNode<zufx::ParamMapper> (mainGraph, "toneLPFParamMapper", toneLpfParam, cutoffTargets (tonePreLPF, tonePostLPF), 0);

    buildDynamicsGraph();
    buildToneGraph();
    buildDeEsserGraph();
    buildSpaceGraph();
    buildSfxGraph();

    outputGain = addNode<zufx::Gain> (mainGraph, "outputGain");
    outputMeter = addNode<zufx::VolumeMeter> (mainGraph, "outputMeter", zufx::VolumeMeter::levelMeter, zufx::VolumeMeter::ScaleTable{});

    {
        const juce::ScopedLock graphLock (mainGraph.getMutex());
        const auto in = mainGraph.getInputNodeId();
        const auto out = mainGraph.getOutputNodeId();
        auto connect = [this] (juce::uint32 from, juce::uint32 to, int toChannel = 0)
        {
            mainGraph.connect (from, to, 0, toChannel);
        };
        auto id = [] (zufx::Processor* p)
        { return p->getNodeId(); };

        connect (in, id (inputGain));
        connect (id (inputGain), id (inputMeter));
        connect (id (inputMeter), id (tonePreHPF));
        connect (id (tonePreHPF), id (dynamicsGraph));
        connect (id (dynamicsGraph), id (toneGraph));
        connect (id (toneGraph), id (deEsserGraph));
        connect (id (deEsserGraph), id (tonePreLPF));
        connect (id (tonePreLPF), id (sfxGraph));
        connect (id (sfxGraph), id (tonePostHPF));
        connect (id (tonePostHPF), id (tonePostLPF));
        connect (id (tonePostLPF), id (outputGain));
        connect (id (outputGain), id (outputMeter));
        connect (id (outputMeter), out);
        connect (id (dynamicsGraph), id (spaceGraph));
        connect (id (spaceGraph), id (spacePostRoute));
        connect (id (spacePostRoute), id (tonePostHPF));
        connect (id (spaceGraph), id (spacePreRoute));
        connect (id (spacePreRoute), id (sfxGraph));
        connect (id (inputGain), id (spaceGraph), 2); // the ducking key, before the meter and the filters
    }

    mainGraph.setTag ("Global");
    dynamicsGraph->setTag ("Dyn");
    deEsserGraph->setTag ("Dyn");
    for (auto* p : std::initializer_list<zufx::Processor*>{tonePreHPF, tonePreLPF, tonePostHPF, tonePostLPF,
                                                           toneHPFParamMapper, toneLPFParamMapper, toneGraph})
        p->setTag ("Tone");
    spaceGraph->setTag ("Space");
    sfxGraph->setTag ("Sfx");

    for (const auto* name : {"global", "KeloPro_Dynamics_onLoad", "KeloPro_Space_onLoad", "KeloPro_Tone_onLoad", "KeloPro_SFX_onLoad"})
        loadBackgroundPreset (name);

    cacheDispatchTargets();

    updateModuleRouting();
    updateGains();
    updateDynamicsMode();
    updateDeEsserBypass();
    updateToneMode();
    updateAirMode();
    updateSpaceMode();
    updateSpacePosition();
    // A fresh instance must play the delay rate and mode the host shows and must
    // not duck at 0 %, so the Space delay and duck settings are applied here too.
    updateSpaceParameters();
    updateSfxMode();

    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}
