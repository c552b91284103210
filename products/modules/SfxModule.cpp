/*
 * Builds one effect graph and keeps pointers to its nodes. The input feeds a dry level and four
 * effect branches side by side; they meet in a telephone stage, pass a three-band dynamics stage
 * and, where asked for, a trim. build makes the branches first, then the mappers that tie two host
 * knobs to level and amount parameters, and last the connections between the stages, because each
 * step uses pointers set by the one before. updateEnhanceBypass works on a pointer that build
 * stores at its very end, and does nothing until then.
 */
#include "SfxModule.h"

#include "AddNode.h"
#include "ParameterReads.h"

#include "dsp/Chorus.h"
#include "dsp/Crossover.h"
#include "dsp/DoubleDynamics.h"
#include "dsp/Gain.h"
#include "dsp/GainDB.h"
#include "dsp/Graph.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"
#include "dsp/ParameterWrites.h"
#include "dsp/Phaser.h"
#include "dsp/PitchShifter.h"
#include "dsp/StereoGain.h"
#include "dsp/Waveshaper.h"

void SfxModule::build (zufx::Graph& parent, const Parameters& hostParameters, ModePresets presets, bool withTrim)
{
    parameters = hostParameters;
    setModePresets (std::move (presets));

    sfxGraph = addGraph (parent, "sfxGraph", 1);
    auto& sfx = *sfxGraph;

    // Both helpers come before the mappers: the target lists below call methods on the level
    // gains, and amountOf searches the dynamics processors, so a mapper built earlier would
    // dereference null pointers.
    buildBranches();
    buildMultiband();

    sfxDryPath = addNode<zufx::GainDB> (sfx, "sfxDryPath");
    if (withTrim)
        sfxTrim = addNode<zufx::Gain> (sfx, "sfxTrim");

    // The dry path's range runs from 0 dB down, so its skew is taken from the "min" end.
    sfxParamMapper = addNode<zufx::ParamMapper> (sfx, "sfxParamMapper", parameters.control,
                                                 std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                     {widenerLevel, widenerLevel->getGainParameter(), 0},
                                                     {chorusLevel, chorusLevel->getGainParameter(), 0},
                                                     {phaserLevel, phaserLevel->getGainParameter(), 0},
                                                     {saturationLevel, saturationLevel->getGainParameter(), 0},
                                                     {telephoneWet, telephoneWet->getGainParameter(), 0},
                                                     {telephoneDry, telephoneDry->getGainParameter(), 0},
                                                     {sfxDryPath, sfxDryPath->getGainParameter(), (int) zufx::ParamMapper::skewBeforeRange}},
                                                 0);

    auto amountOf = [] (zufx::DoubleDynamics* processor) -> zufx::ParamMapper::TargetParam
    {
        auto* amount = processor->findParameter (zufx::DoubleDynamics::Ids::amountFactor);
        jassert (amount != nullptr);
        return {processor, amount, 0};
    };
    // This mapper sits in multibandGraph, next to the processors it drives, while the SFX knob's
    // mapper sits in sfxGraph. One enhance value moves the amount of all three bands.
    enhanceParamMapper = addNode<zufx::ParamMapper> (*multibandGraph, "enhanceParamMapper", parameters.enhance,
                                                     std::initializer_list<zufx::ParamMapper::TargetParam>{
                                                         amountOf (dynLow), amountOf (dynMid), amountOf (dynHigh)},
                                                     0);

    // The branches join this chain at telephoneGraph, so the telephone filters, the enhancer and
    // the trim act on the sum of dry and effect signals.
    if (sfxTrim != nullptr)
        zufx::connectChain (sfx, {sfx.getInputNodeId(), sfxDryPath, telephoneGraph, multibandGraph, sfxTrim, sfx.getOutputNodeId()});
    else
        zufx::connectChain (sfx, {sfx.getInputNodeId(), sfxDryPath, telephoneGraph, multibandGraph, sfx.getOutputNodeId()});
    // Each branch takes the module's input, not the output of sfxDryPath, so turning the dry level
    // down leaves the signal fed to the effects unchanged. With the dry path, telephoneGraph has
    // five sources.
    for (auto* branch : {widenerGraph, chorusGraph, phaserGraph, saturationGraph})
        zufx::connectChain (sfx, {sfx.getInputNodeId(), branch, telephoneGraph});

    setRoot (*sfxGraph, sfxGraph->getBypassParameter());
    // parameters.trim is passed on only here, so it may stay null in a product built without the
    // trim.
    if (sfxTrim != nullptr)
        setTrim (*sfxTrim, parameters.trim);
    multibandBypass = multibandGraph->getBypassParameter();
}

