#pragma once

#include "plugin/BackgroundPresetLoadContext.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <unordered_map>

/** Parses the embedded background presets of a deliverable and applies one
    of them to a processor tree by module tag and processor name. */
class BackgroundPresetLoader
{
public:
    /** Parsed presets by name: the resource's file name without ".xml";
        read-only, and shared by every instance that parses the same table. */
    using PresetMap = std::unordered_map<juce::String, std::shared_ptr<const juce::XmlElement>>;

    /** A view of a resource table (the deliverable's own, or a test's). */
    struct ResourceTable
    {
        const char* const* identifiers = nullptr;
        const char* const* fileNames = nullptr;
        int size = 0;
        const char* (*lookup) (const char*, int&) = nullptr;
    };

    /** The table linked into this deliverable (plugin/ResourceTable.h). */
    static ResourceTable embeddedTable();

    /** Adds every resource whose file name ends in ".xml" and whose root is
        "BackgroundPreset" to presets; of two with one name the first stays.
        A table is parsed once per process; later calls share its presets. */
    static void parse (const ResourceTable& table, PresetMap& presets);

    /** Gives every processor of the tree below (and including) root whose tag
        equals the preset's "tag" the first child element of the preset whose
        "name" equals the processor's name, through its loadPreset. */
    static void apply (const juce::XmlElement& preset, zufx::Processor& root, BackgroundPresetLoadContext::Filter filter);

    /** The writes apply would make, in its order, resolved once (texts read,
        processors found) so that zufx::Processor::applyPresetWrites can make
        them later on any thread. Valid while the tree keeps its processors. */
    static zufx::Processor::PresetWrites resolve (const juce::XmlElement& preset, zufx::Processor& root,
                                                  BackgroundPresetLoadContext::Filter filter = {});
};
