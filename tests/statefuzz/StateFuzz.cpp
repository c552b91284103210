// One deliverable's state readers fed thousands of mutated chunks through both
// formats' own entry points: JUCE's VST3 wrapper (GetPluginFactory) and our LV2 layer
// (lv2_descriptor), both linked into this program, so that the sanitizer trees, which
// build no bundles, run them too. Every chunk ends where an unreadable page begins.
// A chunk that must be refused (cut, nested too deep, holding a processing instruction,
// a DTD, a byte that is no UTF-8 or a number past a float) must leave the state as it
// was, and both formats must say so (LV2 restore() an error, VST3 setState kResultFalse). The rest (bit flips, lengths past the
// data, random bytes) may load or not, but an LV2 error must still change nothing.
// A state through a VST3 stream that reports more bytes than it was asked for must be
// refused too, and change nothing; so must an 8 MiB one, after no more than the longest
// state and a block is read of it (in LV2 with only its first page readable). An
// instance whose host had set a float to a normalised value other than its plain value's
// own loads a state without that value, in each format, as a fresh instance would: the
// next save is the state loaded. The named cases (among them states grown past the
// check's bounds by floods of attributes and entities, the largest it takes, which must
// load in both formats, its value saved after it, and the longest whose preset's file or
// group is a path of the most parts, which must load its parameters) run on a thread with
// a host's 256 KiB stack. Deterministic: a fixed seed. A hang shows as the
// test's time limit.
//
//   state_fuzz [--count N] [--seed S]      N cases per format (default 2000; the tests run 5000)
#include "support/GuardedBytes.h"
#include "support/SmallStack.h"

#include "tools/plughost/BareHost.h"

#include "dsp/BoundedXml.h"
#include "dsp/MessageThreadFlags.h"
#include "dsp/ParameterBuilders.h"
#include "products/lv2/Lv2Instance.h"
#include "products/wrappers/PluginStateLoad.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

extern "C" const LV2_Descriptor* lv2_descriptor (uint32_t index);
extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

using kelotest::GuardedBytes;
using kelotest::stateChunkOf;

namespace statefuzz
{
int failures = 0;

void fail (const std::string& what)
{
    if (++failures <= 20)
        std::cout << "FAIL: " << what << std::endl;
}

/** Runs the raised message-thread work of every instance (a filter pushing another)
    now, so that no write of an earlier state lands between two reads of this one. */
void settle()
{
    juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void*) -> void*
                                                                      {
                                                                          zufx::MessageThreadFlags::runRaisedWork();
                                                                          return nullptr; },
                                                                      nullptr);
}

//==============================================================================
/** A host's stream over bytes it holds: reads from guarded memory, or collects writes.
    A broken one reports 1,000 bytes more than it was asked for, from a position on. One
    of known size tells a size, which may be another than the bytes it holds (as some
    hosts' is junk). */
class Stream final : public Steinberg::IBStream,
                     public Steinberg::ISizeableStream
{
public:
    explicit Stream (const GuardedBytes* from = nullptr, size_t overReportingFrom = SIZE_MAX, std::optional<Steinberg::int64> toldSize = std::nullopt)
        : source (from)
        , overReportFrom (overReportingFrom)
        , told (toldSize)
    {
    }

    std::string written;
    /** How far the reads went. */
    size_t furthest = 0;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::IBStream::iid) || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
        {
            addRef();
            *obj = static_cast<Steinberg::IBStream*> (this);
            return Steinberg::kResultOk;
        }
        if (told.has_value() && Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::ISizeableStream::iid))
        {
            addRef();
            *obj = static_cast<Steinberg::ISizeableStream*> (this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& streamSize) override
    {
        streamSize = told.value_or (0);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kResultFalse; }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        const auto available = source == nullptr ? 0 : source->size() - position;
        const auto n = (size_t) std::max (0, std::min ((int) available, (int) numBytes));
        if (n > 0)
            std::memcpy (buffer, source->data() + position, n);
        const auto overReports = position >= overReportFrom;
        position += n;
        furthest = std::max (furthest, position);
        if (numBytesRead != nullptr)
            *numBytesRead = overReports ? numBytes + 1000 : (Steinberg::int32) n;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        written.append (static_cast<const char*> (buffer), (size_t) numBytes);
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const auto size = (Steinberg::int64) (source == nullptr ? written.size() : source->size());
        const auto to = mode == kIBSeekSet ? pos : mode == kIBSeekCur ? (Steinberg::int64) position + pos
                                                                      : size + pos;
        if (to < 0 || to > size)
            return Steinberg::kResultFalse;
        position = (size_t) to;
        if (result != nullptr)
            *result = to;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        *pos = (Steinberg::int64) position;
        return Steinberg::kResultOk;
    }

