/*
 * Checks background presets from the embedded table to the parameters they set. A table is parsed
 * into a map of shared XML elements keyed by file name without its extension; a preset is then
 * resolved against a graph into a list of writes, and those writes are applied. Loading by name
 * gives the same values in one call. The hand-made table covers parsing and sharing, while the
 * fixture's product covers tags, names, filters and the mode parameter.
 */
#include "ProductFixture.h"

#include "plugin/BackgroundPresetLoader.h"

using namespace kelotest;

namespace
{
// A hand-made table, for what a generated one cannot hold (two files of one name).
struct FakeTable
{
    // Searches by identifier, not by file name, so the two Twin.xml entries stay apart. The size
    // leaves out the terminating zero. An unknown identifier, or an entry without text, gives null
    // and size 0.
    static const char* lookup (const char* name, int& size)
    {
        for (const auto& e : entries())
            if (std::strcmp (e.identifier, name) == 0)
            {
                size = e.text != nullptr ? (int) std::strlen (e.text) : 0;
                return e.text;
            }
        size = 0;
        return nullptr;
    }

    // A null text stands for a resource that is listed but has no data.
    struct Entry
    {
        const char* identifier;
        const char* fileName;
        const char* text;
    };

    static const std::vector<Entry>& entries()
    {
        static const std::vector<Entry> list{
            {"Twin_xml", "Twin.xml", "<BackgroundPreset tag=\"A\"><Processor name=\"first\"/></BackgroundPreset>"},
            {"Twin_xml2", "Twin.xml", "<BackgroundPreset tag=\"B\"><Processor name=\"second\"/></BackgroundPreset>"},
            {"Missing_xml", "Missing.xml", nullptr},
            {"Lower_xml", "lower.xml", "<backgroundpreset tag=\"C\"/>"},
        };
        return list;
    }

    // The two arrays run in parallel: one index names the same resource in both, and the size is
    // the length of each. They repeat the identifiers and file names of entries(), so a new entry
    // has to be added in all three places. They are static because the table is returned while
    // still referring to them.
    static BackgroundPresetLoader::ResourceTable table()
    {
        static const char* identifiers[]{"Twin_xml", "Twin_xml2", "Missing_xml", "Lower_xml"};
        static const char* fileNames[]{"Twin.xml", "Twin.xml", "Missing.xml", "lower.xml"};
        BackgroundPresetLoader::ResourceTable t;
        t.identifiers = identifiers;
        t.fileNames = fileNames;
        t.size = 4;
        t.lookup = &lookup;
        return t;
    }
};
} // namespace

TEST (BackgroundPresetLoader, KeepsTheFirstOfTwoPresetsWithOneName)
{
    BackgroundPresetLoader::PresetMap presets;
    // Both Twin entries want the key "Twin". The one earlier in the table, with tag A, stays and
    // the second is dropped.
    BackgroundPresetLoader::parse (FakeTable::table(), presets);
    ASSERT_EQ (presets.count ("Twin"), 1u);
    EXPECT_EQ (presets.at ("Twin")->getStringAttribute ("tag"), "A");
    EXPECT_EQ (presets.count ("Missing"), 0u);
    EXPECT_EQ (presets.count ("lower"), 1u) << "the root's tag compares ignoring case";
}

TEST (BackgroundPresetLoader, ParsesATableOnceAndSharesItsPresetsWhileAnyoneHoldsThem)
{
    // Every instance of a deliverable parses the same table.
    std::weak_ptr<const juce::XmlElement> held;
    {
        // The inner scope ends the life of both maps before the last expiry check. The weak
        // pointer watches the element without keeping it alive.
        BackgroundPresetLoader::PresetMap first, second;
        BackgroundPresetLoader::parse (FakeTable::table(), first);
        BackgroundPresetLoader::parse (FakeTable::table(), second);
        EXPECT_EQ (first.at ("Twin").get(), second.at ("Twin").get());
        held = first.at ("Twin");
        first.clear();
        EXPECT_FALSE (held.expired()) << "the second map still holds it";
    }
    EXPECT_TRUE (held.expired()) << "freed with the last map that held it";

    // The earlier elements are gone by now, so this parse has to make new ones instead of finding
    // shared ones.
    BackgroundPresetLoader::PresetMap again;
    BackgroundPresetLoader::parse (FakeTable::table(), again);
    ASSERT_EQ (again.count ("Twin"), 1u);
    EXPECT_EQ (again.at ("Twin")->getStringAttribute ("tag"), "A");
}

TEST_F (ProductFixture, ParsesTheEmbeddedXmlPresetsOnly)
{
    juce::StringArray names;
    for (const auto& entry : product->getBackgroundPresets())
        names.add (entry.first);
    // The sort minds case, which puts capitals before small letters and "global" last.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({"Dyn_Warm", "MegaMod", "Untagged", "global"}));
}

