/*
 * Declares the suite's host parameters, hands the editor what it binds to and restores saved
 * states. The constructor fills the four mode lists first, because createParameters takes the
 * choice texts of the mode parameters from them and translatePresetValue later looks up old stored
 * modes in the same lists. The parameter tree owns the parameters, while the processor keeps plain
 * pointers to them, which are also how a parameter is recognised when a preset value is
 * translated. Restoring a state goes through the tone filters before and after the base class does
 * its part, and the routing is updated last.
 */
#include "KeloProAudioProcessor.h"
#include "KeloProAudioProcessorEditor.h"
#include "KeloProDispatchTargets.h"

#include "dsp/Delay.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParameterBuilders.h"
#include "fft/FFTEngine_pffft_Setups.h"
#include "products/modules/GainParameters.h"
#include "ui/ResizableEditor.h"

#include <cmath>

namespace
{
// The suite's own mode presets are named "KeloPro_<module>_<mode>".
constexpr const char* productPrefix = "KeloPro";

// Keeps the order of the list, so the index of a mode parameter is also the index of its entry in
// the mode list. An empty list gives a choice without texts.
juce::StringArray displayNames (const juce::Array<ModeInfo>& list)
{
    juce::StringArray names;
    for (const auto& mode : list)
        names.add (mode.displayName);
    return names;
}

// The 1 is the version hint that JUCE stores with a parameter's id, the same for each id made
// here.
juce::ParameterID pid (const char* id)
{
    return {id, 1};
}
} // namespace

//==============================================================================
KeloProAudioProcessor::KeloProAudioProcessor()
{
    // The first instance of a process plans the transforms meanwhile: the
    // graph that needs them is built in init, after this.
    zuconv::FFTEngine_pffft_Setups::createInBackground();

    const juce::ScopedLock sl (processingLock);

    // Filled here because createParameters reads the names of all four lists, and a list still
    // empty then would leave its mode parameter without choices.
    modeLists[dynamicsModule] = DynamicsModule::modeList (productPrefix);
    modeLists[toneModule] = ToneModule::modeList (productPrefix);
    modeLists[spaceModule] = SpaceModule::modeList();
    modeLists[sfxModule] = SfxModule::modeList (productPrefix);

    // The suite always tells the host a latency of 0.
    if (reportLatency)
    {
        reportLatency = false;
        updateLatency();
    }
}

KeloProAudioProcessor::~KeloProAudioProcessor()
{
    // The planning started by the constructor may still be running on its own thread, so
    // destruction waits for it.
    zuconv::FFTEngine_pffft_Setups::waitForBackgroundCreation();
}