private:
    const GuardedBytes* source;
    const size_t overReportFrom;
    const std::optional<Steinberg::int64> told;
    size_t position = 0;
    Steinberg::uint32 references = 1;
};

/** The processor's component as a VST3 host makes it. */
class Vst3Plugin
{
public:
    Vst3Plugin()
    {
        auto* factory = GetPluginFactory();
        for (Steinberg::int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info;
            if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                void* made = nullptr;
                if (factory->createInstance (info.cid, Steinberg::Vst::IComponent::iid, &made) == Steinberg::kResultOk)
                    component = static_cast<Steinberg::Vst::IComponent*> (made);
                break;
            }
        }
        if (component != nullptr)
            component->initialize (nullptr);
    }

    ~Vst3Plugin()
    {
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    bool ok() const noexcept { return component != nullptr; }

    /** The wrapper's answer: true for kResultOk. */
    bool setState (const GuardedBytes& bytes, size_t overReportingFrom = SIZE_MAX)
    {
        Stream stream (&bytes, overReportingFrom);
        return setState (stream);
    }

    bool setState (Stream& stream) { return component->setState (&stream) == Steinberg::kResultOk; }

    std::string getState()
    {
        Stream stream;
        component->getState (&stream);
        return stream.written;
    }

private:
    Steinberg::Vst::IComponent* component = nullptr;
};

//==============================================================================
/** The instance as an LV2 host makes it, with a host's URID map. */
class Lv2Plugin
{
public:
    Lv2Plugin()
    {
        descriptor = lv2_descriptor (0);
        handle = descriptor->instantiate (descriptor, 48000.0, "", features);
        if (handle != nullptr)
            state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
        chunkKey = urid (kelo::lv2::Instance::chunkKeyUri);
        portsKey = urid (kelo::lv2::Instance::portsKeyUri);
        chunkType = urid (LV2_ATOM__Chunk);
        stringType = urid (LV2_ATOM__String);
    }

    ~Lv2Plugin()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
    }

    bool ok() const noexcept { return handle != nullptr && state != nullptr; }
    kelo::lv2::Instance& instance() { return *static_cast<kelo::lv2::Instance*> (handle); }

    /** What save() stores: the chunk, then the port text. */
    std::pair<std::string, std::string> save()
    {
        std::map<LV2_URID, std::string> stored;
        state->save (
            handle, [] (LV2_State_Handle h, std::uint32_t key, const void* value, size_t size, std::uint32_t, std::uint32_t)
            {
                         (*static_cast<std::map<LV2_URID, std::string>*> (h))[key] = std::string (static_cast<const char*> (value), size);
                         return LV2_STATE_SUCCESS; },
            &stored, 0, features);
        return {stored[chunkKey], stored[portsKey]};
    }

    /** The chunk's size as the host tells it: its bytes', unless given. */
    LV2_State_Status restore (const GuardedBytes& chunk, const std::string& portText, std::optional<size_t> toldSize = std::nullopt)
    {
        Keys keys{*this, chunk, portText, toldSize.value_or (chunk.size())};
        return state->restore (
            handle, [] (LV2_State_Handle h, std::uint32_t key, size_t* size, std::uint32_t* type, std::uint32_t* flags) -> const void*
            {
                                   auto& k = *static_cast<Keys*> (h);
                                   *flags = LV2_STATE_IS_POD;
                                   if (key == k.plugin.chunkKey)
                                   {
                                       *size = k.chunkSize;
                                       *type = k.plugin.chunkType;
                                       return k.chunk.data();
                                   }
                                   if (key == k.plugin.portsKey)
                                   {
                                       *size = k.portText.size() + 1;
                                       *type = k.plugin.stringType;
                                       return k.portText.c_str();
                                   }
                                   return nullptr; },
            &keys, 0, features);
    }

private:
    struct Keys
    {
        Lv2Plugin& plugin;
        const GuardedBytes& chunk;
        const std::string& portText;
        size_t chunkSize;
    };

    LV2_URID urid (const char* uri) { return map.map (map.handle, uri); }

    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{this, [] (LV2_URID_Map_Handle h, const char* uri) -> LV2_URID
                     {
                         auto& known = static_cast<Lv2Plugin*> (h)->ids;
                         return known.emplace (uri, (LV2_URID) known.size() + 1).first->second;
                     }};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* features[2] = {&mapFeature, nullptr};
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    const LV2_State_Interface* state = nullptr;
    LV2_URID chunkKey = 0, portsKey = 0, chunkType = 0, stringType = 0;
};

//==============================================================================
struct Case
{
    std::string kind;
    std::string chunk; // the processor's chunk
    bool mustRefuse;
    // A chunk that must load: the parameters it sets (id, plain value), as saved after it.
    std::vector<std::pair<std::string, double>> lands = {};
    bool mustLoad = false; // taken, with its parameters
};

