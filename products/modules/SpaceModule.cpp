/*
 * Builds a reverb line and a delay line side by side in one graph, each metered, ducked and
 * levelled. build creates the nodes and mappers, connects them, and then has lookUpTargets fetch
 * the parameters that updateParameters later writes from the host's duck, rate and mode values.
 * For a mode change, beginModeChange reads the coming impulse response and level switches straight
 * from the preset's XML and hands them to the convolution; endModeChange closes the change. The
 * static methods supply lists and host parameters and need no built module.
 */
#include "SpaceModule.h"

#include "AddNode.h"
#include "ParameterReads.h"

#include "convolution/Convolution2.h"
#include "dsp/Compressor.h"
#include "dsp/Delay.h"
#include "dsp/Gain.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"
#include "dsp/ParameterBuilders.h"
#include "dsp/ParameterWrites.h"
#include "dsp/VolumeMeter.h"
#include "plugin/ResourceTable.h"

#include <algorithm>

namespace
{
// The first six responses keep the choice indices that older sessions stored.
constexpr std::array<const char*, 6> fixedImpulseResponses{"_09_KELO_IR_v2_wav", "_23_KELO_IR_v3_wav", "_17_KELO_IR_v2_wav",
                                                           "_22_KELO_IR_v3_wav", "_19_KELO_IR_v2_wav", "_20_KELO_IR_v2_wav"};

// Side-chain key, gain-reduction output, own bypass (switched by the duck knobs) and mix.
constexpr int duckCompressorFlags = zufx::Compressor::flagSidechain | zufx::Compressor::flagGainReductionOutput | zufx::Compressor::flagOwnBypass | zufx::Compressor::flagMix;

// The duck knob moves these compressor parameters, in this order (their ids are
// stored); the products differ only in whether attack or pf_release comes first.
constexpr std::array<const char*, 7> duckTargetIds{zufx::Compressor::Ids::threshold, zufx::Compressor::Ids::gain,
                                                   zufx::Compressor::Ids::mix, zufx::Compressor::Ids::ratio,
                                                   zufx::Compressor::Ids::attack, zufx::Compressor::Ids::peakFollowerRelease,
                                                   zufx::Compressor::Ids::release};
constexpr std::array<const char*, 7> duckTargetIdsPeakReleaseFirst{zufx::Compressor::Ids::threshold, zufx::Compressor::Ids::gain,
                                                                   zufx::Compressor::Ids::mix, zufx::Compressor::Ids::ratio,
                                                                   zufx::Compressor::Ids::peakFollowerRelease, zufx::Compressor::Ids::attack,
                                                                   zufx::Compressor::Ids::release};

constexpr float pingPongRightGain = 0.70794576f; // -3 dB

// For ids the node is expected to have: a wrong id trips the assertion here in a debug build, at
// the lookup itself and not later in the mapper that receives the target.
juce::RangedAudioParameter* parameterOf (zufx::Processor& node, const char* id)
{
    auto* parameter = node.findParameter (id);
    jassert (parameter != nullptr);
    return parameter;
}

// Gives one compressor's seven targets for a single knob. The reverb and delay duckers are both
// built from the same layout, so their mappers list the ids in the same order.
juce::Array<zufx::ParamMapper::TargetParam> duckTargets (zufx::Compressor& compressor, const SpaceModule::Layout& layout)
{
    juce::Array<zufx::ParamMapper::TargetParam> targets;
    for (auto* id : layout.duckAttackBeforePeakRelease ? duckTargetIds : duckTargetIdsPeakReleaseFirst)
        targets.add ({&compressor, parameterOf (compressor, id), 0});
    return targets;
}

// Prefers the compressor's own bypass and falls back to the parameter named "paramBypass". The
// result is null when the compressor has neither, which is why this does not go through
// parameterOf and its assertion.
juce::RangedAudioParameter* duckBypassOf (zufx::Compressor& compressor)
{
    if (auto* own = compressor.findParameter (zufx::Compressor::Ids::bypass))
        return own;
    return compressor.findParameter ("paramBypass");
}
} // namespace