//==============================================================================
void KeloProAudioProcessor::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    const auto trim = zufx::makeAttributes ("dB", zufx::signedShortText);
    // One range of 12 dB down to 12 dB up, shared by the trims of the four modules, which all
    // default to 0 dB.
    const juce::NormalisableRange<float> trimRange (-12.0f, 12.0f);

    // The raw pointer has to be taken before the move: the layout becomes the owner and p is null
    // afterwards. The other helpers below keep the same order. The pointer stays good for as long
    // as the parameter tree keeps the parameter.
    auto addFloat = [&layout] (juce::AudioParameterFloat*& ref, const char* id, const char* name,
                               juce::NormalisableRange<float> range, float defaultValue,
                               const juce::AudioParameterFloatAttributes& attributes)
    {
        auto p = std::make_unique<zufx::FloatParameter> (pid (id), name, range, defaultValue, attributes);
        ref = p.get();
        layout.add (std::move (p));
    };
    auto addBool = [&layout] (juce::AudioParameterBool*& ref, const char* id, const char* name, bool defaultValue)
    {
        auto p = std::make_unique<zufx::ToggleParameter> (pid (id), name, defaultValue);
        ref = p.get();
        layout.add (std::move (p));
    };
    auto addChoice = [&layout] (juce::AudioParameterChoice*& ref, juce::ParameterID id, const char* name,
                                const juce::StringArray& choices, int defaultIndex,
                                const juce::AudioParameterChoiceAttributes& attributes = {})
    {
        auto p = std::make_unique<zufx::ChoiceParameter> (id, name, choices, defaultIndex, attributes);
        ref = p.get();
        layout.add (std::move (p));
    };
    // A module's parameters as the module defines them.
    auto addShared = [&layout] (auto*& ref, auto p)
    {
        ref = p.get();
        layout.add (std::move (p));
    };
    // The spec carries the id, name, range and default, so only the member to set is named at the
    // call.
    auto addSpec = [&addShared] (juce::AudioParameterFloat*& ref, const FloatParameterSpec& spec)
    { addShared (ref, spec.make()); };

    // The texts stand in the order of the Solo enum, which gives the index its meaning: index 2 is
    // "Tone" and equals soloTone. Reordering one without the other would solo the wrong module.
    addChoice (soloParam, pid (Ids::solo), "Solo Module", {"None", "Dynamics", "Tone", "Space", "SFX"}, 0);
    addShared (inputGainParam, GainParameters::makeInputGain());
    addShared (outputGainParam, GainParameters::makeOutputGain());
    addBool (dynEnableParam, Ids::dynEnable, "Dynamics Enable", true);
    addChoice (dynModeParam, pid (Ids::dynMode), "Dynamics mode", displayNames (modeLists[dynamicsModule]), 0);
    addSpec (dynGateParam, DynamicsModule::gateParameter);
    addSpec (dynCompParam, DynamicsModule::compParameter);
    addSpec (dynCompColorParam, DynamicsModule::compColorParameter);
    addFloat (dynTrimParam, Ids::dynTrim, "Dynamics trim", trimRange, 0.0f, trim);
    addBool (toneEnableParam, Ids::toneEnable, "Tone enable", true);
    addChoice (toneModeParam, pid (Ids::toneMode), "Tone mode", displayNames (modeLists[toneModule]), 0);
    addSpec (toneLowParam, ToneModule::lowParameter);
    addSpec (toneMidParam, ToneModule::midParameter);
    addSpec (toneHighParam, ToneModule::highParameter);
    addSpec (toneLowFreqParam, ToneModule::lowFrequencyParameter);
    addSpec (toneMidFreqParam, ToneModule::midFrequencyParameter);
    addSpec (toneHighFreqParam, ToneModule::highFrequencyParameter);
    addSpec (toneLpfParam, ToneModule::lpfParameter);
    addSpec (toneHpfParam, ToneModule::hpfParameter);
    addChoice (toneLpfHpfPositionParam, pid (Ids::toneLpfHpfPosition), "Filter Routing", {"Pre", "Post"}, 0);
    addFloat (toneTrimParam, Ids::toneTrim, "Tone trim", trimRange, 0.0f, trim);
    addSpec (toneExciterGainParam, ToneModule::exciterGainParameter);
    addShared (deesserAmountParam, DeEsserModule::makeAmountParameter());
    addShared (deesserFreqParam, DeEsserModule::makeFrequencyParameter());
    addBool (spaceEnableParam, Ids::spaceEnable, "Space enable", true);
    // The meta flag tells the host that changing this parameter may change others too.
    addChoice (spaceModeParam, pid (Ids::spaceMode), "Space mode", displayNames (modeLists[spaceModule]), 0,
               juce::AudioParameterChoiceAttributes().withMeta (true));
    addSpec (reverbDecayTimeParam, SpaceModule::reverbDecayTimeParameter);
    addSpec (spaceToneParam, SpaceModule::toneParameter);
    addSpec (reverbDuckParam, SpaceModule::reverbDuckParameter);
    addSpec (spaceReverbLevelParam, SpaceModule::reverbLevelParameter);

    // Names and lengths come from one table and are kept side by side, so a choice index finds its
    // text and its length at the same position. They are stored before the rate parameter is made,
    // since its choices are these names.
    const auto rates = zufx::DelayRates::createStandard();
    delayRateNames = rates.names;
    delayRateLengths = rates.lengths;
    addShared (delayRateParam, SpaceModule::makeDelayRateParameter (delayRateNames));
    addShared (delayModeParam, SpaceModule::makeDelayModeParameter());
    addSpec (delayDuckParam, SpaceModule::delayDuckParameter);
    addSpec (spaceDelayLevelParam, SpaceModule::delayLevelParameter);
    addFloat (spaceTrimParam, Ids::spaceTrim, "Space trim", trimRange, 0.0f, trim);
    addBool (spacePostParam, Ids::spacePost, "Space Post", true);
    addBool (sfxEnableParam, Ids::sfxEnable, "SFX enable", true);
    addChoice (sfxModeParam, pid (Ids::sfxMode), "SFX mode", displayNames (modeLists[sfxModule]), 0);
    addSpec (sfxControlParam, SfxModule::controlParameter);
    addFloat (sfxTrimParam, Ids::sfxTrim, "SFX trim", trimRange, 0.0f, trim);
    addShared (airModeParam, ToneModule::makeAirModeParameter());
    addSpec (enhanceParam, SfxModule::enhanceParameter);
}