/** A chunk's text without its PRESET element: the parameters and the host's bypass. */
std::string parametersOf (const std::string& chunk)
{
    auto text = chunk.substr (8, juce::ByteOrder::littleEndianInt (chunk.data() + 4));
    if (const auto at = text.find ("<PRESET"); at != std::string::npos)
        text.erase (at, text.find ("/>", at) + 2 - at);
    return text;
}

/** The mutations of a good chunk ("VC2!", length, text, zero). */
class Mutator
{
public:
    Mutator (std::string goodChunk, unsigned int seed)
        : good (std::move (goodChunk))
        , text (good.substr (8, good.size() - 9))
        , rng (seed)
    {
    }

    static constexpr int kinds = 10;

    Case make (int i)
    {
        switch (i % kinds)
        {
            case 0:
            {
                auto chunk = good;
                for (int f = 1 + (int) (rng() % 8); f > 0; --f)
                    chunk[rng() % chunk.size()] ^= (char) (1 << (rng() % 8));
                return {"bit flips", chunk, false};
            }
            case 1:
                return {"truncated", good.substr (0, rng() % (good.size() - 1)), true};
            case 2:
            {
                // A length past the data, with or without the zero.
                auto chunk = good;
                const auto length = (juce::uint32) (text.size() + 1 + rng() % 0x7ffffff0u);
                for (int b = 0; b < 4; ++b)
                    chunk[4 + (size_t) b] = (char) ((length >> (8 * b)) & 0xff);
                if (rng() % 2 == 0)
                    chunk.pop_back();
                return {"length past the data", chunk, false};
            }
            case 3:
            {
                std::string levels;
                for (auto n = 33 + rng() % (rng() % 8 == 0 ? 200000 : 200); n > 0; --n)
                    levels += "<a>";
                return {"deep nesting", insertAfterRootTag (levels), true};
            }
            case 4:
            {
                static const char* const instructions[] = {"<?xml?>", "<?x y?>", "<?xml version=\"1.0\"?>", "<?"};
                return {"processing instruction", insertAfterATag (instructions[rng() % 4]), true};
            }
            case 5:
            {
                static const char* const bytes[] = {"\x80", "\xc0\xaf", "\xf7", "\xff", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x88"};
                auto chunk = insertInText (bytes[rng() % 7]);
                if (rng() % 4 == 0)
                    chunk.pop_back(); // no zero: the broken text runs up to the page
                return {"not UTF-8", chunk, true};
            }
            case 6:
            {
                static const char* const numbers[] = {"1e999", "-1e400", "3.5e38000", "1E99999999999999999999"};
                return {"huge exponent", replaceAValue (numbers[rng() % 4]), true};
            }
            case 7:
                return {"document type", insertAfterDeclaration ("<!DOCTYPE Kelo [<!ENTITY e \"x\">]>"), true};
            case 8:
            {
                std::string chunk (rng() % 600, '\0');
                for (auto& c : chunk)
                    c = (char) (rng() & 0xff);
                if (chunk.size() >= 8)
                    chunk.replace (0, 4, "VC2!");
                return {"random bytes", chunk, false};
            }
            default:
            {
                // A cut whose length field says so: text that ends early, zero after it.
                const auto cut = rng() % (text.size() - 1);
                return {"shortened text", stateChunkOf (text.substr (0, cut)), true};
            }
        }
    }

private:
    std::string withText (const std::string& newText) const { return stateChunkOf (newText); }

    std::string insertAfterRootTag (const std::string& what)
    {
        const auto root = text.find ("<Kelo");
        const auto end = text.find ('>', root);
        return withText (text.substr (0, end + 1) + what + text.substr (end + 1));
    }

    std::string insertAfterATag (const std::string& what)
    {
        std::vector<size_t> ends;
        for (auto p = text.find ('>'); p != std::string::npos; p = text.find ('>', p + 1))
            ends.push_back (p + 1);
        const auto at = ends[rng() % (ends.size() - 1)]; // before the root's end tag at the latest
        return withText (text.substr (0, at) + what + text.substr (at));
    }

    std::string insertInText (const std::string& what)
    {
        const auto at = rng() % text.size();
        return withText (text.substr (0, at) + what + text.substr (at));
    }

    std::string insertAfterDeclaration (const std::string& what)
    {
        const auto at = text.find ("?>") + 2;
        return withText (text.substr (0, at) + what + text.substr (at));
    }

    std::string replaceAValue (const std::string& number)
    {
        std::vector<size_t> values;
        for (auto p = text.find ("<PARAM "); p != std::string::npos; p = text.find ("<PARAM ", p + 1))
            if (const auto v = text.find (" value=\"", p); v != std::string::npos && v < text.find ('>', p))
                values.push_back (v + 8);
        const auto at = values[rng() % values.size()];
        return withText (text.substr (0, at) + number + text.substr (text.find ('"', at)));
    }

    const std::string good, text;
    std::mt19937 rng;
};

/** A state grown to about the given size by one kind of padding: unknown attributes on
    the root or on one PARAM, or "&amp;" in one value, each of which JUCE's parser or the
    state's reader once took quadratic time over. */
std::string paddedState (const std::string& where, size_t bytes)
{
    std::string padding;
    if (where == "entities")
    {
        padding = " a=\"";
        while (padding.size() + 6 < bytes)
            padding += "&amp;";
        padding += "\"";
    }
    else
        for (int i = 0; padding.size() < bytes; ++i)
            padding += " a" + std::to_string (i) + "=\"1\"";
    const auto onRoot = where == "root";
    return stateChunkOf ("<Kelo pluginVersion=\"66816\"" + (onRoot ? padding : "") + "><PARAM id=\"globalEnable\" value=\"1\"" + (onRoot ? "" : padding) + "/></Kelo>");
}

/** The largest and slowest state the check takes: the most elements, each with the most
    attributes, and the rest of the size in one entity, over and over, in one value. It
    switches globalEnable off, which the good state has on. */
std::string largestState (const std::string& entity)
{
    using zufx::BoundedXml;
    auto attributes = [] (int from)
    {
        std::string text;
        for (int i = from; i < BoundedXml::maximumAttributesPerElement; ++i)
            text += " x" + std::to_string (i) + "=\"&amp;\"";
        return text;
    };
    std::string children = "<PARAM id=\"globalEnable\" value=\"0\"" + attributes (2) + "/>";
    for (int element = 2; element < BoundedXml::maximumElements; ++element)
        children += "<PAD" + attributes (0) + "/>";
    const auto head = "<Kelo pluginVersion=\"66816\"" + attributes (2) + " pad=\"";
    const auto tail = "\">" + children + "</Kelo>";
    std::string fill;
    while (head.size() + fill.size() + tail.size() + entity.size() <= BoundedXml::maximumBytes)
        fill += entity;
    fill.append (BoundedXml::maximumBytes - head.size() - fill.size() - tail.size(), 'x');
    auto chunk = stateChunkOf (head + fill + tail);
    if (chunk.size() != zufx::RefusableState::maximumChunkBytes)
        fail ("the largest state is " + std::to_string (chunk.size()) + " bytes, not the longest a chunk may be");
    return chunk;
}

/** A fresh instance's state whose preset the longest state names by a path of the most
    parts: its file record ("a/a/.../a.Kelopr") or its group ("a/a/.../a"). */
std::string deepPresetState (const std::string& freshChunk, bool inTheRecord)
{
    auto text = freshChunk.substr (8, juce::ByteOrder::littleEndianInt (freshChunk.data() + 4));
    const auto at = text.find ("<PRESET");
    text.erase (at, text.find ("/>", at) + 2 - at);
    const auto head = text.substr (0, at) + (inTheRecord ? "<PRESET group=\"User Presets\" name=\"a\" modified=\"0\" folder=\"user\" file=\"" : "<PRESET group=\"");
    const auto tail = (inTheRecord ? std::string ("a.Kelopr\"/>") : std::string ("a\" name=\"a\" modified=\"0\"/>")) + text.substr (at);
    std::string parts;
    while (head.size() + parts.size() + 2 + tail.size() <= zufx::BoundedXml::maximumBytes)
        parts += "a/";
    if (head.size() + parts.size() + tail.size() < zufx::BoundedXml::maximumBytes)
        parts.insert (0, "a");
    return stateChunkOf (head + parts + tail);
}

/** The named chunks: those every product must refuse, in both formats, the largest and
    slowest the check takes, and the deepest preset paths, which must load. */
std::vector<Case> namedCases (const std::string& freshChunk)
{
    std::string deep = "<Kelo>";
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    return {
        {"the 20-byte chunk", stateChunkOf ("<K><?xml?>A"), true},
        {"200,000 nested elements", stateChunkOf (deep), true},
        {"the 0xF7 chunk ending at the page, without its zero", stateChunkOf ("<K a=\"\xf7").substr (0, 15), true},
        {"10,000 unknown attributes on the root", paddedState ("root", 100000), true},
        {"1 MiB of unknown attributes on the root", paddedState ("root", 1u << 20), true},
        {"4 MiB of unknown attributes on the root", paddedState ("root", 4u << 20), true},
        {"1 MiB of unknown attributes on one PARAM", paddedState ("param", 1u << 20), true},
        {"4 MiB of unknown attributes on one PARAM", paddedState ("param", 4u << 20), true},
        {"1 MiB of entities in one value", paddedState ("entities", 1u << 20), true},
        {"4 MiB of entities in one value", paddedState ("entities", 4u << 20), true},
        {"8 MiB of entities in one value", paddedState ("entities", 8u << 20), true},
        // JUCE's parser is quadratic in the entities of one value: the shortest are the
        // slowest, these two the last named ones it tries.
        {"the largest and slowest state the check takes, \"&gt;\"", largestState ("&gt;"), false, {{"globalEnable", 0.0}}},
        {"the largest state the check takes, \"&lt;\"", largestState ("&lt;"), false, {{"globalEnable", 0.0}}},
        {"the largest state the check takes, \"&#x10FFFF;\"", largestState ("&#x10FFFF;"), false, {{"globalEnable", 0.0}}},
        // Earlier releases wrote such a reference for a preset file's name: that chunk may
        // load, and the same reference anywhere else is still refused.
        {"a surrogate's reference in the preset's name", stateChunkOf ("<Kelo pluginVersion=\"66816\"><PRESET group=\"User Presets\" name=\"Dup&#55296;\" modified=\"0\"/></Kelo>"), false},
        {"a surrogate's reference in a value", stateChunkOf ("<Kelo pluginVersion=\"66816\"><PARAM id=\"globalEnable\" value=\"&#55296;\"/><PRESET group=\"User Presets\" name=\"Dup&#55296;\"/></Kelo>"), true},
        // A host's state may name its preset by a path of any depth: it is passed over,
        // and the parameters load.
        {"a preset file recorded as deep as the longest state allows", deepPresetState (freshChunk, true), false, {}, true},
        {"a preset group as deep as the longest state allows", deepPresetState (freshChunk, false), false, {}, true},
    };
}

/** A float set by its host to a normalised value other than the one its plain value
    converts to, and a state that holds that plain value without the host's value: the
    state of a host that had set the other one, or of an older release. */
struct ReusedRow
{
    int index;   // among the processor's parameters, and the VST3 controller's
    float given; // the host's normalised value
    std::string chunk;
};

std::string chunkOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

/** Whether a saved state (a chunk, and whatever a wrapper writes after it) holds each
    parameter at the plain value given; the first that it does not, or "". */
std::string missedValue (const std::string& saved, const std::vector<std::pair<std::string, double>>& values)
{
    size_t length = 0;
    for (size_t b = 0; b < 4 && saved.size() >= 8; ++b)
        length |= (size_t) (unsigned char) saved[4 + b] << (8 * b);
    const auto xml = saved.size() >= 8 + length ? juce::parseXML (juce::String::fromUTF8 (saved.data() + 8, (int) length)) : nullptr;
    for (const auto& [id, value] : values)
    {
        const auto* param = xml != nullptr ? xml->getChildByAttribute ("id", id) : nullptr;
        if (param == nullptr || !param->hasTagName ("PARAM") || param->getDoubleAttribute ("value") != value)
            return id + " at " + std::to_string (value);
    }
    return {};
}

/** The wall time and the calling thread's CPU time since it was made. */
class Stopwatch
{
public:
    std::string text() const
    {
        const auto wall = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        return std::to_string (wall) + " ms (CPU " + std::to_string (threadMilliseconds() - cpuStart) + " ms)";
    }

private:
    static double threadMilliseconds()
    {
        timespec now{};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
    }

    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    const double cpuStart = threadMilliseconds();
};

//==============================================================================
/** The VST3 state around a processor chunk: JUCE's wrapper appends its private data. */
struct Vst3Run
{
    Vst3Plugin plugin;
    std::string trailer;
    std::string fresh, before;
    int cases = 0, refusedAnswered = 0, mustRefuse = 0;

