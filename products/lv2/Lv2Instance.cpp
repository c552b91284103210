#include "products/lv2/Lv2Instance.h"

#include "dsp/BoundedXml.h"
#include "dsp/Numeric.h"
#include "dsp/RefusableState.h"

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace kelo::lv2
{
namespace
{
const void* findFeature (const LV2_Feature* const* features, const char* uri)
{
    if (features == nullptr)
        return nullptr;
    for (auto* const* f = features; *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

/** An integer option of whatever width the host chose. */
std::optional<long long> integerOption (const LV2_Options_Option& option, LV2_URID intType, LV2_URID longType)
{
    if (option.value == nullptr || (option.type != intType && option.type != longType && option.type != 0))
        return std::nullopt;
    switch (option.size)
    {
        case 1:
            return *static_cast<const std::int8_t*> (option.value);
        case 2:
        {
            std::int16_t v;
            std::memcpy (&v, option.value, sizeof (v));
            return v;
        }
        case 4:
        {
            std::int32_t v;
            std::memcpy (&v, option.value, sizeof (v));
            return v;
        }
        case 8:
        {
            std::int64_t v;
            std::memcpy (&v, option.value, sizeof (v));
            return v;
        }
        default:
            return std::nullopt;
    }
}
} // namespace

//==============================================================================
int Instance::blockLengthFromOptions (const LV2_Feature* const* features, const LV2_URID_Map* map)
{
    const auto* options = static_cast<const LV2_Options_Option*> (findFeature (features, LV2_OPTIONS__options));
    if (options == nullptr || map == nullptr)
        return defaultBlockLength;

    const auto maxKey = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
    const auto nominalKey = map->map (map->handle, LV2_BUF_SIZE__nominalBlockLength);
    const auto intType = map->map (map->handle, LV2_ATOM__Int);
    const auto longType = map->map (map->handle, LV2_ATOM__Long);

    std::optional<long long> maximum, nominal;
    for (auto* option = options; option->key != 0; ++option)
    {
        if (option->context != LV2_OPTIONS_INSTANCE)
            continue;
        if (option->key == maxKey)
            maximum = integerOption (*option, intType, longType);
        else if (option->key == nominalKey)
            nominal = integerOption (*option, intType, longType);
    }
    auto length = (maximum.has_value() && *maximum > 0) ? *maximum : (nominal.has_value() && *nominal > 0) ? *nominal
                                                                                                           : defaultBlockLength;
    return (int) std::min<long long> (length, largestBlockLength);
}

std::unique_ptr<Instance> Instance::create (double sampleRate, const LV2_Feature* const* features)
{
    if (!(std::isfinite (sampleRate) && sampleRate > 0.0))
        return nullptr;
    const auto* map = static_cast<const LV2_URID_Map*> (findFeature (features, LV2_URID__map));
    try
    {
        std::unique_ptr<Instance> instance (new Instance (sampleRate, map, blockLengthFromOptions (features, map)));
        return instance->processor != nullptr ? std::move (instance) : nullptr;
    }
    catch (const std::exception& e)
    {
        std::cerr << "Kelo LV2: " << e.what() << std::endl;
        return nullptr;
    }
}

Instance::Instance (double rate, const LV2_URID_Map* uridMap, int length)
    : messageThread (std::make_unique<juce::SharedResourcePointer<juce::MessageThread>>())
    , map (uridMap)
    , sampleRate (rate)
    , blockLength (length)
{
    // Made as an LV2 plug-in, so that the processor makes the module's desktop now,
    // before audio runs, and not at the first opening of the editor.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    processor.reset (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    if (processor == nullptr)
        return;

    // Stereo out, stereo in; a host that leaves the right input unconnected feeds the left to both.
    auto layout = processor->getBusesLayout();
    if (!layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    if (!layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    processor->setBusesLayout (layout);
    processor->setRateAndBufferSizeDetails (sampleRate, blockLength);

    ports = std::make_unique<PortLayout> (*processor);
    const auto numControls = ports->getControls().size();
    controlPorts.assign (numControls, nullptr);
    // A port at its default is no change of the host's: a mode that sets other values
    // keeps them until the host moves one of those ports, as with the VST3.
    record = std::make_shared<HostPortRecord> (*ports);

    processor->getStateInformation (defaultChunk);
    if (const auto xml = readChunk (defaultChunk.getData(), defaultChunk.getSize()))
        chunkTag = xml->getTagName();

    if (map != nullptr)
    {
        chunkKey = map->map (map->handle, chunkKeyUri);
        chunkType = map->map (map->handle, LV2_ATOM__Chunk);
        portsKey = map->map (map->handle, portsKeyUri);
        stringType = map->map (map->handle, LV2_ATOM__String);
    }
    playHead = std::make_unique<TransportPlayHead> (map, sampleRate);
    buffer.setSize (2, blockLength);
    midi.ensureSize (64);
}

Instance::~Instance()
{
    {
        // Held while they close, so that a UI's cleanup on another thread waits.
        const juce::ScopedLock lock (editorLock);
        for (auto* client : editors)
            client->pluginClosing();
        editors.clear();
    }

    // The processor goes on its message thread, where its timers and the work they
    // hand out run: from the host's thread it would go while they run.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (processor != nullptr && messageManager != nullptr && !messageManager->isThisTheMessageThread())
        messageManager->callFunctionOnMessageThread ([] (void* instance) -> void*
                                                     {
                                                         static_cast<Instance*> (instance)->processor.reset();
                                                         return nullptr; },
                                                     this);
    processor.reset();
    messageThread.reset();
}

void Instance::attachEditor (EditorClient* client)
{
    const juce::ScopedLock lock (editorLock);
    editors.addIfNotAlreadyThere (client);
}

void Instance::detachEditor (EditorClient* client)
{
    const juce::ScopedLock lock (editorLock);
    editors.removeAllInstancesOf (client);
}

void Instance::connectPort (std::uint32_t port, void* data) noexcept
{
    switch (port)
    {
        case PortLayout::audioInLeft:
        case PortLayout::audioInRight:
            audioIn[port - PortLayout::audioInLeft] = static_cast<const float*> (data);
            return;
        case PortLayout::audioOutLeft:
        case PortLayout::audioOutRight:
            audioOut[port - PortLayout::audioOutLeft] = static_cast<float*> (data);
            return;
        case PortLayout::latency:
            latencyPort = static_cast<float*> (data);
            return;
        case PortLayout::freeWheel:
            freeWheelPort = static_cast<const float*> (data);
            return;
        default:
            break;
    }
    if (port >= PortLayout::firstControl && port - PortLayout::firstControl < controlPorts.size())
    {
        controlPorts[port - PortLayout::firstControl] = static_cast<const float*> (data);
    }
    else if (port == ports->getTransportPort())
    {
        transportPort = static_cast<const LV2_Atom_Sequence*> (data);
        // A host that connects no transport leaves the processor without a play head.
        processor->setPlayHead (transportPort != nullptr && playHead->canRead() ? playHead.get() : nullptr);
    }
}

bool Instance::applyPort (size_t control, float value) noexcept
{
    const auto& port = ports->getControls()[control];
    const auto normalised = port.toNormalised (value);
    auto* parameter = processor->getParameters()[port.parameterIndex];
    // A port value that already stands for the parameter's (its default, or a value the
    // plug-in reported and the host echoes) leaves it as it is.
    if (!normalised.has_value() || port.standsFor (value, parameter->getValue()))
        return false;
    // As the VST3 wrapper delivers a host's automation.
    parameter->setValue (*normalised);
    parameter->sendValueChangedMessageToListeners (*normalised);
    return true;
}

bool Instance::applyChangedPorts() noexcept
{
    auto changed = false;
    record->beginTaking();
    for (size_t i = 0; i < controlPorts.size(); ++i)
    {
        if (controlPorts[i] == nullptr)
            continue;
        const auto value = *controlPorts[i];
        if (!HostPortRecord::isMove (value, record->get (i)))
            continue;
        // Applied before it is noted, so that a save() meanwhile never pairs this
        // value with a chunk that lacks it.
        changed = applyPort (i, value) || changed;
        record->set (i, value);
    }
    record->endTaking();

    if (freeWheelPort != nullptr && *freeWheelPort != lastFreeWheel && std::isfinite (*freeWheelPort))
    {
        lastFreeWheel = *freeWheelPort;
        processor->setNonRealtime (lastFreeWheel >= 0.5f);
    }
    return changed;
}

void Instance::activate()
{
    processor->setRateAndBufferSizeDetails (sampleRate, blockLength);
    // The processor's first block after this starts from what the host gives by
    // then (ports, or a state restored since): it is the start, not a glide.
    processor->prepareToPlay (sampleRate, blockLength);
    active = true;
}

void Instance::deactivate()
{
    if (!active)
        return;
    active = false;
    processor->releaseResources();
}

void Instance::run (std::uint32_t numSamples) noexcept
{
    if (latencyPort != nullptr)
        *latencyPort = (float) processor->getLatencySamples();
    if (!active)
        return;

    if (transportPort != nullptr)
        playHead->read (*transportPort);

    applyChangedPorts();

    for (std::uint32_t done = 0; done < numSamples;)
    {
        const auto n = (int) std::min<std::uint32_t> ((std::uint32_t) blockLength, numSamples - done);
        buffer.setSize (2, n, false, false, true);
        const float* left = audioIn[0];
        const float* right = audioIn[1] != nullptr ? audioIn[1] : audioIn[0];
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* in = ch == 0 ? left : right;
            if (in != nullptr)
                std::memcpy (buffer.getWritePointer (ch), in + done, sizeof (float) * (size_t) n);
            else
                buffer.clear (ch, 0, n);
        }
        {
            const juce::ScopedLock lock (processor->getCallbackLock());
            if (processor->isSuspended())
                buffer.clear();
            else
                processor->processBlock (buffer, midi);
        }
        midi.clear();
        playHead->advance (n);
        for (int ch = 0; ch < 2; ++ch)
            if (audioOut[ch] != nullptr)
                std::memcpy (audioOut[ch] + done, buffer.getReadPointer (ch), sizeof (float) * (size_t) n);
        done += (std::uint32_t) n;
    }

    if (latencyPort != nullptr)
        *latencyPort = (float) processor->getLatencySamples();
}

LV2_State_Status Instance::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (map == nullptr || store == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;

    // The chunk holds what the processor has taken, and the port values beside it
    // those it took them from: a host that set ports since restores them itself.
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    if (const auto status = store (handle, chunkKey, chunk.getData(), chunk.getSize(), chunkType, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
        status != LV2_STATE_SUCCESS)
        return status;

    juce::String text;
    const auto& controls = ports->getControls();
    for (size_t i = 0; i < controls.size(); ++i)
        if (const auto seen = record->get (i); !std::isnan (seen))
        {
            char value[32];
            std::snprintf (value, sizeof (value), "%.9g", (double) seen);
            text << controls[i].symbol << " " << value << "\n";
        }
    return store (handle, portsKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, stringType, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

std::unique_ptr<juce::XmlElement> Instance::readChunk (const void* data, size_t size)
{
    // JUCE's binary XML ("VC2!", the text's length, the text and a zero), its text
    // checked before JUCE's parser sees it, and nothing read past the given size.
    if (data == nullptr || size <= 8 || size > (size_t) std::numeric_limits<int>::max())
        return nullptr;
    const auto* bytes = static_cast<const char*> (data);
    if (std::memcmp (bytes, "VC2!", 4) != 0)
        return nullptr;
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto* text = bytes + 8;
    return zufx::BoundedXml::parse (text, ::strnlen (text, std::min (length, size - 8)));
}

bool Instance::loadChunk (const void* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return false;
    // Ours judge their own chunks and say whether they took one.
    if (auto* refusable = dynamic_cast<zufx::RefusableState*> (processor.get()))
        return refusable->loadStateChunk (data, (int) size);
    // Another processor's chunk of JUCE's binary XML is at least checked for its form.
    if (chunkTag.isNotEmpty())
        if (const auto xml = readChunk (data, size); xml == nullptr || xml->getTagName() != chunkTag)
            return false;
    processor->setStateInformation (data, (int) size);
    return true;
}

void Instance::rememberPortValues (const char* text, size_t size)
{
    // One pass over the lines, each looked up by its symbol: the text is the host's.
    const auto& controls = ports->getControls();
    std::vector<std::string> symbols;
    symbols.reserve (controls.size());
    std::unordered_map<std::string_view, size_t> indexOf;
    for (size_t i = 0; i < controls.size(); ++i)
        symbols.push_back (controls[i].symbol.toStdString());
    for (size_t i = 0; i < controls.size(); ++i)
        indexOf.emplace (symbols[i], i);

    // A port the state does not name plays as the host leaves it; the first line of a
    // port counts.
    record->forgetAll();
    std::vector<bool> named (controls.size());
    const std::string_view all (text, ::strnlen (text, size));
    for (size_t start = 0; start < all.size();)
    {
        const auto end = std::min (all.find_first_of ("\r\n", start), all.size());
        const auto line = all.substr (start, end - start);
        start = end + 1;
        const auto space = line.find (' ');
        const auto found = indexOf.find (line.substr (0, space));
        if (found == indexOf.end() || named[found->second])
            continue;
        named[found->second] = true;
        const std::string value (space == std::string_view::npos ? std::string_view() : line.substr (space + 1));
        record->set (found->second, std::strtof (value.c_str(), nullptr));
    }
}

LV2_State_Status Instance::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (map == nullptr || retrieve == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const auto* data = retrieve (handle, chunkKey, &size, &type, &flags);

    if (data == nullptr)
    {
        // No state of ours (an empty map resets a plug-in, by the state interface):
        // the defaults, then the host's ports as they stand, which are its values
        // (a host may set them before it restores an empty state, and never again).
        processor->setStateInformation (defaultChunk.getData(), (int) defaultChunk.getSize());
        record->forgetAll();
        return LV2_STATE_SUCCESS;
    }
    if (type != chunkType)
        return LV2_STATE_ERR_BAD_TYPE;

    // The host writes back the port values it saved with this state, before or after
    // it: those the processor had taken then are no move. A state without them (an
    // older one) plays the ports as the host leaves them.
    size_t portsSize = 0;
    std::uint32_t portsType = 0;
    const auto* portsText = static_cast<const char*> (retrieve (handle, portsKey, &portsSize, &portsType, &flags));
    const auto hasPortText = portsText != nullptr && portsType == stringType && portsSize > 0 && portsText[portsSize - 1] == '\0';

    // A refused state changes nothing, the record of the host's ports included: the
    // next run() plays as it would have without this call.
    if ((hasPortText && portsSize > maximumPortTextBytes) || !loadChunk (data, size))
        return LV2_STATE_ERR_UNKNOWN;

    if (hasPortText)
        rememberPortValues (portsText, portsSize);
    else
        record->forgetAll();
    return LV2_STATE_SUCCESS;
}
} // namespace kelo::lv2