//==============================================================================
void KeloProAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    KeloAudioProcessor::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);

    // The look-ahead is counted in samples and so depends on the rate: it is computed again at
    // each prepare, and set before the latency is updated.
    extraLatencySamples = computeLookaheadLatency (sampleRate);
    updateLatency();
}

juce::AudioProcessorEditor* KeloProAudioProcessor::createEditor()
{
    // The caller takes ownership of the editor, as JUCE expects of this method.
    return new ResizableEditor<KeloProAudioProcessorEditor> (*this);
}

//==============================================================================
juce::String KeloProAudioProcessor::translatePresetValue (juce::AudioProcessorParameterWithID* parameter,
                                                          const juce::String& storedValue,
                                                          bool fromPreset,
                                                          int pluginVersion)
{
    // Only values stored with a version below 1 need the mode lists. Newer ones, and calls without
    // a parameter, go straight to the base class.
    if (pluginVersion >= 1 || parameter == nullptr)
        return KeloAudioProcessor::translatePresetValue (parameter, storedValue, fromPreset, pluginVersion);

    // The parameter is matched by its address, not by its id. A version 0 value for toneModeParam,
    // for example, selects modeLists[1], while one for toneTrimParam matches nothing and leaves
    // list null.
    const juce::Array<ModeInfo>* list = nullptr;
    if (parameter == dynModeParam)
        list = &modeLists[dynamicsModule];
    else if (parameter == toneModeParam)
        list = &modeLists[toneModule];
    else if (parameter == spaceModeParam)
        list = &modeLists[spaceModule];
    else if (parameter == sfxModeParam)
        list = &modeLists[sfxModule];

    if (list == nullptr)
        return KeloAudioProcessor::translatePresetValue (parameter, storedValue, fromPreset, pluginVersion);

    return translateLegacyMode (*list, storedValue);
}

bool KeloProAudioProcessor::setStateFromXml (const juce::XmlElement& xml, bool fromPreset)
{
    // Refused before the filters' restore, which maps both knobs again: a state that is
    // not taken leaves the sound as it plays.
    if (checkState (xml, fromPreset).failed())
        return false;

    // Brackets the base class's restore so that the filters know that the parameter changes in
    // between come from a stored state. endRestore runs whether or not the state was taken, so the
    // filters never stay in restore mode after a refusal.
    toneFilters.beginRestore();
    const auto taken = KeloAudioProcessor::setStateFromXml (xml, fromPreset);
    toneFilters.endRestore();
    if (taken)
    {
        // The routing is updated under the processing lock, after endRestore and only for a state
        // that was taken.
        const juce::ScopedLock sl (processingLock);
        updateToneFilterRouting();
    }
    return taken;
}

KeloProFrameNodes KeloProAudioProcessor::getFrameNodes() const noexcept
{
    return {inputGain, outputGain, inputMeter, outputMeter, testTone, spacePreRoute, spacePostRoute};
}

ToneEQCurveSource::Parts KeloProAudioProcessor::eqCurveParts()
{
    // The parts point into this processor and its parameters, so whoever holds them must not
    // outlive it. Frequencies come before gains, each in the order low, mid, high.
    return {{toneLowFreqParam, toneMidFreqParam, toneHighFreqParam}, {toneLowParam, toneMidParam, toneHighParam}, &eqChangeBroadcaster, &tone, &toneFilters, true};
}

void KeloProAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Messages from anything but a filter, and a null source, are ignored. The curve view hears
    // one broadcaster instead of each filter, and JUCE delivers its message later on the message
    // thread, merging several that are still pending.
    if (dynamic_cast<zufx::IIRFilter*> (source) != nullptr)
        eqChangeBroadcaster.sendChangeMessage();
}

juce::AudioProcessor* createKeloProProcessor()
{
    return KeloAudioProcessor::createStarted<KeloProAudioProcessor>();
}
