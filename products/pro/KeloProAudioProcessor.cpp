#include "KeloProAudioProcessor.h"
#include "KeloProAudioProcessorEditor.h"
#include "KeloProDispatchTargets.h"

#include "dsp/Delay.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParameterBuilders.h"
#include "fft/FFTEngine_pffft_Setups.h"
#include "ui/ResizableEditor.h"

#include <cmath>

namespace
{
juce::Array<ModeInfo> makeModeList (std::initializer_list<ModeInfo> entries)
{
    juce::Array<ModeInfo> list;
    for (const auto& entry : entries)
        list.add (entry);
    return list;
}

juce::StringArray displayNames (const juce::Array<ModeInfo>& list)
{
    juce::StringArray names;
    for (const auto& mode : list)
        names.add (mode.displayName);
    return names;
}

juce::ParameterID pid (const char* id, int versionHint = 1)
{
    return {id, versionHint};
}
} // namespace

//==============================================================================
KeloProAudioProcessor::KeloProAudioProcessor()
{
    // The first instance of a process plans the transforms meanwhile: the
    // graph that needs them is built in init, after this.
    zuconv::FFTEngine_pffft_Setups::createInBackground();

    const juce::ScopedLock sl (processingLock);

    modeLists[dynamicsModule] = makeModeList ({
        {"OPTO + FET", "Opto-fet", 0, 0},
        {"SMOOTH", "Smooth", 4, 1},
        {"VCA + FET", "Vca-fet", 1, 2},
        {"MOBIUS", "KeloPro_Dyn_Mobius", 5, -1},
        {"VOX BUS", "Voxbus", 3, 3},
        {"TUBE + FET", "Tube-fet", 2, 4},
        {"FET", "KeloPro_Dyn_FET", 6, -1},
    });

    modeLists[toneModule] = makeModeList ({
        {"MODERN", "Modern", 0, 0},
        {"CLEAR", "Clear", 1, 1},
        {"VINTAGE", "Vintage", 2, 2},
        {"BRIT CLEAN", "KeloPro_Tone_BritClean", 6, -1},
        {"VINTAGE TUBE", "KeloPro_Tone_VintageTube", 5, -1},
        {"NYC", "NYC", 3, 3},
        {"SHAPER", "Shaper", 4, 4},
    });

    modeLists[spaceModule] = makeModeList ({
        {"DARK HALL", "DarkHall", 0, 0},
        {"PLATE", "Plate", 1, 1},
        {"LARGE ROOM", "KeloPro_Space_LargeRoom", 11, -1},
        {"VIBRANT", "Vibrant", 9, 2},
        {"DIGITAL", "Digital", 2, 3},
        {"ROOM", "Room", 3, 4},
        {"CHAMBER", "Chamber", 6, 5},
        {"SHORT PLATE", "ShortPlate", 4, 6},
        {"CRYSTAL", "Crystal", 8, 7},
        {"BRIGHT HALL", "BrightHall", 7, 8},
        {"INFINIVERB", "Infiniverb", 5, 9},
        {"RETRO", "KeloPro_Space_Retro", 13, -1},
        {"AMBIANCE", "KeloPro_Space_Ambiance", 10, -1},
        {"MASSIVE", "KeloPro_Space_Massive", 12, -1},
    });

    modeLists[sfxModule] = makeModeList ({
        {"PITCH WIDENER", "PitchWidener", 4, 0},
        {"CHORUS", "Chorus", 1, 1},
        {"TAPE SAT", "TapeSat", 5, 2},
        {"MEGA MOD", "MegaMod", 6, 3},
        {"PHASER", "Phaser", 2, 4},
        {"UNISON", "Unison", 7, 5},
        {"AMP", "Amp", 3, 6},
        {"ANALOG XL", "KeloPro_SFX_AnalogXL", 8, -1},
        {"TUBE XL", "KeloPro_SFX_TubeXL", 10, -1},
        {"TAPE XL", "KeloPro_SFX_TapeXL", 9, -1},
        {"TELEPHONE", "Telephone", 0, 7},
    });

    // The suite always tells the host a latency of 0.
    if (reportLatency)
    {
        reportLatency = false;
        updateLatency();
    }
}

KeloProAudioProcessor::~KeloProAudioProcessor() = default;

