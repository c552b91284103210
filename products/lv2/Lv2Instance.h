#pragma once

#include "products/lv2/Lv2HostPortRecord.h"
#include "products/lv2/Lv2Ports.h"
#include "products/lv2/Lv2Transport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace juce
{
class MessageThread;
}

namespace kelo::lv2
{
/** One LV2 instance of a deliverable: the processor behind a control port per
    host parameter. A port's value reaches its parameter only when the host
    changes it, as automation does through the VST3 wrapper, so that a value the
    plug-in sets itself (a preset, one filter pushing the other) stays until the
    host moves that port; after a restore that does not name a port (an empty
    state, a chunk without its port values) whatever the host holds there counts
    as a change. Port buffers are read in run() alone: what the host means by
    them is defined only there. The processor's whole state chunk travels through
    the state interface, beside the port values the processor had taken, so that
    a host writing its saved port values back around a restore moves nothing.
    Runs longer than the prepared block are split, and a host that gives no block
    length gets defaultBlockLength. */
class Instance
{
public:
    /** An open editor of this instance (the LV2 UI), told before the processor goes
        so that a host unloading the plug-in with its UI open does not leave the
        editor on a deleted processor. */
    struct EditorClient
    {
        virtual ~EditorClient() = default;
        virtual void pluginClosing() = 0;
    };

    static constexpr int defaultBlockLength = 2048;
    static constexpr int largestBlockLength = 8192;
    static constexpr const char* chunkKeyUri = "urn:vesk-audio:kelo#chunk";
    /** The port values the processor had taken, as "symbol value" lines. */
    static constexpr const char* portsKeyUri = "urn:vesk-audio:kelo#ports";
    /** Ours hold a short line per port, a few KB; a state with a longer one is refused. */
    static constexpr size_t maximumPortTextBytes = 64u << 10;

    /** nullptr when the processor could not be made. */
    static std::unique_ptr<Instance> create (double sampleRate, const LV2_Feature* const* features);

    ~Instance();

    void connectPort (std::uint32_t port, void* data) noexcept;
    void activate();
    void deactivate();
    void run (std::uint32_t numSamples) noexcept;

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    /** An empty state (no chunk) brings back the defaults, and the next run() plays
        every connected port as the host holds it. A chunk the processor takes is
        played with the ports the host has moved away from the values saved beside
        it (all of them when none were saved). A chunk the processor refuses
        (unreadable, or values it does not accept) changes nothing, the record of
        the host's ports included, and gives an error: the next run() plays as it
        would have without the call. */
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    void attachEditor (EditorClient* client);
    void detachEditor (EditorClient* client);

    juce::AudioProcessor& getProcessor() noexcept { return *processor; }
    const PortLayout& getPorts() const noexcept { return *ports; }
    /** What the host's ports hold, as run() took them in: the editor's record too. */
    std::shared_ptr<HostPortRecord> getHostPortRecord() const noexcept { return record; }
    int getBlockLength() const noexcept { return blockLength; }

    /** The block length a host's options give (bufsz:maxBlockLength, else
        bufsz:nominalBlockLength, as an integer of any size), or defaultBlockLength;
        at most largestBlockLength. */
    static int blockLengthFromOptions (const LV2_Feature* const* features, const LV2_URID_Map* map);

private:
    Instance (double sampleRate, const LV2_URID_Map* map, int blockLength);

    bool applyChangedPorts() noexcept;
    bool applyPort (size_t control, float value) noexcept;
    /** The document of a chunk in JUCE's binary XML, or nullptr. */
    static std::unique_ptr<juce::XmlElement> readChunk (const void* data, size_t size);
    /** Hands a chunk to the processor; false when it was refused, and then nothing changed. */
    bool loadChunk (const void* data, size_t size);
    void rememberPortValues (const char* text, size_t size);

    // JUCE and its message thread outlive the processor, whose teardown needs them.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<juce::SharedResourcePointer<juce::MessageThread>> messageThread;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<PortLayout> ports;

    const LV2_URID_Map* map;
    LV2_URID chunkKey = 0, chunkType = 0, portsKey = 0, stringType = 0;
    const double sampleRate;
    const int blockLength;

    const float* audioIn[2] = {};
    float* audioOut[2] = {};
    float* latencyPort = nullptr;
    const float* freeWheelPort = nullptr;
    float lastFreeWheel = 0.0f;
    std::vector<const float*> controlPorts;
    const LV2_Atom_Sequence* transportPort = nullptr;
    std::unique_ptr<TransportPlayHead> playHead;
    // The port values run() last took in (or a restore said the host had given);
    // save() reads them from the host's thread, the editor from its own.
    std::shared_ptr<HostPortRecord> record;

    // A fresh processor's state: the defaults an empty restore brings back, and
    // the form of a chunk this processor reads.
    juce::MemoryBlock defaultChunk;
    juce::String chunkTag;

    juce::CriticalSection editorLock;
    juce::Array<EditorClient*> editors;

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    bool active = false;
};
} // namespace kelo::lv2