// Each branch is wired inside its own graph only. build connects the graphs to one another later,
// once sfxDryPath exists.
void SfxModule::buildBranches()
{
    auto& sfx = *sfxGraph;

    // Pitch widener: two detuned voices summed at the filter.
    widenerGraph = addGraph (sfx, "widenerGraph", 1);
    auto& widener = *widenerGraph;
    widenerLevel = addNode<zufx::Gain> (widener, "widenerLevel");
    widenerPitch1 = addNode<zufx::PitchShifter> (widener, "widenerPitch1");
    widenerGain1 = addNode<zufx::StereoGain> (widener, "widenerGain1");
    widenerPitch2 = addNode<zufx::PitchShifter> (widener, "widenerPitch2");
    widenerGain2 = addNode<zufx::StereoGain> (widener, "widenerGain2");
    widenerLPF = addNode<zufx::IIRFilter> (widener, "widenerLPF", (int) zufx::IIRFilter::lowPassButterworth, 0);
    zufx::connectChain (widener, {widener.getInputNodeId(), widenerLevel, widenerPitch1, widenerGain1, widenerLPF, widener.getOutputNodeId()});
    // This chain shares widenerLevel and widenerLPF with the one above, so the signal splits after
    // the level into two voices. The links to the graph's input and output exist already and are
    // not repeated.
    zufx::connectChain (widener, {widenerLevel, widenerPitch2, widenerGain2, widenerLPF});

    // Saturation: the high-pass runs before the low-pass although it is created after it.
    saturationGraph = addGraph (sfx, "saturationGraph", 1);
    auto& saturation = *saturationGraph;
    saturationWaveshaper = addNode<zufx::Waveshaper> (saturation, "saturationWaveshaper");
    saturationLPF = addNode<zufx::IIRFilter> (saturation, "saturationLPF", (int) zufx::IIRFilter::lowPassButterworth, 0);
    saturationHPF = addNode<zufx::IIRFilter> (saturation, "saturationHPF", (int) zufx::IIRFilter::highPassButterworth, 0);
    saturationLevel = addNode<zufx::Gain> (saturation, "saturationLevel");
    // The level comes last here, after the waveshaper, so the SFX knob changes how loud the
    // saturated signal is and not how hard the shaper is driven. In the widener, chorus and phaser
    // the level stands in front of the effect.
    zufx::connectChain (saturation, {saturation.getInputNodeId(), saturationWaveshaper, saturationHPF, saturationLPF, saturationLevel,
                                     saturation.getOutputNodeId()});

    chorusGraph = addGraph (sfx, "chorusGraph", 1);
    auto& chorusBranch = *chorusGraph;
    chorusLevel = addNode<zufx::Gain> (chorusBranch, "chorusLevel");
    chorusHPF = addNode<zufx::IIRFilter> (chorusBranch, "chorusHPF", (int) zufx::IIRFilter::highPassButterworth, 0);
    chorus = addNode<zufx::Chorus> (chorusBranch, "chorus"); // one bus in, one out
    zufx::connectChain (chorusBranch, {chorusBranch.getInputNodeId(), chorusLevel, chorusHPF, chorus, chorusBranch.getOutputNodeId()});

    phaserGraph = addGraph (sfx, "phaserGraph", 1);
    auto& phaserBranch = *phaserGraph;
    phaserLevel = addNode<zufx::Gain> (phaserBranch, "phaserLevel");
    phaser = addNode<zufx::Phaser> (phaserBranch, "phaser");
    // Not among the SFX knob's targets: the knob moves phaserLevel ahead of the effect, and this
    // gain stays where it is as the knob turns.
    phaserOutputGain = addNode<zufx::Gain> (phaserBranch, "phaserOutputGain");
    zufx::connectChain (phaserBranch, {phaserBranch.getInputNodeId(), phaserLevel, phaser, phaserOutputGain, phaserBranch.getOutputNodeId()});

    // Telephone: the summed branches plain, plus a band-passed copy.
    telephoneGraph = addGraph (sfx, "telephoneGraph", 1);
    auto& telephone = *telephoneGraph;
    telephoneDry = addNode<zufx::Gain> (telephone, "telephoneDry");
    telephoneWet = addNode<zufx::Gain> (telephone, "telephoneWet");
    telephoneHPF = addNode<zufx::IIRFilter> (telephone, "telephoneHPF", (int) zufx::IIRFilter::highPassButterworth, 0);
    telephoneLPF = addNode<zufx::IIRFilter> (telephone, "telephoneLPF", (int) zufx::IIRFilter::lowPassButterworth, 0);
    // Both paths run from the graph's input to its output and add up there. With telephoneDry at 0
    // and telephoneWet up, only the band-passed signal is left.
    zufx::connectChain (telephone, {telephone.getInputNodeId(), telephoneDry, telephone.getOutputNodeId()});
    zufx::connectChain (telephone, {telephone.getInputNodeId(), telephoneWet, telephoneHPF, telephoneLPF, telephone.getOutputNodeId()});
}

