#include "ProductFixture.h"
#include "support/GuardedBytes.h"

#include "dsp/Numeric.h"
#include "dsp/ParameterBuilders.h"
#include "plugin/PresetManager.h"
#include "plugin/ProcessorState.h"
#include "plugin/StateChunk.h"

#include "dsp/BoundedXml.h"

#include <random>

using namespace kelotest;

namespace
{
juce::Array<float> parameterValues (juce::AudioProcessor& p)
{
    juce::Array<float> values;
    for (auto* parameter : p.getParameters())
        values.add (parameter->getValue());
    return values;
}

juce::MemoryBlock chunkFromText (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) StateChunk::magic);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    return block;
}

juce::String stateText (const juce::String& params, const juce::String& rootAttributes = "pluginVersion=\"66816\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Kelo " + rootAttributes + ">" + params + "</Kelo>";
}
} // namespace

class StateFixture : public ProductFixture
{
protected:
    void setAll (float gainDb, int mode, bool toggle, float unsaved)
    {
        setNotifying (*product->gainParameter, product->gainParameter->convertTo0to1 (gainDb));
        setNotifying (*product->modeParameter, product->modeParameter->convertTo0to1 ((float) mode));
        setNotifying (*product->switchParameter, toggle ? 1.0f : 0.0f);
        setNotifying (*product->unsavedParameter, unsaved);
    }

    static void setNotifying (juce::AudioProcessorParameter& p, float value)
    {
        p.setValueNotifyingHost (value);
    }

    /** Whether the processor took the state. */
    bool restore (const juce::String& text)
    {
        const auto chunk = chunkFromText (text);
        return product->loadStateChunk (chunk.getData(), (int) chunk.getSize());
    }
};

TEST_F (StateFixture, ChunkHoldsOneParamPerParameterChoicesByNameAndThePresetLast)
{
    setAll (-3.5f, 2, true, 0.75f);

    juce::MemoryBlock chunk;
    product->getStateInformation (chunk);
    const auto* bytes = static_cast<const char*> (chunk.getData());
    ASSERT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) chunk.getSize() - 9);
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);

    auto xml = StateChunk::read (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Kelo");
    EXPECT_EQ (xml->getStringAttribute ("pluginName"), "Kelo Test");
    EXPECT_EQ (xml->getStringAttribute ("pluginVersion"), "66816");

    juce::StringArray ids;
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        ids.add (param->getStringAttribute ("id"));
    ids.sort (false); // the value tree's own order
    EXPECT_EQ (ids, juce::StringArray ({"globalEnable", "mode", "test_gain", "test_switch", "test_unsaved"}));

    EXPECT_EQ (xml->getChildByAttribute ("id", "mode")->getStringAttribute ("value"), "MEGA");
    EXPECT_FLOAT_EQ ((float) xml->getChildByAttribute ("id", "test_gain")->getDoubleAttribute ("value"), -3.5f);

    auto* last = xml->getChildElement (xml->getNumChildElements() - 1);
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->getTagName(), "PRESET");
    EXPECT_EQ (last->getStringAttribute ("group"), "Factory Presets");
    EXPECT_EQ (last->getStringAttribute ("name"), "Default");
    EXPECT_TRUE (last->hasAttribute ("modified"));
}

TEST_F (StateFixture, ARoundTripRestoresEveryParameterInAFreshInstance)
{
    setAll (7.25f, 1, true, 0.6f);
    product->globalEnableParameter->setValueNotifyingHost (0.0f);

    juce::MemoryBlock chunk;
    product->getStateInformation (chunk);

    ProbeProduct other;
    other.init();
    other.setStateInformation (chunk.getData(), (int) chunk.getSize());

    const auto expected = parameterValues (*product);
    const auto restored = parameterValues (other);
    ASSERT_EQ (expected.size(), restored.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (restored[i], expected[i], 1.0e-6f) << product->getParameters()[i]->getName (64);
    EXPECT_EQ (other.modeParameter->getIndex(), 1);
    // "mode" reached the product: WARM's background preset ran.
    EXPECT_FLOAT_EQ (other.drive->gain->get(), 3.5f);
}

TEST_F (StateFixture, CorruptChunksChangeNothing)
{
    setAll (5.0f, 1, true, 0.3f);
    const auto before = parameterValues (*product);
    juce::MemoryBlock good;
    product->getStateInformation (good);
    const auto* g = static_cast<const char*> (good.getData());

    std::vector<juce::MemoryBlock> cases;
    cases.emplace_back();      // empty
    cases.emplace_back (g, 8); // header only
    cases.emplace_back (g, 5);
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[3] = '?';
    cases.push_back (wrongMagic);
    auto zeroLength = good;
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    cases.push_back (zeroLength);
    for (size_t cut : {(size_t) 9, good.getSize() / 2, good.getSize() - 12})
        cases.emplace_back (g, cut); // truncated text
    cases.push_back (chunkFromText ("<Kelo pluginVersion=\"66816\"><PARAM id=\"test_gain\" value=\"1\""));
    cases.push_back (chunkFromText ("<Kelo><PARAM id=\"test_gain\" value=\"1\"></Kelo>"));
    cases.push_back (chunkFromText ("not xml"));
    // JUCE's parser loops on the first, runs out of stack on the second and reads past
    // the third's text; the last holds a byte that is no UTF-8 in a value. Each ends
    // where an unreadable page begins.
    std::string deep = "<Kelo>";
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    const auto withValue = stateText ("<PARAM id=\"test_gain\" value=\"-7\"/>").toStdString();
    for (const auto& text : {std::string ("<K><?xml?>A"), deep, std::string ("<K a=\"\xf7"), withValue.substr (0, withValue.find ("-7")) + "\xff" + withValue.substr (withValue.find ("-7"))})
        cases.emplace_back (stateChunkOf (text).data(), stateChunkOf (text).size());

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const GuardedBytes guarded (cases[i].getData(), cases[i].getSize());
        EXPECT_FALSE (product->loadStateChunk (guarded.data(), guarded.intSize())) << "case " << i;
        product->setStateInformation (guarded.data(), guarded.intSize());
        EXPECT_EQ (parameterValues (*product), before) << "case " << i;
    }
}