//==============================================================================
void KeloProAudioProcessor::createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    const auto trim = zufx::makeAttributes ("dB", zufx::signedShortText);
    const auto percent = zufx::makeAttributes ("%", zufx::percentToIntegerText, zufx::percentFromText);
    const auto signedPercent = zufx::makeAttributes ("%", zufx::signedPercentToIntegerText, zufx::percentFromText);
    const juce::NormalisableRange<float> unit (0.0f, 1.0f);
    const juce::NormalisableRange<float> bipolar (-1.0f, 1.0f);
    const juce::NormalisableRange<float> trimRange (-12.0f, 12.0f);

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
        auto p = std::make_unique<juce::AudioParameterBool> (pid (id), name, defaultValue);
        ref = p.get();
        layout.add (std::move (p));
    };
    auto addChoice = [&layout] (juce::AudioParameterChoice*& ref, juce::ParameterID id, const char* name,
                                const juce::StringArray& choices, int defaultIndex,
                                const juce::AudioParameterChoiceAttributes& attributes = {})
    {
        auto p = std::make_unique<juce::AudioParameterChoice> (id, name, choices, defaultIndex, attributes);
        ref = p.get();
        layout.add (std::move (p));
    };
    auto addGain = [&layout] (juce::AudioParameterFloat*& ref, const char* id, const char* name)
    {
        auto p = zufx::makeLinearGainParameter (pid (id), name, zufx::gainToShortText);
        ref = p.get();
        layout.add (std::move (p));
    };

    addChoice (soloParam, pid (Ids::solo), "Solo Module", {"None", "Dynamics", "Tone", "Space", "SFX"}, 0);
    addGain (inputGainParam, Ids::inputGain, "Input Gain");
    addGain (outputGainParam, Ids::outputGain, "Output Gain");
    addBool (dynEnableParam, Ids::dynEnable, "Dynamics Enable", true);
    addChoice (dynModeParam, pid (Ids::dynMode), "Dynamics mode", displayNames (modeLists[dynamicsModule]), 0);
    addFloat (dynGateParam, Ids::dynGate, "Gate", unit, 0.0f, percent);
    addFloat (dynCompParam, Ids::dynComp, "Comp", unit, 0.0f, percent);
    addFloat (dynCompColorParam, Ids::dynCompColor, "Comp color", {0.5f, 2.0f}, 1.0f, percent);
    addFloat (dynTrimParam, Ids::dynTrim, "Dynamics trim", trimRange, 0.0f, trim);
    addBool (toneEnableParam, Ids::toneEnable, "Tone enable", true);
    addChoice (toneModeParam, pid (Ids::toneMode), "Tone mode", displayNames (modeLists[toneModule]), 0);
    addFloat (toneLowParam, Ids::toneLow, "Tone Low", bipolar, 0.0f, signedPercent);
    addFloat (toneMidParam, Ids::toneMid, "Tone Mid", bipolar, 0.0f, signedPercent);
    addFloat (toneHighParam, Ids::toneHigh, "Tone High", bipolar, 0.0f, signedPercent);
    addFloat (toneLowFreqParam, Ids::toneLowFreq, "Tone Low Freq", bipolar, 0.0f, signedPercent);
    addFloat (toneMidFreqParam, Ids::toneMidFreq, "Tone Mid Freq", bipolar, 0.0f, signedPercent);
    addFloat (toneHighFreqParam, Ids::toneHighFreq, "Tone High Freq", bipolar, 0.0f, signedPercent);
    addFloat (toneLpfParam, Ids::toneLpf, "LPF Freq", unit, 1.0f, juce::AudioParameterFloatAttributes (percent).withMeta (true));
    addFloat (toneHpfParam, Ids::toneHpf, "HPF Freq", unit, 0.0f, juce::AudioParameterFloatAttributes (percent).withMeta (true));
    addChoice (toneLpfHpfPositionParam, pid (Ids::toneLpfHpfPosition), "Filter Routing", {"Pre", "Post"}, 0);
    addFloat (toneTrimParam, Ids::toneTrim, "Tone trim", trimRange, 0.0f, trim);
    addFloat (toneExciterGainParam, Ids::toneExciterGain, "Air Amount", unit, 0.0f, percent);
    auto addShared = [&layout] (juce::AudioParameterFloat*& ref, std::unique_ptr<juce::AudioParameterFloat> p)
    {
        ref = p.get();
        layout.add (std::move (p));
    };
    addShared (deesserAmountParam, DeEsserModule::makeAmountParameter());
    addShared (deesserFreqParam, DeEsserModule::makeFrequencyParameter());
    addBool (spaceEnableParam, Ids::spaceEnable, "Space enable", true);
    addChoice (spaceModeParam, pid (Ids::spaceMode), "Space mode", displayNames (modeLists[spaceModule]), 0,
               juce::AudioParameterChoiceAttributes().withMeta (true));
    addFloat (reverbDecayTimeParam, Ids::reverbDecayTime, "Reverb decay time", unit, 0.8f, percent);
    addFloat (spaceToneParam, Ids::spaceTone, "Space Tone", bipolar, 0.0f, signedPercent);
    addFloat (reverbDuckParam, Ids::reverbDuck, "Reverb Duck Amount", unit, 0.0f, percent);
    addFloat (spaceReverbLevelParam, Ids::spaceReverbLevel, "Space Reverb Level", unit, 0.0f, percent);

    const auto rates = zufx::DelayRates::createStandard();
    delayRateNames = rates.names;
    delayRateLengths = rates.lengths;
    addChoice (delayRateParam, pid (Ids::delayRate), "Delay Rate", delayRateNames,
               juce::jmax (0, delayRateNames.indexOf ("1/8")));

    addChoice (delayModeParam, pid (Ids::delayMode), "Delay Mode", {"Mono", "Ping-Pong"}, 1);
    addFloat (delayDuckParam, Ids::delayDuck, "Delay Duck Amount", unit, 0.0f, percent);
    addFloat (spaceDelayLevelParam, Ids::spaceDelayLevel, "Space Delay Level", unit, 0.0f, percent);
    addFloat (spaceTrimParam, Ids::spaceTrim, "Space trim", trimRange, 0.0f, trim);
    addBool (spacePostParam, Ids::spacePost, "Space Post", true);
    addBool (sfxEnableParam, Ids::sfxEnable, "SFX enable", true);
    addChoice (sfxModeParam, pid (Ids::sfxMode), "SFX mode", displayNames (modeLists[sfxModule]), 0);
    addFloat (sfxControlParam, Ids::sfxControl, "SFX Knob", unit, 0.0f, percent);
    addFloat (sfxTrimParam, Ids::sfxTrim, "SFX trim", trimRange, 0.0f, trim);
    addChoice (airModeParam, pid (Ids::airMode, 2), "Air Mode", {"Modern", "Vintage"}, 0);
    addFloat (enhanceParam, Ids::enhance, "Enhance", unit, 0.0f, percent);
}