// Puts the six fixed names at indices 0 to 5 and appends the other impulse responses in the order
// of the resource table. A fixed name met again in the table is skipped, so "_17_KELO_IR_v2_wav"
// stays at index 2 and the first new name gets index 6. From there on an index depends on the
// table's order.
juce::StringArray SpaceModule::makeImpulseResponseList (const char* const* resourceIds, int numResources)
{
    juce::StringArray list;
    for (auto* id : fixedImpulseResponses)
        list.add (id);

    // A null table ends the loop before the first read, leaving just the six fixed names.
    for (int i = 0; i < numResources && resourceIds != nullptr; ++i)
    {
        const juce::String id (resourceIds[i]);
        // The match on "_IR_" is case-sensitive and looks anywhere in the name; resources without
        // it are not offered as responses.
        if (id.contains ("_IR_") && !list.contains (id))
            list.add (id);
    }
    return list;
}

void SpaceModule::build (zufx::Graph& parent, const Parameters& hostParameters, ModePresets presets,
                         const juce::StringArray& impulseResponses, const BackgroundPresetLoader::PresetMap& presetMap)
{
    // The shorter overload differs only in taking the suite's layout; all the work is in the other
    // one.
    build (parent, hostParameters, std::move (presets), impulseResponses, presetMap, suiteLayout());
}