// The answer the VST3 wrapper passes on as setState's result.
TEST_F (StateFixture, LoadingAChunkSaysWhetherItWasTaken)
{
    setAll (5.0f, 1, true, 0.3f);
    juce::MemoryBlock saved;
    product->getStateInformation (saved);
    const auto savedValues = parameterValues (*product);
    setAll (-3.0f, 2, false, 0.3f);
    const auto before = parameterValues (*product);

    // Grown past the check's bounds, each around a value that would otherwise load.
    auto grown = [] (const std::string& rootPadding, const std::string& paramPadding)
    { return chunkFromText (stateText ("<PARAM id=\"test_gain\" value=\"7\"" + paramPadding + "/>", "pluginVersion=\"66816\"" + rootPadding)); };
    std::string attributes, entities = " a=\"";
    for (int i = 0; attributes.size() < (1u << 20); ++i)
        attributes += " a" + std::to_string (i) + "=\"1\"";
    while (entities.size() < (4u << 20))
        entities += "&amp;";
    entities += "\"";

    const std::pair<const char*, juce::MemoryBlock> refused[] = {
        {"cut short", juce::MemoryBlock (saved.getData(), saved.getSize() / 2)},
        {"not a chunk", juce::MemoryBlock ("VC2?", 4)},
        {"an unusable value", chunkFromText (stateText ("<PARAM id=\"test_gain\" value=\"1e9999\"/>"))},
        {"text outside an element", chunkFromText (stateText ("<PARAM id=\"test_gain\" value=\"1\"/>stray"))},
        {"1 MiB of unknown attributes on the root", grown (attributes, {})},
        {"1 MiB of unknown attributes on a PARAM", grown ({}, attributes)},
        {"4 MiB of entities in a value", grown ({}, entities)},
        {"17 attributes on the root", grown (attributes.substr (0, attributes.find (" a16=") + 8), {})},
    };
    for (const auto& [what, chunk] : refused)
    {
        EXPECT_FALSE (product->loadStateChunk (chunk.getData(), (int) chunk.getSize())) << what;
        EXPECT_EQ (parameterValues (*product), before) << what;
    }
    EXPECT_TRUE (product->loadStateChunk (saved.getData(), (int) saved.getSize()));
    EXPECT_EQ (parameterValues (*product), savedValues);
}

TEST_F (StateFixture, RandomAndMutatedChunksNeverCrashNorLeaveBadValues)
{
    setAll (5.0f, 1, true, 0.3f);
    const auto before = parameterValues (*product);
    juce::MemoryBlock good;
    product->getStateInformation (good);

    std::mt19937 rng (1234);
    auto byte = [&rng]
    { return (char) (rng() & 0xff); };

    // Random bytes, and random bytes behind a valid header: never a document.
    for (int i = 0; i < 1500; ++i)
    {
        juce::MemoryBlock block ((size_t) (rng() % 400), false);
        for (size_t k = 0; k < block.getSize(); ++k)
            static_cast<char*> (block.getData())[k] = byte();
        if (i % 2 == 1 && block.getSize() >= 8)
        {
            const juce::uint32 header[2]{StateChunk::magic, (juce::uint32) (rng() % 600)};
            std::memcpy (block.getData(), header, 8);
        }
        product->setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_EQ (parameterValues (*product), before) << "random chunk " << i;
    }

    // Flipped bytes and cuts of a valid chunk: may still be a document, but every
    // value that lands must be usable.
    for (int i = 0; i < 1500; ++i)
    {
        juce::MemoryBlock block (good);
        auto* data = static_cast<char*> (block.getData());
        const auto flips = 1 + (int) (rng() % 8);
        for (int f = 0; f < flips; ++f)
            data[rng() % block.getSize()] = byte();
        if (i % 3 == 0)
            block.setSize (rng() % block.getSize());

        product->setStateInformation (block.getData(), (int) block.getSize());
        for (auto* parameter : product->getParameters())
        {
            const auto value = parameter->getValue();
            ASSERT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << "mutated chunk " << i;
        }
    }

    // Still a working processor whose state round-trips.
    product->setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_EQ (parameterValues (*product), before);
}

