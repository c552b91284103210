#include "ResolvedModePresets.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace
{
/** The tree below a root in a fixed order (each processor before its children)
    and its shape: everything of the tree a resolve reads (names, tags, children,
    parameter ids, ranges and choices). Two trees of one shape resolve a preset to
    the same writes, told apart only by their processors. */
struct TreeWalk
{
    std::vector<zufx::Processor*> nodes;
    std::string shape;

    explicit TreeWalk (zufx::Processor& root) { add (root); }

private:
    void add (zufx::Processor& processor)
    {
        nodes.push_back (&processor);
        const auto children = processor.getChildren();
        shape += processor.getName().toStdString();
        shape += '\x1f';
        shape += processor.getTag().toStdString();
        shape += '\x1f';
        shape += std::to_string (children.size());
        for (auto* parameter : processor.getParameters())
        {
            shape += '\x1e';
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            if (ranged == nullptr)
                continue;
            const auto& range = ranged->getNormalisableRange();
            shape += ranged->getParameterID().toStdString();
            // The range's figures as they lie in memory: exact, and no text to format.
            for (auto figure : {range.start, range.end, range.interval, range.skew, range.symmetricSkew ? 1.0f : 0.0f})
                shape.append (reinterpret_cast<const char*> (&figure), sizeof (figure));
            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
                shape += choice->choices.joinIntoString ("\x1d").toStdString();
        }
        shape += '\n';
        for (auto* child : children)
            if (child != nullptr)
                add (*child);
    }
};

/** A preset's writes with processors as their place in a TreeWalk and parameters
    as their index in their processor (-1: the end of the processor's load). */
struct PlacedWrite
{
    int node;
    int parameter;
    float value;
};
using PlacedWrites = std::vector<PlacedWrite>;

/** Resolved presets by tree shape, shared by every instance of the bundle: a
    further instance, whose tree is built the same, only puts its own processors
    in. An entry holds while its presets live (they are the bundle's, parsed once). */
struct SharedResolves
{
    struct Entry
    {
        // By slot; a slot whose name the map lacks holds nothing.
        std::vector<std::weak_ptr<const juce::XmlElement>> presets;
        std::vector<bool> present;
        std::vector<PlacedWrites> writes;

        bool holds (const std::vector<std::shared_ptr<const juce::XmlElement>>& wanted) const
        {
            if (wanted.size() != presets.size())
                return false;
            for (size_t i = 0; i < wanted.size(); ++i)
                if (present[i] != (wanted[i] != nullptr) || (present[i] && presets[i].lock() != wanted[i]))
                    return false;
            return true;
        }

        bool expired() const
        {
            for (size_t i = 0; i < presets.size(); ++i)
                if (present[i] && presets[i].expired())
                    return true;
            return false;
        }
    };

    std::mutex lock;
    std::map<std::string, std::vector<Entry>> byShape;

    static SharedResolves& get()
    {
        static SharedResolves shared;
        return shared;
    }
};

} // namespace

ResolvedModePresets::ResolvedModePresets (const BackgroundPresetLoader::PresetMap& presetMap)
    : presets (presetMap)
{
}

int ResolvedModePresets::slotOf (const juce::String& presetName)
{
    const auto existing = names.indexOf (presetName);
    if (existing >= 0)
        return existing;

    names.add (presetName);
    return names.size() - 1;
}

void ResolvedModePresets::resolve (zufx::Processor& root)
{
    writes.clear();
    writes.resize ((size_t) names.size());

    std::vector<std::shared_ptr<const juce::XmlElement>> slotPresets;
    for (const auto& name : names)
    {
        const auto found = presets.find (name);
        slotPresets.push_back (found != presets.end() ? found->second : nullptr);
    }

    const TreeWalk tree (root);
    auto& shared = SharedResolves::get();
    const std::lock_guard<std::mutex> guard (shared.lock);
    auto& entries = shared.byShape[tree.shape];

    const SharedResolves::Entry* entry = nullptr;
    for (const auto& candidate : entries)
        if (candidate.holds (slotPresets))
            entry = &candidate;

    if (entry == nullptr)
    {
        // The first tree of its shape resolves the presets, and keeps them by place.
        std::unordered_map<const zufx::Processor*, int> places;
        for (size_t i = 0; i < tree.nodes.size(); ++i)
            places.emplace (tree.nodes[i], (int) i);

        SharedResolves::Entry made;
        for (const auto& preset : slotPresets)
        {
            made.presets.emplace_back (preset);
            made.present.push_back (preset != nullptr);
            auto& placed = made.writes.emplace_back();
            if (preset == nullptr)
                continue;
            for (const auto& write : BackgroundPresetLoader::resolve (*preset, root))
                placed.push_back ({places.at (write.processor), write.parameter != nullptr ? write.parameter->getParameterIndex() : -1, write.value});
        }

        entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const SharedResolves::Entry& e)
                                       { return e.expired(); }),
                       entries.end());
        entry = &entries.emplace_back (std::move (made));
    }

    for (size_t slot = 0; slot < writes.size(); ++slot)
    {
        auto& slotWrites = writes[slot];
        slotWrites.reserve (entry->writes[slot].size());
        for (const auto& write : entry->writes[slot])
        {
            auto* processor = tree.nodes[(size_t) write.node];
            auto* parameter = write.parameter >= 0 ? processor->getParameters()[write.parameter] : nullptr;
            slotWrites.push_back ({processor, parameter, write.value});
        }
    }
}

void ResolvedModePresets::apply (int slot)
{
    if (juce::isPositiveAndBelow (slot, (int) writes.size()))
        zufx::Processor::applyPresetWrites (writes[(size_t) slot]);
}