    bool start (const std::string& goodChunk)
    {
        if (!plugin.ok())
            return false;
        fresh = plugin.getState();
        std::string ownChunk = fresh.substr (0, 8 + juce::ByteOrder::littleEndianInt (fresh.data() + 4) + 1);
        trailer = fresh.substr (ownChunk.size());
        const GuardedBytes good (goodChunk + trailer);
        if (!plugin.setState (good))
            fail ("VST3: the good state was not taken");
        settle();
        before = plugin.getState();
        return true;
    }

    void run (const Case& c, bool timed)
    {
        ++cases;
        const GuardedBytes bytes (c.chunk + trailer);
        const Stopwatch stopwatch;
        const auto taken = plugin.setState (bytes);
        if (timed)
            std::cout << "  VST3 " << c.kind << ": setState " << (taken ? "ok" : "refused") << " in " << stopwatch.text() << std::endl;
        if (!c.lands.empty())
        {
            settle();
            if (!taken)
                fail ("VST3: setState refused a chunk that must load (" + c.kind + ")");
            else if (const auto missed = missedValue (plugin.getState(), c.lands); !missed.empty())
                fail ("VST3: after " + c.kind + " the state does not hold " + missed);
        }
        if (c.mustLoad && (!taken || parametersOf (plugin.getState()) != parametersOf (c.chunk)))
            fail ("VST3: " + c.kind + " was refused, or its parameters not loaded");
        if (!c.mustRefuse)
        {
            // Whatever it did, the good state comes back whole.
            const GuardedBytes good (before.substr (0, before.size() - trailer.size()) + trailer);
            plugin.setState (good);
            settle();
            if (plugin.getState() != before)
                fail ("VST3: the good state did not come back after " + c.kind);
            return;
        }
        ++mustRefuse;
        refusedAnswered += taken ? 0 : 1;
        if (taken)
            fail ("VST3: setState answered ok for a refused chunk (" + c.kind + ")");
        if (plugin.getState() != before)
            fail ("VST3: a refused chunk (" + c.kind + ") changed the state");
    }

