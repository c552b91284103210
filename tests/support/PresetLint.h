#pragma once

#include "dsp/Processor.h"
#include "plugin/BackgroundPresetLoader.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace kelotest
{
/** Checks that every entry of every parsed background preset names a node of
    the tree carrying the preset's tag and a parameter of that node, except the
    entries isInert accepts (lines kept in a preset that address nothing on
    purpose). Returns the number of entries checked. */
inline int lintBackgroundPresets (zufx::Processor& root, const BackgroundPresetLoader::PresetMap& presets,
                                  const std::function<bool (const juce::String& preset, const juce::String& processor)>& isInert)
{
    std::multimap<juce::String, zufx::Processor*> byName;
    std::function<void (zufx::Processor&)> collect = [&] (zufx::Processor& node)
    {
        byName.insert ({node.getName(), &node});
        for (auto* child : node.getChildren())
            collect (*child);
    };
    collect (root);

    int checked = 0;
    for (const auto& [presetName, preset] : presets)
    {
        const auto tag = preset->getStringAttribute ("tag");
        for (auto* processorElement : preset->getChildWithTagNameIterator ("Processor"))
        {
            const auto processorName = processorElement->getStringAttribute ("name");
            if (isInert (presetName, processorName))
                continue;

            zufx::Processor* node = nullptr;
            const auto range = byName.equal_range (processorName);
            for (auto it = range.first; it != range.second; ++it)
                if (it->second->getTag() == tag)
                    node = it->second;
            if (node == nullptr)
            {
                ADD_FAILURE() << presetName << ": no node \"" << processorName << "\" tagged \"" << tag << "\"";
                continue;
            }
            for (auto* parameterElement : processorElement->getChildWithTagNameIterator ("Parameter"))
            {
                const auto id = parameterElement->getStringAttribute ("id");
                EXPECT_NE (node->findParameter (id), nullptr) << presetName << ": \"" << processorName << "\" has no parameter \"" << id << "\"";
                ++checked;
            }
        }
    }
    return checked;
}
} // namespace kelotest