TEST_F (StateFixture, ADocumentWithAnyUnusablePartChangesNothing)
{
    prepare (48000.0, 256);
    auto setKnownState = [this]
    {
        setAll (5.0f, 1, true, 0.3f);
        setNotifying (*product->globalEnableParameter, 1.0f);
        setNotifying (*product->getBypassParameter(), 0.0f);
    };
    setKnownState();
    const auto before = parameterValues (*product);
    const auto outputBefore = run (8, 256);

    // Every value differs from the product's and the bypass is on, so that any
    // part applied from a rejected document shows; each case spoils one part.
    auto changed = [] (const juce::String& gain = "<PARAM id=\"test_gain\" value=\"-7\"/>",
                       const juce::String& mode = "MEGA",
                       const juce::String& tail = {},
                       const juce::String& bypass = "1")
    {
        const auto params = "<PARAM id=\"globalEnable\" value=\"0\"/>" + gain + "<PARAM id=\"mode\" value=\"" + mode + "\"/>" + "<PARAM id=\"test_switch\" value=\"0\"/><PARAM id=\"test_unsaved\" value=\"0.9\"/>" + tail;
        return stateText (params, "pluginVersion=\"66816\" hostBypass=\"" + bypass + "\"");
    };
    auto gainOf = [&changed] (const juce::String& value)
    { return changed ("<PARAM id=\"test_gain\" value=\"" + value + "\"/>"); };

    const std::pair<const char*, juce::String> documents[] = {
        {"missing quote", changed ("<PARAM id=\"test_gain\" value=10.2559\"/>")},
        {"missing value", changed ("<PARAM id=\"test_gain\"/>")},
        {"empty value", gainOf ("")},
        {"blank value", gainOf ("  ")},
        {"text in the root", changed ({}, "MEGA", "stray")},
        {"text in a PARAM", changed ("<PARAM id=\"test_gain\" value=\"-7\">x</PARAM>")},
        {"text in PRESET", changed ({}, "MEGA", "<PRESET group=\"Factory Presets\" name=\"Default\">x</PRESET>")},
        {"NaN", gainOf ("NaN")},
        {"nan", gainOf ("nan")},
        {"inf", gainOf ("inf")},
        {"-inf", gainOf ("-inf")},
        {"overflow", gainOf ("1e999")},
        {"an exponent past an int (JUCE's reader overflows)", gainOf ("1E99999999999999999999")},
        {"an exponent of five digits (past a double's range)", gainOf ("1e-10000")},
        {"a choice with an exponent past an int", changed ({}, "1e-99999999999")},
        {"Infinity", gainOf ("Infinity")},
        {"negative overflow", gainOf ("-1e999")},
        {"trailing letters", gainOf ("-7dB")},
        {"two numbers", gainOf ("1 2")},
        {"bare exponent", gainOf ("1e")},
        {"unknown choice name", changed ({}, "ULTRA")},
        {"choice name in another case", changed ({}, "mega")},
        {"bypass not a number", changed ({}, "MEGA", {}, "on")},
        {"bypass NaN", changed ({}, "MEGA", {}, "NaN")},
        {"no closing tag", changed().dropLastCharacters (7)},
        {"truncated", changed().dropLastCharacters (8)},
        {"cut inside an element", changed().upToFirstOccurrenceOf ("test_switch", false, false)},
    };

    for (const auto& [name, text] : documents)
    {
        setKnownState(); // each case on its own, whatever the last one did
        if (auto xml = juce::parseXML (text))
        {
            const auto result = ProcessorState (*product).read (*xml, false);
            EXPECT_TRUE (result.failed() && result.getErrorMessage().isNotEmpty()) << name;
        }

        EXPECT_FALSE (restore (text)) << name;
        EXPECT_EQ (parameterValues (*product), before) << name;
    }

    // The chunk's bytes cut short, its length field left as it was.
    setKnownState();
    const auto chunk = chunkFromText (changed());
    product->setStateInformation (chunk.getData(), (int) chunk.getSize() - 20);
    EXPECT_EQ (parameterValues (*product), before) << "cut chunk";

    // Still a working processor that sounds as before...
    const auto outputAfter = run (8, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (outputAfter.getSample (ch, i), outputBefore.getSample (ch, i));

    // ...and the unspoilt document applies every part of it.
    EXPECT_TRUE (restore (changed()));
    EXPECT_FALSE (product->globalEnableParameter->get());
    EXPECT_FLOAT_EQ (product->gainParameter->get(), -7.0f);
    EXPECT_EQ (product->modeParameter->getIndex(), 2);
    EXPECT_FALSE (product->switchParameter->get());
    EXPECT_FLOAT_EQ (product->unsavedParameter->get(), 0.9f);
    EXPECT_EQ (product->getBypassParameter()->getValue(), 1.0f);
}

TEST_F (StateFixture, ValuesThatAreCompleteNumbersLoad)
{
    // Zeros ahead of an exponent's digits do not count towards its length.
    for (const char* text : {"-7", "+7", " 7 ", "7.", ".5", "-0.25e1", "1E1", "7e+0", "24.5", "5e-00000", "1e00001"})
    {
        setAll (0.0f, 0, false, 0.3f);
        EXPECT_TRUE (restore (stateText (juce::String ("<PARAM id=\"test_gain\" value=\"") + text + "\"/>"))) << text;
        EXPECT_FLOAT_EQ (product->gainParameter->get(), juce::jlimit (-24.0f, 24.0f, juce::String (text).getFloatValue())) << text;
    }
}

TEST_F (StateFixture, ChoiceValuesTranslateByNameInVersionedStates)
{
    struct Case
    {
        juce::String rootAttributes, value;
        int index;
    };
    const Case cases[] = {
        {"pluginVersion=\"66816\"", "WARM", 1},
        {"pluginVersion=\"66816\"", "MEGA", 2},
        {"pluginVersion=\"66816\"", "2", 2},    // not a name: read as a number
        {"pluginVersion=\"66816\"", "warm", 1}, // names compare exactly: refused
        {"", "MEGA", 0},                        // no version: stored text as it is
        {"", "1", 1},
    };
    for (const auto& c : cases)
    {
        setNotifying (*product->modeParameter, 0.5f);
        restore (stateText ("<PARAM id=\"mode\" value=\"" + c.value + "\"/>", c.rootAttributes));
        EXPECT_EQ (product->modeParameter->getIndex(), c.index) << c.rootAttributes << " " << c.value;
    }
}

TEST_F (StateFixture, DocumentsAddressParametersByExactIdAndFirstMatch)
{
    setAll (0.0f, 0, false, 0.3f);
    restore (stateText ("<PARAM id=\"TEST_GAIN\" value=\"9\"/>"
                        "<PARAM id=\"test_gain\" value=\"4\"/>"
                        "<PARAM id=\"test_gain\" value=\"8\"/>"
                        "<PARAM id=\"unknown\" value=\"1\"/>"
                        "<OTHER id=\"test_switch\" value=\"1\"/>"));
    EXPECT_FLOAT_EQ (product->gainParameter->get(), 4.0f);
    EXPECT_FALSE (product->switchParameter->get());
    EXPECT_FLOAT_EQ (product->unsavedParameter->get(), 0.3f) << "absent: keeps its value";

    // Whatever the document's root is called, the state keeps its own type.
    restore ("<Other pluginVersion=\"66816\"><PARAM id=\"test_gain\" value=\"2\"/></Other>");
    EXPECT_FLOAT_EQ (product->gainParameter->get(), 2.0f);
    EXPECT_EQ (product->getStateAsXml (false)->getTagName(), "Kelo");
}

TEST_F (StateFixture, AStatePaddedWithUnknownElementsLoadsItsValuesAndSavesNoneOfThePadding)
{
    // Unknown elements and attributes, and repeats of a parameter, before and between
    // the real ones: the first "PARAM" of each id counts, wherever it lies.
    setAll (0.0f, 0, false, 0.3f);
    juce::String padding, params;
    for (int i = 0; i < 100; ++i)
        padding << "<PAD n=\"" << i << "\"/>";
    params << padding << "<PARAM id=\"test_gain\" value=\"4\" extra=\"1\"/>" << padding << "<PARAM id=\"test_gain\" value=\"8\"/>"
           << "<OTHER id=\"test_switch\" value=\"1\"/><PARAM id=\"test_unsaved\" value=\"0.6\"/>" << padding;
    EXPECT_TRUE (restore (stateText (params, "pluginVersion=\"66816\" unknown=\"1\"")));
    EXPECT_FLOAT_EQ (product->gainParameter->get(), 4.0f);
    EXPECT_FALSE (product->switchParameter->get());
    EXPECT_FLOAT_EQ (product->unsavedParameter->get(), 0.6f);

    // What the reader does not know is not carried into the next save.
    auto saved = product->getStateAsXml (false);
    EXPECT_EQ (saved->getChildByName ("PAD"), nullptr);
    EXPECT_EQ (saved->getChildByName ("OTHER"), nullptr);
    EXPECT_FALSE (saved->hasAttribute ("unknown"));
    EXPECT_FALSE (saved->getChildByAttribute ("id", "test_gain")->hasAttribute ("extra"));
    EXPECT_EQ (saved->getChildElement (saved->getNumChildElements() - 1)->getTagName(), "PRESET");

    // From a preset, the parameter not loaded from presets keeps its value.
    product->setStateFromXml (*juce::parseXML (stateText (padding + "<PARAM id=\"test_gain\" value=\"2\"/><PARAM id=\"test_unsaved\" value=\"0.9\"/>")), true);
    EXPECT_FLOAT_EQ (product->gainParameter->get(), 2.0f);
    EXPECT_FLOAT_EQ (product->unsavedParameter->get(), 0.6f);
}

// The largest state the check takes, every bound met (size, elements, attributes on each,
// unknown ones among them): it loads, and what is saved after it loads again, as a state
// and as a preset.
TEST_F (StateFixture, TheLargestStateTheCheckTakesSavesWhatLoadsAgain)
{
    using zufx::BoundedXml;
    auto unknownAttributes = [] (int from)
    {
        std::string text;
        for (int i = from; i < BoundedXml::maximumAttributesPerElement; ++i)
            text += " x" + std::to_string (i) + "=\"&amp;\"";
        return text;
    };
    std::string children;
    int elements = 1;
    const std::pair<const char*, const char*> values[] = {{"test_gain", "4"}, {"mode", "WARM"}, {"test_switch", "1"}, {"test_unsaved", "0.6"}, {"globalEnable", "0"}};
    for (const auto& [id, value] : values)
        children += std::string ("<PARAM id=\"") + id + "\" value=\"" + value + "\"" + unknownAttributes (2) + "/>";
    elements += 5;
    for (; elements < BoundedXml::maximumElements - 1; ++elements)
        children += "<PAD" + unknownAttributes (0) + "/>";
    children += "<PRESET group=\"Factory Presets\" name=\"Default\" modified=\"1\"" + unknownAttributes (3) + "/>";
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Kelo pluginVersion=\"66816\" hostBypass=\"1\"" + unknownAttributes (3) + " pad=\"";
    const std::string tail = "\">" + children + "</Kelo>";
    std::string fill;
    while (head.size() + fill.size() + tail.size() + 5 <= BoundedXml::maximumBytes)
        fill += "&amp;";
    fill.append (BoundedXml::maximumBytes - head.size() - fill.size() - tail.size(), 'x');
    const auto largest = head + fill + tail;
    ASSERT_EQ (largest.size(), BoundedXml::maximumBytes);
    ASSERT_EQ (BoundedXml::check (largest.data(), largest.size()), "");

    setAll (0.0f, 0, false, 0.3f);
    ASSERT_TRUE (restore (largest));
    EXPECT_FLOAT_EQ (product->gainParameter->get(), 4.0f);
    const auto loaded = parameterValues (*product);

    juce::MemoryBlock chunk;
    product->getStateInformation (chunk);
    EXPECT_NE (StateChunk::read (chunk.getData(), (int) chunk.getSize()), nullptr) << "the save passes the load's check";
    ProbeProduct other;
    other.init();
    EXPECT_TRUE (other.loadStateChunk (chunk.getData(), (int) chunk.getSize()));
    EXPECT_EQ (parameterValues (other), loaded);

    const auto preset = product->getStateAsXml (true)->toString();
    juce::String error;
    EXPECT_NE (BoundedXml::parse (preset, &error), nullptr) << error;
}

TEST_F (StateFixture, TheStateWritesWhatTheParametersHold)
{
    // A tree given an empty text keeps it while the parameter reads it as 0;
    // the default (0.25) would be the wrong value to save.
    product->valueTreeState->state.getChildWithProperty ("id", "test_unsaved").setProperty ("value", "", nullptr);
    ASSERT_FLOAT_EQ (product->unsavedParameter->get(), 0.0f);

    for (const auto forPreset : {false, true})
    {
        auto xml = product->getStateAsXml (forPreset);
        if (auto* element = xml->getChildByAttribute ("id", "test_unsaved"))
            EXPECT_EQ (element->getStringAttribute ("value"), "0.0");
        else
            EXPECT_TRUE (forPreset) << "only presets leave it out";
    }
}

TEST_F (StateFixture, TheHostsBypassTravelsInTheChunkButNotInPresets)
{
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { changes.add ({index, value}); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        juce::Array<std::pair<int, float>> changes;
    };

    product->getBypassParameter()->setValueNotifyingHost (1.0f);
    juce::MemoryBlock chunk;
    product->getStateInformation (chunk);

    ProbeProduct other;
    other.init();
    Listener host;
    other.addListener (&host);
    other.setStateInformation (chunk.getData(), (int) chunk.getSize());
    other.removeListener (&host);

    // The host hears of it, and the processor bypasses its graph at the next block.
    auto* bypass = other.getBypassParameter();
    EXPECT_EQ (bypass->getValue(), 1.0f);
    EXPECT_TRUE (host.changes.contains ({bypass->getParameterIndex(), 1.0f}));
    other.setPlayConfigDetails (2, 2, 48000.0, 64);
    other.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    other.processBlock (buffer, midi);
    EXPECT_TRUE (other.mainGraph.getBypassParameter()->get());

    // A preset saved while bypassed carries no bypass, and loading one (even a
    // hand-made one that names it) leaves the bypass alone.
    auto preset = other.getStateAsXml (true);
    EXPECT_FALSE (preset->hasAttribute ("hostBypass"));
    EXPECT_EQ (preset->getChildByAttribute ("id", "hostBypass"), nullptr);
    preset->setAttribute ("hostBypass", "0");
    other.setStateFromXml (*preset, true);
    EXPECT_EQ (bypass->getValue(), 1.0f);

    // In a chunk: "1" or more is on; a chunk without it (from before) is off.
    struct Case
    {
        juce::String rootAttributes;
        float expected;
    };
    const Case cases[] = {
        {"pluginVersion=\"66816\" hostBypass=\"1\"", 1.0f},
        {"pluginVersion=\"66816\" hostBypass=\"0\"", 0.0f},
        {"pluginVersion=\"66816\" hostBypass=\"1.0\"", 1.0f},
        {"pluginVersion=\"66816\"", 0.0f},
        {"", 0.0f},
    };
    for (const auto& c : cases)
    {
        setNotifying (*product->getBypassParameter(), 1.0f - c.expected);
        restore (stateText ("<PARAM id=\"test_gain\" value=\"1\"/>", c.rootAttributes));
        EXPECT_EQ (product->getBypassParameter()->getValue(), c.expected) << c.rootAttributes;
        EXPECT_FALSE (product->getStateAsXml (true)->hasAttribute ("hostBypass")) << "the tree keeps none of it";
    }
}

TEST_F (StateFixture, PresetDocumentsLeaveUnloadedParametersAndIgnorePresetElements)
{
    setAll (1.0f, 0, false, 0.3f);

    auto preset = product->getStateAsXml (true);
    EXPECT_EQ (preset->getChildByName ("PRESET"), nullptr);
    EXPECT_EQ (preset->getChildByAttribute ("id", "test_unsaved"), nullptr);
    EXPECT_NE (preset->getChildByAttribute ("id", "test_gain"), nullptr);

    auto document = juce::parseXML (stateText ("<PARAM id=\"test_gain\" value=\"-6\"/>"
                                               "<PARAM id=\"test_unsaved\" value=\"0.9\"/>"
                                               "<PRESET group=\"Factory Presets\" name=\"Default\" modified=\"1\"/>"));
    product->setStateFromXml (*document, true);
    EXPECT_FLOAT_EQ (product->gainParameter->get(), -6.0f);
    EXPECT_FLOAT_EQ (product->unsavedParameter->get(), 0.3f);
    EXPECT_EQ (document->getChildByAttribute ("id", "test_gain")->getStringAttribute ("value"), "-6") << "the caller's document is not changed";
}

TEST_F (StateFixture, PresetElementSetsTheCurrentPresetWhenFound)
{
    struct Case
    {
        juce::String element;
        bool modified;
    };
    const Case cases[] = {
        {"<PRESET group=\"Factory Presets\" name=\"Default\" modified=\"1\"/>", true},
        {"<preset group=\"factory presets\" name=\"default\" modified=\"0\"/>", false},
        {"<PRESET group=\"Factory Presets\" name=\"Default\"/>", true},
        {"<PRESET group=\"Factory Presets\" name=\"Default\" modified=\"  yes\"/>", true},
        {"<PRESET group=\"Factory Presets\" name=\"Default\" modified=\"false\"/>", false},
    };
    for (const auto& c : cases)
    {
        restore (stateText ("<PARAM id=\"test_gain\" value=\"1\"/>" + c.element));
        EXPECT_EQ (product->presetManager->isModified(), c.modified) << c.element;
        EXPECT_EQ (product->presetManager->getCurrentPreset().name, "Default");
    }

    // A preset that does not exist leaves the current one and its flag.
    restore (stateText ("<PRESET group=\"User Presets\" name=\"Gone\" modified=\"1\"/>"));
    EXPECT_FALSE (product->presetManager->isModified());
}

TEST_F (StateFixture, ResetToDefaultsSkipsParametersNotLoadedFromPresets)
{
    setAll (9.0f, 2, true, 0.9f);
    product->resetParametersToDefaults();
    EXPECT_FLOAT_EQ (product->gainParameter->get(), 0.0f);
    EXPECT_EQ (product->modeParameter->getIndex(), 0);
    EXPECT_FALSE (product->switchParameter->get());
    EXPECT_FLOAT_EQ (product->unsavedParameter->get(), 0.9f);
    EXPECT_FALSE (static_cast<juce::AudioParameterBool*> (product->getBypassParameter())->get());
}

// A host's 0.3 or 0.7 on the switches every product has reads back as off or on, as
// the state then saves it and the editor shows it.
TEST_F (StateFixture, TheHostsBypassAndGlobalEnableReadOffOrOn)
{
    for (auto* parameter : {product->getBypassParameter(), static_cast<juce::AudioProcessorParameter*> (product->globalEnableParameter)})
    {
        for (const auto& [sent, read] : {std::pair{0.3f, 0.0f}, {0.7f, 1.0f}, {0.49f, 0.0f}, {0.5f, 1.0f}})
        {
            setNotifying (*parameter, sent);
            EXPECT_EQ (parameter->getValue(), read) << parameter->getName (64) << " given " << sent;

            // Its own state loaded again: the same.
            juce::MemoryBlock chunk;
            product->getStateInformation (chunk);
            product->setStateInformation (chunk.getData(), (int) chunk.getSize());
            EXPECT_EQ (parameter->getValue(), read) << parameter->getName (64) << " given " << sent << ", reloaded";
        }
    }
}

namespace
{
/** The test product with a host parameter of every kind a product has: floats on
    every kind of range, a switch and a choice. */
class HostKindsProduct : public ProbeProduct
{
public:
    void createParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout) override
    {
        TestProductProcessor::createParameters (layout);
        auto addFloat = [&] (const char* id, juce::NormalisableRange<float> range, float defaultValue)
        {
            floats.push_back (new zufx::FloatParameter ({id, 1}, id, range, defaultValue));
            layout.add (std::unique_ptr<juce::RangedAudioParameter> (floats.back()));
        };
        addFloat ("linear", {-180.0f, 180.0f}, 45.0f);
        addFloat ("percent", {0.0f, 1.0f}, 0.5f);
        addFloat ("skewed", {0.0f, 500.0f, 0.0f, zufx::fifthAtCentreSkew}, 10.0f);
        addFloat ("symmetric", {-24.0f, 24.0f, 0.0f, 0.5f, true}, 0.0f);
        addFloat ("stepped", {-24.0f, 24.0f, 0.5f}, 0.0f);
        addFloat ("unity_gain", zufx::makeUnityCentredRange (0.0f, zufx::plus12DecibelGain), 1.0f);
        addFloat ("frequency", zufx::makeLogRange (20.0f, 20000.0f), 1000.0f);
        addFloat ("log_gain", zufx::makeLogRange (0.00001f, 1.0f), 1.0f);
        toggle = new zufx::ToggleParameter ({"toggle", 1}, "toggle", false);
        layout.add (std::unique_ptr<juce::RangedAudioParameter> (toggle));
        choice = new zufx::ChoiceParameter ({"choice", 1}, "choice", juce::StringArray{"a", "b", "c", "d", "e", "f", "g"}, 0);
        layout.add (std::unique_ptr<juce::RangedAudioParameter> (choice));
        // No product's: JUCE's own kind, which takes a host's NaN.
        juceFloat = new juce::AudioParameterFloat ({"juce_float", 1}, "juce_float", juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f);
        layout.add (std::unique_ptr<juce::RangedAudioParameter> (juceFloat));
    }

    std::vector<zufx::FloatParameter*> floats;
    zufx::ToggleParameter* toggle = nullptr;
    zufx::ChoiceParameter* choice = nullptr;
    juce::AudioParameterFloat* juceFloat = nullptr;
};
} // namespace

