/*
 * Looks up what the background presets name in the graph the processor really builds, so that a
 * renamed node or parameter fails here. The graph is first flattened into a multimap from name to
 * node. Preset entries are then looked up by processor name, preset tag and parameter id, except
 * those isInert accepts, which are counted apart and need no target.
 */
#include "ProFixture.h"

#include <map>

namespace kelotest
{
namespace
{
using PresetLint = ProFixture;

/** Entries that name nothing of the graph on purpose: curve-view ranges kept in
    five Tone presets, and a feedback mapper the Space on-load preset still lists. */
bool isInert (const juce::String& preset, const juce::String& processor, const juce::String& parameterId)
{
    static const juce::StringArray eqPresets{"Modern", "Clear", "Vintage", "NYC", "Shaper"};
    if (eqPresets.contains (preset) && (processor.startsWith ("eqParamMapper[") || processor.startsWith ("eqFreqParamMapper[")) && parameterId.startsWith ("eqCurveViewParam/handle"))
    {
        // For "eqCurveViewParam/handleX0/min" the rest is "X0/min": axis, digit, suffix. A
        // misspelt suffix is therefore not excused.
        const auto rest = parameterId.fromFirstOccurrenceOf ("eqCurveViewParam/handle", false, false);
        return juce::String ("XY").containsChar (rest[0]) && juce::String ("012").containsChar (rest[1]) && juce::StringArray{"/min", "/max", "/skew"}.contains (rest.substring (2));
    }
    return preset == "KeloPro_Space_onLoad" && processor == "delayFeedbackParamMapper";
}

// Walks depth first and leaves out the root itself, so the caller inserts that first.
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

    const auto& presets = pro->getBackgroundPresets();
    EXPECT_EQ (presets.size(), 46u);

    int checked = 0, inert = 0;
    for (const auto& [presetName, preset] : presets)
    {
        const auto tag = preset->getStringAttribute ("tag");
        for (auto* processorElement : preset->getChildWithTagNameIterator ("Processor"))
        {
            const auto processorName = processorElement->getStringAttribute ("name");
            // Nodes may share a name, so the tag decides between them; if several match both, the
            // last in the range is taken.
            zufx::Processor* node = nullptr;
            auto range = byName.equal_range (processorName);
            for (auto it = range.first; it != range.second; ++it)
                if (it->second->getTag() == tag)
                    node = it->second;

            for (auto* parameterElement : processorElement->getChildWithTagNameIterator ("Parameter"))
            {
                const auto id = parameterElement->getStringAttribute ("id");
                // This comes before the node check because an inert entry may name a processor the
                // graph does not have.
                if (isInert (presetName, processorName, id))
                {
                    ++inert;
                    continue;
                }
                if (node == nullptr)
                {
                    ADD_FAILURE() << presetName << ": no node \"" << processorName << "\" tagged \"" << tag << "\"";
                    // One failure per Processor element is enough, as its other parameters would
                    // miss the same node.
                    break;
                }
                ++checked;
                EXPECT_NE (node->findParameter (id), nullptr)
                    << presetName << ": \"" << processorName << "\" has no parameter \"" << id << "\"";
            }
        }
    }

    std::cout << "[ lint     ] " << checked << " entries checked, " << inert << " inert" << std::endl;
    // A zero count would mean that the loops or the exemption matched nothing.
    EXPECT_GT (checked, 0);
    EXPECT_GT (inert, 0);
}
} // namespace kelotest