// out = trim · (levelR · duckR(tone(reverb(w)), d) + levelD · duckD(delay(w), d)), trim 1 without one.
void SpaceModule::build (zufx::Graph& parent, const Parameters& hostParameters, ModePresets presets,
                         const juce::StringArray& impulseResponses, const BackgroundPresetLoader::PresetMap& presetMap,
                         const Layout& layout)
{
    parameters = hostParameters;
    setModePresets (std::move (presets));
    // Only the address is kept, and modeReverbPreset reads through it at mode changes, so the map
    // must outlive this module.
    backgroundPresets = &presetMap;

    // The second bus carries the key signal for the duckers; its channels begin at 2, as the
    // connections further down show.
    spaceGraph = addGraph (parent, "spaceGraph", 2);
    auto& space = *spaceGraph;

    reverbInMeter = addNode<zufx::VolumeMeter> (space, "reverbInMeter", zufx::VolumeMeter::levelMeter, zufx::VolumeMeter::ScaleTable{});
    // The list sets which name each choice index stands for, and the function pointer lets the
    // convolution fetch a response's data by that name.
    convolutionReverb = addNode<zufx::Convolution2> (space, "convolutionReverb", impulseResponses, &BinaryData::getNamedResource);
    reverbToneFilter = addNode<zufx::IIRFilter> (space, "reverbToneFilter", (int) zufx::IIRFilter::highShelf, 0);
    reverbDuckComp = addNode<zufx::Compressor> (space, "reverbDuckComp", duckCompressorFlags);
    reverbDuckMeter = addNode<zufx::VolumeMeter> (space, "reverbDuckMeter", zufx::VolumeMeter::gainReductionMeter, zufx::VolumeMeter::ScaleTable{});
    reverbLevel = addNode<zufx::Gain> (space, "reverbLevel");
    convolutionReverb->followOutputGain (reverbLevel->getGainParameter()); // no reverb work while its level is 0
    reverbOutMeter = addNode<zufx::VolumeMeter> (space, "reverbOutMeter", zufx::VolumeMeter::levelMeter, zufx::VolumeMeter::ScaleTable{});

    reverbParamMapper = addNode<zufx::ParamMapper> (space, "reverbParamMapper", parameters.reverbLevel,
                                                    std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                        {reverbLevel, reverbLevel->getGainParameter(), 0}},
                                                    0);
    reverbDuckParamMapper = addNode<zufx::ParamMapper> (space, "reverbDuckParamMapper", parameters.reverbDuck, duckTargets (*reverbDuckComp, layout), 0);
    // The knob moves two parameters of the convolution together: the decay time itself and the one
    // decayTimeShown hands out for display. Dropping the second target would leave the shown value
    // behind when the knob turns.
    reverbDecayTimeParamMapper = addNode<zufx::ParamMapper> (space, "reverbDecayTimeParamMapper", parameters.reverbDecayTime,
                                                             std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                                 {convolutionReverb, &convolutionReverb->getDecayTimeParameter(), 0},
                                                                 {convolutionReverb, parameterOf (*convolutionReverb, zufx::Convolution2::decayTimeDisplayId), 0}},
                                                             0);

    delayInMeter = addNode<zufx::VolumeMeter> (space, "delayInMeter", zufx::VolumeMeter::levelMeter, zufx::VolumeMeter::ScaleTable{});
    delay = addNode<zufx::Delay> (space, "delay"); // names its filters "delay.hpf" and "delay.lpf"
    delayDuckComp = addNode<zufx::Compressor> (space, "delayDuckComp", duckCompressorFlags);
    delayDuckMeter = addNode<zufx::VolumeMeter> (space, "delayDuckMeter", zufx::VolumeMeter::gainReductionMeter, zufx::VolumeMeter::ScaleTable{});
    delayLevel = addNode<zufx::Gain> (space, "delayLevel");
    delayOutMeter = addNode<zufx::VolumeMeter> (space, "delayOutMeter", zufx::VolumeMeter::levelMeter, zufx::VolumeMeter::ScaleTable{});

    delayParamMapper = addNode<zufx::ParamMapper> (space, "delayParamMapper", parameters.delayLevel,
                                                   std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                       {delayLevel, delayLevel->getGainParameter(), 0}},
                                                   0);
    delayDuckParamMapper = addNode<zufx::ParamMapper> (space, "delayDuckParamMapper", parameters.delayDuck, duckTargets (*delayDuckComp, layout), 0);

    auto& delayLPF = delay->getLowPassFilter();
    auto& delayHPF = delay->getHighPassFilter();
    // One tone knob reaches into both lines: the gain and Q of the reverb's high shelf, and both
    // cutoffs of the filters that live inside the delay. Those two are targeted by address because
    // they are the delay's parts and not nodes added here.
    spaceToneParamMapper = addNode<zufx::ParamMapper> (space, "spaceToneParamMapper", parameters.tone,
                                                       std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                           {reverbToneFilter, reverbToneFilter->getGainParameter(), 0},
                                                           {reverbToneFilter, reverbToneFilter->getQParameter(), 0},
                                                           {&delayLPF, delayLPF.getCutoffParameter(), 0},
                                                           {&delayHPF, delayHPF.getCutoffParameter(), 0}},
                                                       0);

    // Must be decided before the connections, which choose their chains by whether spaceTrim is
    // null.
    if (layout.withTrim)
        spaceTrim = addNode<zufx::Gain> (space, "spaceTrim");

    {
        // Held over all connections, so that a thread taking the same mutex does not meet a
        // half-wired graph.
        const juce::ScopedLock graphLock (space.getMutex());
        const auto in = space.getInputNodeId();
        const auto out = space.getOutputNodeId();

        if (spaceTrim != nullptr)
        {
            zufx::connectChain (space, {in, reverbInMeter, convolutionReverb, reverbToneFilter, reverbDuckComp, reverbLevel, reverbOutMeter,
                                        spaceTrim, out});
            // Ends at spaceTrim because the chain above has already linked the trim to the output.
            // Both lines add up at the trim's input, so one trim scales reverb and delay together.
            zufx::connectChain (space, {in, delayInMeter, delay, delayDuckComp, delayLevel, delayOutMeter, spaceTrim});
        }
        else
        {
            zufx::connectChain (space, {in, reverbInMeter, convolutionReverb, reverbToneFilter, reverbDuckComp, reverbLevel, reverbOutMeter, out});
            // Without a trim the two lines meet only at the output, so this chain has to run all
            // the way there.
            zufx::connectChain (space, {in, delayInMeter, delay, delayDuckComp, delayLevel, delayOutMeter, out});
        }

        // Bus 1 keys both duckers; their second outputs carry the reduction to the meters.
        space.connect (in, reverbDuckComp->getNodeId(), 2, 2);
        // The reduction leaves the compressor at channel 2, after its two audio channels, and
        // enters the meter at channel 0. The duck meter is connected no further, so this signal
        // stays out of the audio path.
        space.connect (reverbDuckComp->getNodeId(), reverbDuckMeter->getNodeId(), 2, 0);
        space.connect (in, delayDuckComp->getNodeId(), 2, 2);
        space.connect (delayDuckComp->getNodeId(), delayDuckMeter->getNodeId(), 2, 0);
    }

    // Has to come last: it dereferences the graph, both compressors and the delay.
    lookUpTargets();
}