// A parameter of JUCE's own kind takes a host's NaN and holds it: the state saves its
// default there, so that the state still loads whole.
TEST (HostValues, AParameterHoldingNaNSavesAStateThatLoadsWhole)
{
    HostKindsProduct product;
    product.init();
    product.modeParameter->setValueNotifyingHost (1.0f);
    product.switchParameter->setValueNotifyingHost (1.0f);
    static_cast<juce::AudioProcessorParameter&> (*product.juceFloat).setValue (std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE (std::isnan (product.juceFloat->get())) << "the fixture needs a parameter that keeps NaN";

    juce::MemoryBlock chunk;
    product.getStateInformation (chunk);
    HostKindsProduct other;
    other.init();
    EXPECT_TRUE (other.loadStateChunk (chunk.getData(), (int) chunk.getSize()));
    EXPECT_EQ (other.juceFloat->get(), 0.0f) << "the default";
    EXPECT_EQ (other.modeParameter->getIndex(), 2);
    EXPECT_TRUE (other.switchParameter->get());
}

// 177 random normalised values set by a host on every kind, saved and loaded into a fresh
// processor: each reads back exactly as set (a float), or as before the save (a switch or
// a choice, which read as their steps). The state says so only where it must.
TEST (HostValues, TheNormalisedValueAHostSetComesBackAfterASaveAndLoad)
{
    std::mt19937 rng (177);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    HostKindsProduct product;
    product.init();
    int different = 0, attributes = 0;
    for (int round = 0; round < 177; ++round)
    {
        std::vector<float> set;
        for (auto* parameter : product.floats)
        {
            set.push_back (unit (rng));
            parameter->setValueNotifyingHost (set.back());
        }
        product.toggle->setValueNotifyingHost (unit (rng));
        product.choice->setValueNotifyingHost (unit (rng));

        juce::MemoryBlock chunk;
        product.getStateInformation (chunk);
        const auto xml = StateChunk::read (chunk.getData(), (int) chunk.getSize());
        ASSERT_NE (xml, nullptr);
        for (size_t i = 0; i < set.size(); ++i)
        {
            const auto* element = xml->getChildByAttribute ("id", product.floats[i]->paramID);
            ASSERT_NE (element, nullptr);
            const auto canonical = product.floats[i]->convertTo0to1 (product.floats[i]->get());
            EXPECT_EQ (element->hasAttribute (ProcessorState::normalisedAttribute), set[i] != canonical) << product.floats[i]->paramID;
            attributes += set[i] != canonical ? 1 : 0;
        }
        for (const auto* id : {"toggle", "choice"})
            EXPECT_FALSE (xml->getChildByAttribute ("id", id)->hasAttribute (ProcessorState::normalisedAttribute)) << id;

        EXPECT_EQ (product.getStateAsXml (true)->toString().indexOf (ProcessorState::normalisedAttribute), -1) << "a preset holds none";
        HostKindsProduct fresh;
        fresh.init();
        ASSERT_TRUE (fresh.loadStateChunk (chunk.getData(), (int) chunk.getSize()));
        juce::MemoryBlock again;
        fresh.getStateInformation (again);
        EXPECT_EQ (again, chunk) << "saved again, the same state";

        for (size_t i = 0; i < set.size(); ++i)
        {
            juce::AudioProcessorParameter& host = *fresh.floats[i];
            if (host.getValue() != set[i] || static_cast<juce::AudioProcessorParameter&> (*product.floats[i]).getValue() != set[i])
                if (++different <= 5)
                    ADD_FAILURE() << fresh.floats[i]->paramID << ": set " << juce::String (set[i], 10) << ", read back "
                                  << juce::String (host.getValue(), 10) << " after the load";
        }
        for (auto [from, to] : {std::pair<juce::AudioProcessorParameter*, juce::AudioProcessorParameter*>{product.toggle, fresh.toggle}, {product.choice, fresh.choice}})
            if (to->getValue() != from->getValue())
                if (++different <= 5)
                    ADD_FAILURE() << "a " << to->getName (64) << " read " << from->getValue() << " before the save, " << to->getValue() << " after";

        // Set to the values their plain values convert to, they save none.
        for (auto* parameter : fresh.floats)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (parameter->get()));
        EXPECT_EQ (fresh.getStateAsXml (false)->toString().indexOf (ProcessorState::normalisedAttribute), -1);
    }
    EXPECT_EQ (different, 0);
    EXPECT_GT (attributes, 0) << "some values the host set are not the ones their plain values convert to";
}