    /** An 8 MiB state through a stream that tells its size and one that does not: refused
        after reading no more than the longest state and a block, changing nothing. The good
        state through a stream that tells 8 MiB (a host's junk size) loads. */
    void runOversized()
    {
        const GuardedBytes bytes (paddedState ("root", 8u << 20) + trailer);
        for (const auto sized : {true, false})
        {
            Stream stream (&bytes, SIZE_MAX, sized ? std::optional<Steinberg::int64> ((Steinberg::int64) bytes.size()) : std::nullopt);
            const auto taken = plugin.setState (stream);
            std::cout << "  VST3 an 8 MiB state through a stream " << (sized ? "that tells its size" : "of unknown size") << ": setState "
                      << (taken ? "ok" : "refused") << " after reading " << stream.furthest << " bytes" << std::endl;
            if (taken || plugin.getState() != before)
                fail ("VST3: an 8 MiB state was taken or changed the state");
            if (stream.furthest > kelo::wrappers::maximumVst3StateBytes + 4096)
                fail ("VST3: " + std::to_string (stream.furthest) + " bytes of an 8 MiB state read before it was refused");
        }
        const GuardedBytes good (before);
        Stream junk (&good, SIZE_MAX, (Steinberg::int64) 8 << 20);
        if (!plugin.setState (junk) || plugin.getState() != before)
            fail ("VST3: the good state through a stream that tells 8 MiB was not taken");
    }