void SpaceModule::lookUpTargets()
{
    // The switch given for the root is the graph's mute, where SfxModule gives its bypass. No dry
    // path runs through this graph, so silence is what remains when it is off.
    setRoot (*spaceGraph, spaceGraph->getMuteParameter());
    if (spaceTrim != nullptr)
        setTrim (*spaceTrim, parameters.trim);
    for (auto* meter : {reverbInMeter, reverbDuckMeter, reverbOutMeter, delayInMeter, delayDuckMeter, delayOutMeter}) // Meter order
        addMeter (*spaceGraph, *meter);
    // The next lookups are done once and stored, so that updateParameters need not search by id at
    // each call.
    reverbDuckBypass = duckBypassOf (*reverbDuckComp);
    delayDuckBypass = duckBypassOf (*delayDuckComp);
    delayTime = delay->findParameter (zufx::Delay::delayTimeId);
    // The line in use need hold no more than the longest rate.
    const auto& lengths = parameters.delayRateLengths;
    // The check is needed because max_element of an empty list returns its end, which must not be
    // dereferenced. With lengths 0.25, 0.5 and 2.0 the delay is told 2.0.
    if (!lengths.isEmpty())
        delay->setLongestSyncedTime (*std::max_element (lengths.begin(), lengths.end()));
    delayPingPong = delay->findParameter (zufx::Delay::pingPongId);
    delayRightGain = delay->findParameter (zufx::Delay::rightGainId);
}

//==============================================================================
void SpaceModule::updateParameters()
{
    // Before build the stored targets are null and there is nothing to update.
    if (spaceGraph == nullptr)
        return;

    // Both duckers follow the same strict test: a knob value of 0.005 bypasses the compressor,
    // while 0.01 and above puts it back.
    zufx::switchIfDiffers (reverbDuckBypass, plainValue (parameters.reverbDuck) < autoBypassThreshold);
    zufx::switchIfDiffers (delayDuckBypass, plainValue (parameters.delayDuck) < autoBypassThreshold);

    const auto rate = choiceIndex (parameters.delayRate);
    const auto& lengths = parameters.delayRateLengths;
    // The rate's index picks the length at the same place in delayRateLengths. An index past the
    // end, or an empty list, gives a delay time of 0.
    zufx::setIfDiffers (delayTime, juce::isPositiveAndBelow (rate, lengths.size()) ? lengths[rate] : 0.0f);

    // Mono keeps this gain of 1. Only ping-pong lowers the right side, to about 0.708, so going
    // back to mono also restores the full gain.
    float rightGain = 1.0f;
    switch (choiceIndex (parameters.delayMode))
    {
        case 1:
            zufx::switchIfDiffers (delayPingPong, true);
            rightGain = pingPongRightGain;
            break;
        case 0:
            zufx::switchIfDiffers (delayPingPong, false);
            break;
        // Any other index leaves the ping-pong switch and the right gain as they were; the duck
        // bypasses and the delay time have been written by then.
        default:
            return;
    }
    zufx::setIfDiffers (delayRightGain, rightGain);
}

//==============================================================================
// Read from the preset itself, so that the reverb can prepare the response
// before the product applies the preset under its processing lock.
const juce::XmlElement* SpaceModule::modeReverbPreset() const
{
    const auto& modePresets = getModePresets();
    auto* modeParameter = modePresets.getModeParameter();
    if (convolutionReverb == nullptr || modeParameter == nullptr || backgroundPresets == nullptr)
        return nullptr;

    // The mode parameter must already hold the new mode, since its current index decides which
    // preset is read.
    const auto presetName = modePresets.presetNameAt (modeParameter->getIndex());
    if (presetName.isEmpty())
        return nullptr;

    const auto found = backgroundPresets->find (presetName);
    // A preset is used only when its tag is the one the reverb node carries. A name the map lacks,
    // an empty entry or a foreign tag all count as no preset for this module.
    if (found == backgroundPresets->end() || found->second == nullptr || found->second->getStringAttribute ("tag") != convolutionReverb->getTag())
        return nullptr;

    // Searches only the direct children of the preset's root element, and gives null if none has
    // the reverb's name. The element still belongs to the preset in the map, so callers must not
    // delete it.
    return found->second->getChildByAttribute ("name", convolutionReverb->getName());
}

// Gives -1 when the mode has no usable preset or the preset does not name a response.
int SpaceModule::modeImpulseResponseIndex() const
{
    const auto* node = modeReverbPreset();
    const auto* entry = node != nullptr ? node->getChildByAttribute ("id", zufx::Convolution2::impulseResponseId) : nullptr;
    if (entry == nullptr)
        return -1;

    // Read as the preset's loading reads it.
    juce::RangedAudioParameter& choice = convolutionReverb->getImpulseResponseParameter();
    // The text becomes a normalised value and then an index. With seven responses, 0.5 gives 0.5 ×
    // 6 = 3; rounding absorbs small float errors on the way.
    return juce::roundToInt (choice.convertFrom0to1 (choice.getValueForText (entry->getStringAttribute ("value"))));
}

