/*
 * Turns XML resources into named presets and resolves one of them against a processor tree. parse
 * fills the caller's map from a resource table, reading the resources only when no earlier result
 * for that table is still held. resolve walks the tree and collects the writes in visiting order,
 * and apply hands that collection straight to applyPresetWrites.
 */
#include "plugin/BackgroundPresetLoader.h"

#include "plugin/ResourceTable.h"

#include "dsp/BoundedXml.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

BackgroundPresetLoader::ResourceTable BackgroundPresetLoader::embeddedTable()
{
    ResourceTable table;
    table.identifiers = BinaryData::namedResourceList;
    table.fileNames = BinaryData::resourceFilenames;
    table.size = BinaryData::namedResourceListSize;
    table.lookup = &BinaryData::getNamedResource;
    return table;
}

namespace
{
BackgroundPresetLoader::PresetMap parseTable (const BackgroundPresetLoader::ResourceTable& table)
{
    BackgroundPresetLoader::PresetMap presets;
    for (int i = 0; i < table.size; ++i)
    {
        const juce::String fileName (juce::CharPointer_UTF8 (table.fileNames[i]));
        // The match is case-sensitive: "Hall.xml" is kept and stored below as "Hall", while
        // "Hall.XML" is skipped.
        if (!fileName.endsWith (".xml"))
            continue;

        int size = 0;
        const auto* bytes = table.lookup (table.identifiers[i], size);

        // The text up to the size or the first zero, checked as any outside text.
        const auto length = bytes != nullptr && size > 0 ? ::strnlen (bytes, (size_t) size) : 0;
        auto document = zufx::BoundedXml::parse (bytes, length);
        if (document == nullptr || !document->hasTagName ("BackgroundPreset"))
            continue;

        presets.emplace (fileName.dropLastCharacters (4), std::move (document));
    }
    return presets;
}
} // namespace

void BackgroundPresetLoader::parse (const ResourceTable& table, PresetMap& presets)
{
    if (table.identifiers == nullptr || table.fileNames == nullptr || table.lookup == nullptr)
        return;

    // Every instance of a deliverable reads the same embedded presets: parsed
    // once and shared while any instance holds them, rather than held again
    // by each. Each entry keeps the whole parsed table alive.
    using Key = std::tuple<std::uintptr_t, std::uintptr_t, int, std::uintptr_t>;
    static std::mutex lock;
    static std::map<Key, std::weak_ptr<const PresetMap>> parsed;
    // Tables are told apart by addresses and size, not by content, so the arrays behind a table
    // must not change while its presets are held.
    const Key key{reinterpret_cast<std::uintptr_t> (table.identifiers), reinterpret_cast<std::uintptr_t> (table.fileNames),
                  table.size, reinterpret_cast<std::uintptr_t> (table.lookup)};

    // Held through the parsing too, so a second caller with the same table waits and then finds
    // the result instead of parsing it again.
    const std::lock_guard<std::mutex> guard (lock);
    // Null for a key that [] has just inserted and for presets whose last holder has gone; both
    // cases parse the table.
    auto shared = parsed[key].lock();
    if (shared == nullptr)
    {
        shared = std::make_shared<const PresetMap> (parseTable (table));
        parsed[key] = shared;
    }
    for (const auto& [name, preset] : *shared)
        presets.emplace (name, std::shared_ptr<const juce::XmlElement> (shared, preset.get()));
}

namespace
{
void resolveTree (const juce::XmlElement& preset,
                  const juce::String& tag,
                  zufx::Processor& processor,
                  BackgroundPresetLoadContext& context,
                  zufx::Processor::PresetWrites& writes)
{
    if (processor.getTag() == tag)
        if (auto* element = preset.getChildByAttribute ("name", processor.getName()))
            processor.resolvePreset (*element, context, writes);

    // Children are visited even when their parent did not match, so a match may sit at any depth;
    // a parent's writes come before those of its children.
    for (auto* child : processor.getChildren())
        if (child != nullptr)
            resolveTree (preset, tag, *child, context, writes);
}
} // namespace

void BackgroundPresetLoader::apply (const juce::XmlElement& preset, zufx::Processor& root, BackgroundPresetLoadContext::Filter filter)
{
    zufx::Processor::applyPresetWrites (resolve (preset, root, std::move (filter)));
}

zufx::Processor::PresetWrites BackgroundPresetLoader::resolve (const juce::XmlElement& preset, zufx::Processor& root,
                                                               BackgroundPresetLoadContext::Filter filter)
{
    // Lives only for this walk, so nothing in the returned writes may refer to it.
    BackgroundPresetLoadContext context (std::move (filter));
    zufx::Processor::PresetWrites writes;
    resolveTree (preset, preset.getStringAttribute ("tag"), root, context, writes);
    return writes;
}