    /** Another state, which loads whole through a sound stream, through one that reports
        more bytes than asked from a position on: refused, and nothing changes. */
    void runOverReporting (const std::string& kind, size_t from)
    {
        const GuardedBytes bytes (fresh);
        const auto taken = plugin.setState (bytes, from);
        std::cout << "  VST3 a stream reporting more than asked " << kind << ": setState " << (taken ? "ok" : "refused") << std::endl;
        if (taken)
            fail ("VST3: setState answered ok through a stream reporting more than asked " + kind);
        if (plugin.getState() != before)
            fail ("VST3: a stream reporting more than asked " + kind + " changed the state");
    }
};

struct Lv2Run
{
    Lv2Plugin plugin;
    std::pair<std::string, std::string> before;
    std::string otherPorts;
    int cases = 0, refused = 0, loaded = 0;

    bool start (const std::string& goodChunk)
    {
        if (!plugin.ok())
            return false;
        // Port text beside every chunk that would move every port, were it taken.
        for (const auto& port : plugin.instance().getPorts().getControls())
            otherPorts += port.symbol.toStdString() + " " + std::to_string (port.defaultValue + 1.0f) + "\n";
        const GuardedBytes good (goodChunk);
        if (plugin.restore (good, plugin.save().second) != LV2_STATE_SUCCESS)
            fail ("LV2: the good state was not taken");
        settle();
        before = plugin.save();
        return true;
    }

