#include "ProFixture.h"

#include <map>
#include <set>

namespace kelotest
{
namespace
{
using PresetLint = ProFixture;

/** Every node name a module graph holds, by the graph that holds the module. A
    preset entry naming one of these while its module graph is still empty is
    pending, not wrong. */
const std::map<juce::String, juce::StringArray>& moduleNodeNames()
{
    static const std::map<juce::String, juce::StringArray> names{
        {"dynamicsGraph", {"gateMeter", "gateExpander", "gateParamMapper", "dynamicsHPF", "dynamicsPeak", "compressorGraph", "compALookahead", "compBLookahead", "compASideEQ[0]", "compASideEQ[1]", "compBSideEQ[0]", "compBSideEQ[1]", "compressorA", "compressorB", "compMeterMultiplier", "compMeter", "compParamMapper", "compColorParamMapper", "dynamicsSoftClip", "dynamicsTrim"}},
        {"deEsserGraph", {"deEsserSplitFilter", "deEsserSidechainFilter", "deEsserCompressor", "deEsserMeter", "deEsserInverter", "deEsserParamMapper", "deEsserFreqParamMapper"}},
        {"toneGraph", {"eqBand[0]", "eqBand[1]", "eqBand[2]", "eqBand[3]", "eqBand[4]", "eqBand[5]", "eqFFTDisplay", "eqParamMapper[tone_low]", "eqParamMapper[tone_mid]", "eqParamMapper[tone_high]", "eqFreqParamMapper[tone_low]", "eqFreqParamMapper[tone_mid]", "eqFreqParamMapper[tone_high]", "exciterGraph", "exciterGain", "exciterFilterA", "exciterFilterB", "exciterCompressorC", "exciterCompressorD", "exciterCompressorE", "exciterParamMapper", "toneTrim"}},
        {"spaceGraph", {"reverbInMeter", "convolutionReverb", "reverbToneFilter", "reverbDuckComp", "reverbDuckMeter", "reverbLevel", "reverbOutMeter", "reverbParamMapper", "reverbDuckParamMapper", "reverbDecayTimeParamMapper", "delayInMeter", "delay", "delay.hpf", "delay.lpf", "delayDuckComp", "delayDuckMeter", "delayLevel", "delayOutMeter", "delayParamMapper", "delayDuckParamMapper", "spaceToneParamMapper", "spaceTrim"}},
        {"sfxGraph", {"widenerGraph", "widenerLevel", "widenerPitch1", "widenerGain1", "widenerPitch2", "widenerGain2", "widenerLPF", "saturationGraph", "saturationWaveshaper", "saturationLPF", "saturationHPF", "saturationLevel", "chorusGraph", "chorusLevel", "chorusHPF", "chorus", "phaserGraph", "phaserLevel", "phaser", "phaserOutputGain", "telephoneGraph", "telephoneDry", "telephoneWet", "telephoneHPF", "telephoneLPF", "multibandGraph", "crossover", "dynLow", "dynMid", "dynHigh", "sfxDryPath", "sfxTrim", "sfxParamMapper", "enhanceParamMapper"}},
    };
    return names;
}

/** Entries that name nothing of the graph on purpose: curve-view ranges kept in
    five Tone presets, and a feedback mapper the Space on-load preset still lists. */
bool isInert (const juce::String& preset, const juce::String& processor, const juce::String& parameterId)
{
    static const juce::StringArray eqPresets{"Modern", "Clear", "Vintage", "NYC", "Shaper"};
    if (eqPresets.contains (preset) && (processor.startsWith ("eqParamMapper[") || processor.startsWith ("eqFreqParamMapper[")) && parameterId.startsWith ("eqCurveViewParam/handle"))
    {
        const auto rest = parameterId.fromFirstOccurrenceOf ("eqCurveViewParam/handle", false, false);
        return juce::String ("XY").containsChar (rest[0]) && juce::String ("012").containsChar (rest[1]) && juce::StringArray{"/min", "/max", "/skew"}.contains (rest.substring (2));
    }
    return preset == "KeloPro_Space_onLoad" && processor == "delayFeedbackParamMapper";
}

void collect (zufx::Processor& root, std::multimap<juce::String, zufx::Processor*>& byName)
{
    for (auto* child : root.getChildren())
    {
        byName.insert ({child->getName(), child});
        collect (*child, byName);
    }
}
} // namespace

TEST_F (PresetLint, EveryPresetEntryAddressesANodeAndAParameterOfTheBuiltGraph)
{
    std::multimap<juce::String, zufx::Processor*> byName;
    byName.insert ({pro->mainGraph.getName(), &pro->mainGraph});
    collect (pro->mainGraph, byName);

    std::map<juce::String, juce::String> moduleOf;
    std::set<juce::String> builtModules;
    for (const auto& [graphName, nodes] : moduleNodeNames())
    {
        for (const auto& node : nodes)
            moduleOf[node] = graphName;
        auto range = byName.equal_range (graphName);
        for (auto it = range.first; it != range.second; ++it)
            if (!it->second->getChildren().isEmpty())
                builtModules.insert (graphName);
    }

    const auto& presets = pro->getBackgroundPresets();
    EXPECT_EQ (presets.size(), 46u);

    int checked = 0, pending = 0, inert = 0;
    for (const auto& [presetName, preset] : presets)
    {
        const auto tag = preset->getStringAttribute ("tag");
        for (auto* processorElement : preset->getChildWithTagNameIterator ("Processor"))
        {
            const auto processorName = processorElement->getStringAttribute ("name");
            zufx::Processor* node = nullptr;
            auto range = byName.equal_range (processorName);
            for (auto it = range.first; it != range.second; ++it)
                if (it->second->getTag() == tag)
                    node = it->second;

            for (auto* parameterElement : processorElement->getChildWithTagNameIterator ("Parameter"))
            {
                const auto id = parameterElement->getStringAttribute ("id");
                if (isInert (presetName, processorName, id))
                {
                    ++inert;
                    continue;
                }
                if (node == nullptr)
                {
                    const auto module = moduleOf.find (processorName);
                    if (module != moduleOf.end() && builtModules.count (module->second) == 0)
                    {
                        ++pending;
                        continue;
                    }
                    ADD_FAILURE() << presetName << ": no node \"" << processorName << "\" tagged \"" << tag << "\"";
                    break;
                }
                ++checked;
                EXPECT_NE (node->findParameter (id), nullptr)
                    << presetName << ": \"" << processorName << "\" has no parameter \"" << id << "\"";
            }
        }
    }

    std::cout << "[ lint     ] " << checked << " entries checked, " << inert << " inert, " << pending
              << " waiting for their module graph (" << builtModules.size() << " of 5 modules built)" << std::endl;
    EXPECT_GT (checked, 0);
    EXPECT_GT (inert, 0);
}
} // namespace kelotest