TEST_F (ProductFixture, GlobalPresetIsAppliedWhenTheGraphIsBuilt)
{
    ProbeProduct fresh;
    fresh.init();
    EXPECT_TRUE (fresh.outputTrim->flag->get());
    EXPECT_FALSE (fresh.drive->flag->get()) << "\"global\" reaches only processors tagged Global";
}

TEST_F (ProductFixture, PresetsApplyByTagAndExactName)
{
    // "Dyn_Warm" names "drive" (tagged Dyn) and "outputTrim" (tagged Global).
    product->loadBackgroundPreset ("Dyn_Warm");
    // The preset's tag is Dyn, so drive takes its 3.5 while outputTrim, though named in it, stays
    // at 0.
    EXPECT_FLOAT_EQ (product->drive->gain->get(), 3.5f);
    EXPECT_TRUE (product->drive->flag->get());
    EXPECT_FLOAT_EQ (product->outputTrim->gain->get(), 0.0f);

    // Names compare exactly: nothing happens.
    for (const char* name : {"megamod", "MEGAMOD", "MegaMod.xml", "Shouting", "NotAPreset", "Broken", ""})
    {
        // A match that ignored case or the extension would load MegaMod and move the gain from 3.5
        // to -12.
        product->loadBackgroundPreset (name);
        EXPECT_FLOAT_EQ (product->drive->gain->get(), 3.5f) << name;
    }

    product->loadBackgroundPreset ("MegaMod");
    EXPECT_FLOAT_EQ (product->drive->gain->get(), -12.0f);

    // Without a tag it reaches only untagged processors.
    product->loadBackgroundPreset ("Untagged");
    EXPECT_FLOAT_EQ (product->untaggedGain->gain->get(), 7.0f);
    EXPECT_FLOAT_EQ (product->drive->gain->get(), -12.0f);
}

TEST_F (ProductFixture, AFilterKeepsTheParametersItRefuses)
{
    // The filter is asked for each parameter, so refusing the gain still lets the flag of the same
    // processor through.
    product->loadBackgroundPreset ("Dyn_Warm", [this] (juce::AudioProcessorParameter* p)
                                   { return p != product->drive->gain; });
    EXPECT_FLOAT_EQ (product->drive->gain->get(), 0.0f);
    EXPECT_TRUE (product->drive->flag->get());
}

TEST_F (ProductFixture, ResolvedWritesWaitForTheirApplyAndThenEqualALoad)
{
    const auto& preset = *product->getBackgroundPresets().at ("Dyn_Warm");
    // Both lists are made before either is applied, so the checks in between can tell resolving
    // from writing.
    const auto writes = BackgroundPresetLoader::resolve (preset, product->mainGraph);
    const auto filtered = BackgroundPresetLoader::resolve (preset, product->mainGraph, [this] (juce::AudioProcessorParameter* p)
                                                           { return p != product->drive->gain; });
    EXPECT_FLOAT_EQ (product->drive->gain->get(), 0.0f) << "resolving writes nothing";
    EXPECT_FALSE (product->drive->flag->get());

    // The filtered list goes first, while the gain is still 0; after the full list its absence
    // there could no longer be seen.
    zufx::Processor::applyPresetWrites (filtered);
    EXPECT_FLOAT_EQ (product->drive->gain->get(), 0.0f) << "the filter is applied when resolving";
    EXPECT_TRUE (product->drive->flag->get());

    zufx::Processor::applyPresetWrites (writes);
    EXPECT_FLOAT_EQ (product->drive->gain->get(), 3.5f);
    EXPECT_FLOAT_EQ (product->outputTrim->gain->get(), 0.0f);
}

TEST_F (ProductFixture, ModeParameterLoadsItsPreset)
{
    // Setting the parameter is enough to load the preset: index 2 brings the -12 that loading
    // MegaMod by name gives.
    product->modeParameter->setValueNotifyingHost (product->modeParameter->convertTo0to1 (2.0f));
    EXPECT_FLOAT_EQ (product->drive->gain->get(), -12.0f);
}

TEST (BackgroundPresetLoadContext, AcceptsEverythingWithoutAFilter)
{
    juce::AudioParameterBool parameter (juce::ParameterID ("x", 1), "X", false);
    // With no filter given, a parameter is accepted and there is no nested context to pass on.
    BackgroundPresetLoadContext open;
    EXPECT_TRUE (open.shouldLoadParameter (&parameter));
    EXPECT_EQ (open.createNestedContext(), nullptr);

    BackgroundPresetLoadContext closed ([] (juce::AudioProcessorParameter*)
                                        { return false; });
    EXPECT_FALSE (closed.shouldLoadParameter (&parameter));
}