    void run (const Case& c, bool timed)
    {
        ++cases;
        const GuardedBytes bytes (c.chunk);
        const Stopwatch stopwatch;
        const auto status = plugin.restore (bytes, otherPorts);
        if (timed)
            std::cout << "  LV2 " << c.kind << ": restore " << (status == LV2_STATE_SUCCESS ? "ok" : "refused") << " in " << stopwatch.text() << std::endl;
        if (!c.lands.empty())
        {
            settle();
            if (status != LV2_STATE_SUCCESS)
                fail ("LV2: restore() refused a chunk that must load (" + c.kind + ")");
            else if (const auto missed = missedValue (plugin.save().first, c.lands); !missed.empty())
                fail ("LV2: after " + c.kind + " the state does not hold " + missed);
        }
        if (c.mustLoad && (status != LV2_STATE_SUCCESS || parametersOf (plugin.save().first) != parametersOf (c.chunk)))
            fail ("LV2: " + c.kind + " was refused, or its parameters not loaded");
        if (status != LV2_STATE_SUCCESS)
        {
            ++refused;
            if (plugin.save() != before)
                fail ("LV2: a chunk refused with an error (" + c.kind + ") changed the state or the ports' record");
            return;
        }
        if (c.mustRefuse)
            fail ("LV2: restore() took a chunk that must be refused (" + c.kind + ")");
        ++loaded;
        const GuardedBytes good (before.first);
        if (plugin.restore (good, before.second) != LV2_STATE_SUCCESS)
            fail ("LV2: the good state was not taken back");
        settle();
        if (plugin.save() != before)
            fail ("LV2: the good state did not come back after " + c.kind);
    }

    /** A chunk whose size says 8 MiB, of which only the first page can be read: refused on
        its size, unread (a read past the page faults). */
    void runOversized()
    {
        std::string page = "VC2!";
        for (int b = 0; b < 4; ++b)
            page += (char) ((((8u << 20) - 9) >> (8 * b)) & 0xff);
        page += "<Kelo a=\"";
        page.resize (4096, 'x');
        const GuardedBytes bytes (page);
        const auto status = plugin.restore (bytes, otherPorts, 8u << 20);
        std::cout << "  LV2 a chunk of 8 MiB, its first page readable: restore " << (status == LV2_STATE_SUCCESS ? "ok" : "refused") << std::endl;
        if (status == LV2_STATE_SUCCESS || plugin.save() != before)
            fail ("LV2: a chunk of 8 MiB was taken or changed the state");
    }

    /** A row for every float that one of a few normalised values, set by a host, takes
        away from the one its plain value converts to; the state after setting it to that
        one. The good state comes back after each. */
    std::vector<ReusedRow> reusedRows()
    {
        static constexpr float awkward[] = {0.3f, 0.2469775378704071f, 0.1f, 0.33333334f, 0.70710677f, 0.9f, 0.0031622776f};
        auto& processor = plugin.instance().getProcessor();
        std::vector<ReusedRow> rows;
        for (int index = 0; index < processor.getParameters().size(); ++index)
        {
            auto* parameter = dynamic_cast<zufx::FloatParameter*> (processor.getParameters()[index]);
            if (parameter == nullptr)
                continue;
            for (const auto given : awkward)
            {
                const auto own = parameter->convertTo0to1 (parameter->convertFrom0to1 (given));
                if (own == given)
                    continue;
                parameter->setValueNotifyingHost (own);
                settle();
                rows.push_back ({index, given, plugin.save().first});
                break;
            }
        }
        restoreBefore();
        return rows;
    }

    /** In the instance holding the good state: each row's float set by the host, then the
        row's state loaded and saved, and that saved state loaded and saved again. Both
        saves are the state loaded. */
    void runReused (const std::vector<ReusedRow>& rows)
    {
        auto& parameters = plugin.instance().getProcessor().getParameters();
        for (const auto& row : rows)
        {
            const auto id = parameters[row.index]->getName (64).toStdString();
            // As a port whose value converts to it, or the editor, sets it.
            parameters[row.index]->setValueNotifyingHost (row.given);
            settle();
            for (const auto* round : {"loaded", "loaded again"})
            {
                const auto loaded = round == std::string ("loaded") ? row.chunk : plugin.save().first;
                if (plugin.restore (GuardedBytes (loaded), before.second) != LV2_STATE_SUCCESS)
                    fail ("LV2: the state with " + id + " at its plain value's own normalised value was refused");
                settle();
                if (plugin.save().first != row.chunk)
                    fail ("LV2: the state with " + id + " at its plain value's own normalised value, " + round + " into an instance whose host had set another, saves another");
            }
            restoreBefore();
        }
    }