// One dual-threshold processor per crossover band, summed.
void SfxModule::buildMultiband()
{
    multibandGraph = addGraph (*sfxGraph, "multibandGraph", 1);
    auto& multiband = *multibandGraph;
    crossover = addNode<zufx::Crossover> (multiband, "crossover");
    dynLow = addNode<zufx::DoubleDynamics> (multiband, "dynLow");
    dynMid = addNode<zufx::DoubleDynamics> (multiband, "dynMid");
    dynHigh = addNode<zufx::DoubleDynamics> (multiband, "dynHigh");

    // Held until the method returns, so that another thread taking the same mutex finds either
    // none or all of the band wiring made here.
    const juce::ScopedLock graphLock (multiband.getMutex());
    zufx::connectChain (multiband, {multiband.getInputNodeId(), crossover});
    int band = 0;
    // The order must follow the crossover's outputs from low to high, since the position in this
    // list picks the output channel.
    for (auto* processor : {dynLow, dynMid, dynHigh})
    {
        // Each band takes two crossover channels, and band is read before it is raised: dynLow
        // starts at output channel 0, dynMid at 2 and dynHigh at 4, each entering its processor at
        // channel 0.
        multiband.connect (crossover->getNodeId(), processor->getNodeId(), 2 * band++, 0);
        zufx::connectChain (multiband, {processor, multiband.getOutputNodeId()});
    }
}

//==============================================================================
void SfxModule::updateEnhanceBypass()
{
    // The test is strict: a knob at 0.005 bypasses the enhancer, one at exactly 0.01 keeps it in.
    // As afterModePreset calls this too, the knob's state is set again after a mode's preset.
    if (multibandBypass != nullptr)
        zufx::switchIfDiffers (multibandBypass, plainValue (parameters.enhance) < autoBypassThreshold);
}

//==============================================================================
juce::Array<ModeInfo> SfxModule::modeList (const juce::String& productPrefix)
{
    // The last number of a row is its legacy index, which need not match its position. TELEPHONE
    // stands at position 10 with legacy index 7, so translateLegacyMode turns a stored 7 into 10;
    // moving a row changes that result. The three XL rows take the product's prefix: with
    // "KeloPro" the first becomes "KeloPro_SFX_AnalogXL".
    return makeModeList ({{"PITCH WIDENER", "PitchWidener", 4, 0},
                          {"CHORUS", "Chorus", 1, 1},
                          {"TAPE SAT", "TapeSat", 5, 2},
                          {"MEGA MOD", "MegaMod", 6, 3},
                          {"PHASER", "Phaser", 2, 4},
                          {"UNISON", "Unison", 7, 5},
                          {"AMP", "Amp", 3, 6},
                          {"ANALOG XL", "SFX_AnalogXL", 8, -1, true},
                          {"TUBE XL", "SFX_TubeXL", 10, -1, true},
                          {"TAPE XL", "SFX_TapeXL", 9, -1, true},
                          {"TELEPHONE", "Telephone", 0, 7}},
                         productPrefix);
}

SfxModule::Nodes SfxModule::nodes() const noexcept
{
    // Filled by position, so the order must be that of the fields in Nodes. Swapping two pointers
    // of the same type, such as saturationLPF and saturationHPF, would still compile and hand out
    // the wrong node.
    return {sfxGraph, widenerGraph, widenerLevel, widenerPitch1, widenerGain1, widenerPitch2, widenerGain2, widenerLPF, saturationGraph, saturationWaveshaper, saturationLPF, saturationHPF, saturationLevel, chorusGraph, chorusLevel, chorusHPF, chorus, phaserGraph, phaserLevel, phaser, phaserOutputGain, telephoneGraph, telephoneDry, telephoneWet, telephoneHPF, telephoneLPF, sfxDryPath, sfxTrim, sfxParamMapper, multibandGraph, crossover, dynLow, dynMid, dynHigh, enhanceParamMapper};
}