//==============================================================================
void KeloProAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    KeloAudioProcessor::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);

    extraLatencySamples = computeLookaheadLatency (sampleRate);
    updateLatency();
}

juce::AudioProcessorEditor* KeloProAudioProcessor::createEditor()
{
    return new ResizableEditor<KeloProAudioProcessorEditor> (*this);
}

//==============================================================================
juce::String KeloProAudioProcessor::translatePresetValue (juce::AudioProcessorParameterWithID* parameter,
                                                          const juce::String& storedValue,
                                                          bool fromPreset,
                                                          int pluginVersion)
{
    if (pluginVersion >= 1 || parameter == nullptr)
        return KeloAudioProcessor::translatePresetValue (parameter, storedValue, fromPreset, pluginVersion);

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

    const auto number = storedValue.getDoubleValue();
    if (!std::isfinite (number) || std::abs (number) > 1.0e6)
        return storedValue;

    const auto legacy = (int) std::nearbyint (number);
    for (int i = 0; i < list->size(); ++i)
        if (list->getReference (i).legacyIndex == legacy)
            return juce::String (i);

    return storedValue;
}

void KeloProAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (dynamic_cast<zufx::IIRFilter*> (source) != nullptr)
        eqChangeBroadcaster.sendChangeMessage();
}

juce::AudioProcessor* createKeloProProcessor()
{
    return KeloAudioProcessor::createStarted<KeloProAudioProcessor>();
}