    void restoreBefore()
    {
        if (plugin.restore (GuardedBytes (before.first), before.second) != LV2_STATE_SUCCESS)
            fail ("LV2: the good state was not taken back");
        settle();
    }
};

/** The same for VST3, through a host's component and edit controller: the host sets the
    float's normalised value, then the component's and the controller's state; it reads
    back the value the state gives, not its own, and saves the state it loaded. */
void runReusedVst3 (const std::vector<ReusedRow>& rows, const std::string& trailer, const juce::AudioProcessor& sameProduct)
{
    plughost::BareInstance host (*GetPluginFactory());
    if (!host.ok())
    {
        fail ("VST3: no component and controller");
        return;
    }
    auto setState = [&host] (const std::string& state)
    {
        const GuardedBytes bytes (state);
        Stream forComponent (&bytes), forController (&bytes);
        const auto taken = host.component->setState (&forComponent) == Steinberg::kResultOk;
        host.controller->setComponentState (&forController);
        settle();
        return taken;
    };

    for (const auto& row : rows)
    {
        // The controller lists the parameters in the processor's order.
        const auto name = sameProduct.getParameters()[row.index]->getName (128);
        const auto id = name.toStdString();
        Steinberg::Vst::ParameterInfo info{};
        if (host.controller->getParameterInfo (row.index, info) != Steinberg::kResultOk || juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title))) != name)
        {
            fail ("VST3: no parameter " + id + " at " + std::to_string (row.index));
            continue;
        }

        host.controller->setParamNormalized (info.id, row.given);
        const auto state = row.chunk + trailer;
        for (const auto* round : {"loaded", "loaded again"})
        {
            if (!setState (round == std::string ("loaded") ? state : chunkOf (host.getState())))
                fail ("VST3: the state with " + id + " at its plain value's own normalised value was refused");
            if (host.controller->getParamNormalized (info.id) == row.given)
                fail ("VST3: after the state with " + id + " at its plain value's own normalised value the host reads back the one it had set");
            if (chunkOf (host.getState()) != state)
                fail ("VST3: the state with " + id + " at its plain value's own normalised value, " + round + " into an instance whose host had set another, saves another");
        }
    }
}
} // namespace statefuzz

using namespace statefuzz;

int main (int argc, char** argv)
{
    int count = 2000;
    unsigned int seed = 80;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--count") == 0)
            count = std::atoi (argv[i + 1]);
        else if (std::strcmp (argv[i], "--seed") == 0)
            seed = (unsigned int) std::strtoul (argv[i + 1], nullptr, 10);
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    {
        Lv2Run lv2;
        Vst3Run vst3;
        if (!lv2.plugin.ok() || !vst3.plugin.ok())
        {
            std::cout << "FAIL: the plug-in could not be made" << std::endl;
            return 1;
        }
        const auto name = lv2.plugin.instance().getProcessor().getName().toStdString();

        // The good chunk: every parameter off its default, as the LV2 instance saves it.
        for (auto* parameter : lv2.plugin.instance().getProcessor().getParameters())
            parameter->setValueNotifyingHost (parameter->getNumSteps() == juce::AudioProcessor::getDefaultNumParameterSteps() ? 0.3f : 1.0f);
        settle();
        const auto goodChunk = lv2.plugin.save().first;
        if (!lv2.start (goodChunk) || !vst3.start (goodChunk))
            return 1;

        std::cout << name << ": the named chunks, on a thread with a 256 KiB stack" << std::endl;
        kelotest::runOnSmallStack ([&]
                                   {
                                       for (const auto& c : namedCases (vst3.fresh))
                                       {
                                           lv2.run (c, true);
                                           vst3.run (c, true);
                                       } });

        {
            const GuardedBytes other (vst3.fresh);
            if (!vst3.plugin.setState (other) || vst3.plugin.getState() == vst3.before)
                fail ("VST3: the other state does not load, or loads as the state before");
            const GuardedBytes good (vst3.before);
            vst3.plugin.setState (good);
            settle();
        }
        const auto rows = lv2.reusedRows();
        lv2.runReused (rows);
        runReusedVst3 (rows, vst3.trailer, lv2.plugin.instance().getProcessor());
        std::cout << name << ": " << rows.size() << " floats set by the host, then loaded at their plain value's own normalised value" << std::endl;
        if (rows.empty())
            fail ("no float whose normalised value a host sets to another than its plain value's");

        lv2.runOversized();
        vst3.runOversized();
        vst3.runOverReporting ("from its first read", 0);
        vst3.runOverReporting ("at its end", vst3.fresh.size());

        Mutator lv2Mutator (goodChunk, seed), vst3Mutator (goodChunk, seed);
        for (int i = 0; i < count && failures == 0; ++i)
            lv2.run (lv2Mutator.make (i), false);
        for (int i = 0; i < count && failures == 0; ++i)
            vst3.run (vst3Mutator.make (i), false);

        std::cout << name << " LV2: " << lv2.cases << " cases, " << lv2.refused << " refused with an error, " << lv2.loaded << " loaded" << std::endl;
        std::cout << name << " VST3: " << vst3.cases << " cases, " << vst3.mustRefuse << " that must be refused left the state as it was; setState reported "
                  << vst3.refusedAnswered << " of them as refused" << std::endl;
    }
    std::cout << (failures == 0 ? "PASS" : "FAIL") << " state fuzz, " << failures << " failures" << std::endl;
    return failures == 0 ? 0 : 1;
}