// Collects the switches the mode will leave on as a bit mask, with bit i for level i. If levels 0
// and 2 are on, the result is 1 + 4 = 5.
unsigned int SpaceModule::modeEnabledLevels() const
{
    if (convolutionReverb == nullptr)
        return 0;

    // A level the preset leaves alone keeps its switch.
    const auto* node = modeReverbPreset();
    unsigned int levels = 0;
    for (int i = 0; i < zufx::Convolution2::numLevels; ++i)
    {
        juce::RangedAudioParameter& enable = convolutionReverb->getLevelEnableParameter (i);
        const auto* entry = node != nullptr ? node->getChildByAttribute ("id", zufx::Convolution2::levelEnableId (i)) : nullptr;
        // Both sources are normalised, so the single 0.5 test below serves the preset's text and
        // the current switch alike. Without any preset node, every level reports its current
        // state.
        const auto value = entry != nullptr ? enable.getValueForText (entry->getStringAttribute ("value")) : enable.getValue();
        if (value >= 0.5f)
            levels |= 1u << i;
    }
    return levels;
}

void SpaceModule::beginModeChange()
{
    // Runs ahead of the preset's writes, so both arguments describe the state after the change and
    // not the current one.
    if (convolutionReverb != nullptr)
        convolutionReverb->beginResponseChange (modeImpulseResponseIndex(), modeEnabledLevels());
}

// The counterpart of beginModeChange, with the same null check, so before build both do nothing.
void SpaceModule::endModeChange()
{
    if (convolutionReverb != nullptr)
        convolutionReverb->endResponseChange();
}

//==============================================================================
std::unique_ptr<juce::AudioParameterChoice> SpaceModule::makeDelayRateParameter (const juce::StringArray& rateNames)
{
    // indexOf returns -1 when the names lack "1/8"; jmax then makes the first rate the default,
    // which keeps the index valid.
    return std::make_unique<zufx::ChoiceParameter> (juce::ParameterID{Ids::delayRate, 1}, "Delay Rate", rateNames,
                                                    juce::jmax (0, rateNames.indexOf ("1/8")));
}

std::unique_ptr<juce::AudioParameterChoice> SpaceModule::makeDelayModeParameter()
{
    // The order is tied to the switch in updateParameters, where 0 is mono and 1 ping-pong. The
    // final 1 makes ping-pong the default.
    return std::make_unique<zufx::ChoiceParameter> (juce::ParameterID{Ids::delayMode, 1}, "Delay Mode",
                                                    juce::StringArray{"Mono", "Ping-Pong"}, 1);
}

// The rows carry full preset names and none is marked productPrefixed, so the empty prefix at the
// end has no effect. Modes with legacy index -1 sit between older ones and shift their positions:
// VIBRANT has legacy index 2 but stands at position 3, which is what translateLegacyMode returns
// for a stored 2.
juce::Array<ModeInfo> SpaceModule::modeList()
{
    // The suite's presets serve Kelo Space too.
    return makeModeList ({{"DARK HALL", "DarkHall", 0, 0},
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
                          {"MASSIVE", "KeloPro_Space_Massive", 12, -1}},
                         {});
}

// Pairs the decay mapper with the display parameter it drives. Before build it returns an empty
// value, as neither exists yet.
MappedValue SpaceModule::decayTimeShown() const
{
    if (convolutionReverb == nullptr)
        return {};
    return {reverbDecayTimeParamMapper, convolutionReverb->findParameter ("decayTimeDisplay")};
}

SpaceModule::Nodes SpaceModule::nodes() const noexcept
{
    // Matched to the fields of Nodes by position; a new node must be added at the same place in
    // both lists.
    return {spaceGraph, reverbInMeter, convolutionReverb, reverbToneFilter, reverbDuckComp, reverbDuckMeter, reverbLevel, reverbOutMeter, reverbParamMapper, reverbDuckParamMapper, reverbDecayTimeParamMapper, delayInMeter, delay, delayDuckComp, delayDuckMeter, delayLevel, delayOutMeter, delayParamMapper, delayDuckParamMapper, spaceToneParamMapper, spaceTrim};
}