// What a chunk's normalised value must be to be taken: a number a state may hold that
// gives the plain value loaded. Any other leaves the value the plain one converts to,
// and the state loads all the same; also where the host had set another normalised
// value of the plain value loaded, so that the load changes no plain value.
TEST (HostValues, ASavedNormalisedValueIsTakenOnlyWhereItGivesThePlainValueLoaded)
{
    HostKindsProduct product;
    product.init();
    auto stateWith = [] (const juce::String& id, float plain, const juce::String& normalised)
    {
        return "<Kelo pluginVersion=\"66816\"><PARAM id=\"" + id + "\" value=\"" + juce::var ((double) plain).toString() + "\" " + ProcessorState::normalisedAttribute + "=\"" + normalised + "\"/></Kelo>";
    };

    struct Case
    {
        const char* what;
        float given;       // the normalised value whose plain value the chunk holds
        juce::String text; // the chunk's normalised value
        float reads;       // the number JUCE's own reading makes of the text
        bool taken;
        bool reused = false; // the host had set the given value before the load
    };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"the host's", 0.0551801212f, "0.0551801212", 0.0551801212f, true},
        {"another plain value's", 0.0551801212f, "0.7", 0.7f, false},
        {"text after the number", 0.0551801212f, "0.0551801212x", 0.0551801212f, false},
        {"an exponent past any float", 0.5f, "5e-4294967295", 0.5f, false}, // JUCE's reading overflows
        {"below 0", 0.0f, "-0.25", -0.25f, false},
        {"not a number", 0.3f, "nan", nan, false},
        {"another plain value's, the host's own set before", 0.3f, "0.7", 0.7f, false, true},
        {"below 0, the host's own set before", 0.3f, "-0.25", -0.25f, false, true},
    };
    for (const auto& c : cases)
    {
        // A float whose plain value converts to another normalised value than the text's
        // number, where there is one, so that taking it would show; where the host had set
        // the given value, another than that too, so that keeping it would show.
        auto shows = [&] (zufx::FloatParameter* candidate)
        {
            const auto canonical = candidate->convertTo0to1 (candidate->convertFrom0to1 (c.given));
            return canonical != c.reads && (!c.reused || canonical != c.given);
        };
        zufx::FloatParameter* parameter = product.floats.front();
        for (auto* candidate : product.floats)
            if (shows (candidate))
                parameter = candidate;
        if (c.reused)
        {
            ASSERT_TRUE (shows (parameter)) << c.what;
        }

        const auto plain = parameter->convertFrom0to1 (c.given);
        const auto chunk = chunkFromText (stateWith (parameter->paramID, plain, c.text));
        parameter->setValueNotifyingHost (c.reused ? c.given : 0.9f);
        ASSERT_TRUE (product.loadStateChunk (chunk.getData(), (int) chunk.getSize())) << c.what;
        EXPECT_EQ (parameter->get(), plain) << c.what;
        const auto expected = c.taken ? c.given : parameter->convertTo0to1 (plain);
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (*parameter).getValue(), expected) << c.what << " (" << parameter->paramID << ")";
    }
}
