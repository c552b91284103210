// What applying a state costs at the XML check's bounds, in Kelo Comp: a state that
// passes the check is applied within 50 ms, one that does not is refused at once. Each
// through the chunk reader both formats call (loadStateChunk); the time is that call's.
//
// - LargestState: Kelo Comp's own state, padded to the size bound by an unknown attribute.
// - WorstText: the slowest text the check takes: the most elements, each with the most
//   attributes, the most names, each new to JUCE's string pool, and the rest of the size in
//   one entity over and over in one value, each of the named ones, a reference that reaches
//   JUCE's parser as it stands ("&#60;") and one that reaches it written out as the
//   character ("&#x10FFFF;"). The parser is quadratic in the entities of one value, so the
//   shortest cost most: "&lt;" and "&gt;", the last named ones it tries, are the slowest.
//   WorstTextParseOnly the same through BoundedXml::parse alone.
// - PastTheBound: 4 MiB of unknown attributes on the root, refused on its size.
//
//   bench_StateBounds
#include "dsp/BoundedXml.h"
#include "products/comp/KeloCompAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

namespace
{
using zufx::BoundedXml;

std::string chunkOf (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356); // "VC2!"
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

/** head + fill + tail of exactly the check's size bound, the fill the given entity as
    often as it fits, then 'x'. */
std::string fillToTheBound (const std::string& head, const std::string& tail, const std::string& entity = {})
{
    std::string fill;
    while (!entity.empty() && head.size() + fill.size() + tail.size() + entity.size() <= BoundedXml::maximumBytes)
        fill += entity;
    fill.append (BoundedXml::maximumBytes - head.size() - fill.size() - tail.size(), 'x');
    return head + fill + tail;
}

/** As many names as the check takes, new to JUCE's string pool in this process. */
std::string worstText (const std::string& entity)
{
    static int run = 0;
    const auto prefix = std::to_string (++run) + "_";
    auto attributes = [&prefix] (int from)
    {
        std::string text;
        for (int i = from; i < BoundedXml::maximumAttributesPerElement; ++i)
            text += " n" + prefix + std::to_string (i) + "=\"&amp;\"";
        return text;
    };
    // Kelo, PARAM and four names of attributes besides these tags and attributes.
    const auto newTags = BoundedXml::maximumNames - 6 - BoundedXml::maximumAttributesPerElement;
    std::string children = "<PARAM id=\"globalEnable\" value=\"1\"" + attributes (2) + "/>";
    for (int element = 2; element < BoundedXml::maximumElements; ++element)
        children += "<p" + prefix + std::to_string (element % newTags) + attributes (0) + "/>";
    return fillToTheBound ("<Kelo pluginVersion=\"66816\"" + attributes (2) + " pad=\"", "\">" + children + "</Kelo>", entity);
}

std::unique_ptr<KeloCompAudioProcessor> makeComp()
{
    auto comp = std::make_unique<KeloCompAudioProcessor>();
    comp->init();
    return comp;
}

void apply (benchmark::State& state, KeloCompAudioProcessor& comp, const std::string& chunk, bool taken)
{
    const auto start = std::chrono::steady_clock::now();
    const auto answer = comp.loadStateChunk (chunk.data(), (int) chunk.size());
    state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    if (answer != taken)
        state.SkipWithError (taken ? "the state was refused" : "the state was taken");
}

void BM_LargestState (benchmark::State& state)
{
    auto comp = makeComp();
    juce::MemoryBlock own;
    comp->getStateInformation (own);
    const std::string text (static_cast<const char*> (own.getData()) + 8, own.getSize() - 9);
    const auto split = text.find ("<Kelo ") + 6;
    const auto chunk = chunkOf (fillToTheBound (text.substr (0, split) + "pad=\"", "\" " + text.substr (split)));
    for (auto _ : state)
        apply (state, *comp, chunk, true);
    state.counters["bytes"] = (double) chunk.size() - 9;
}

void BM_WorstText (benchmark::State& state, const char* entity)
{
    auto comp = makeComp();
    for (auto _ : state)
    {
        const auto chunk = chunkOf (worstText (entity));
        apply (state, *comp, chunk, true);
    }
}

void BM_WorstTextParseOnly (benchmark::State& state, const char* entity)
{
    for (auto _ : state)
    {
        const auto text = worstText (entity);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (BoundedXml::parse (text.data(), text.size()));
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
}

void BM_PastTheBound (benchmark::State& state)
{
    auto comp = makeComp();
    std::string attributes;
    for (int i = 0; attributes.size() < (4u << 20); ++i)
        attributes += " a" + std::to_string (i) + "=\"1\"";
    const auto chunk = chunkOf ("<Kelo pluginVersion=\"66816\"" + attributes + "><PARAM id=\"globalEnable\" value=\"1\"/></Kelo>");
    for (auto _ : state)
        apply (state, *comp, chunk, false);
}

// What the worst text is filled with, the shortest first.
const std::pair<const char*, const char*> fills[] = {
    {"lt", "&lt;"},
    {"gt", "&gt;"},
    {"amp", "&amp;"},
    {"reference_kept", "&#60;"},
    {"quot", "&quot;"},
    {"apos", "&apos;"},
    {"character_references", "&#x10FFFF;"},
};
} // namespace

BENCHMARK (BM_LargestState)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_PastTheBound)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (20);

int main (int argc, char** argv)
{
    // Keep the product's preset folders and settings out of the real home.
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kelo-bench-home");
    scratch.createDirectory();
    setenv ("XDG_CONFIG_HOME", scratch.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_DIRS", scratch.getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    for (const auto& [name, entity] : fills)
    {
        benchmark::RegisterBenchmark ((std::string ("BM_WorstText/") + name).c_str(), BM_WorstText, entity)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
        benchmark::RegisterBenchmark ((std::string ("BM_WorstTextParseOnly/") + name).c_str(), BM_WorstTextParseOnly, entity)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
    }
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
