#pragma once

// A host's IBStream over a state, handed to a VST3 component's setState straight, with
// the ways a host's stream may legally behave: fewer bytes per read() than asked, no
// size to ask for, a size larger than what it holds, a failing read part-way; and ways it
// may not: a read that reports more bytes than it was asked for, or fewer than none.

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wunused-parameter", "-Wnon-virtual-dtor")
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace plughost
{
struct StreamBehaviour
{
    /** The most bytes one read() gives. */
    int readAtMost = std::numeric_limits<int>::max();
    /** Whether the stream answers ISizeableStream. */
    bool sized = true;
    /** Added to the size the stream reports (a host may report more than it holds). */
    int extraReportedSize = 0;
    /** A read() starting at or past this position fails (kResultFalse, nothing read). */
    juce::int64 failFrom = std::numeric_limits<juce::int64>::max();
    /** A read() starting at or past this position gives what it has but reports 1,000
        bytes more than it was asked for (a broken stream). */
    juce::int64 overReportFrom = std::numeric_limits<juce::int64>::max();
    /** A read() starting at or past this position reports -1 bytes (a broken stream). */
    juce::int64 negativeFrom = std::numeric_limits<juce::int64>::max();
};

/** Lives on the stack of its one user: the reference count only checks that the
    component let go of every reference it took. */
class HostStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    HostStream (const juce::MemoryBlock& dataToServe, StreamBehaviour behaviourToUse)
        : data (dataToServe)
        , behaviour (behaviourToUse)
    {
    }

    bool allReferencesReleased() const noexcept { return references.load() == 1; }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        QUERY_INTERFACE (iid, object, Steinberg::FUnknown::iid, Steinberg::IBStream)
        QUERY_INTERFACE (iid, object, Steinberg::IBStream::iid, Steinberg::IBStream)
        if (behaviour.sized)
            QUERY_INTERFACE (iid, object, Steinberg::ISizeableStream::iid, Steinberg::ISizeableStream)
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        if (buffer == nullptr || numBytes < 0)
            return Steinberg::kInvalidArgument;
        if (position >= behaviour.failFrom)
            return Steinberg::kResultFalse;
        const auto available = std::max<juce::int64> (0, (juce::int64) data.getSize() - position);
        const auto count = (Steinberg::int32) std::min<juce::int64> ({(juce::int64) numBytes, (juce::int64) behaviour.readAtMost, available});
        std::memcpy (buffer, static_cast<const char*> (data.getData()) + position, (size_t) count);
        const auto overReports = position >= behaviour.overReportFrom;
        const auto negative = position >= behaviour.negativeFrom;
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = negative ? -1 : overReports ? numBytes + 1000
                                                        : count;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void*, Steinberg::int32, Steinberg::int32*) override { return Steinberg::kNotImplemented; }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 offset, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const auto from = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position
                                               : mode == kIBSeekEnd   ? (juce::int64) data.getSize()
                                                                      : -1;
        if (from < 0 || from + offset < 0)
            return Steinberg::kInvalidArgument;
        position = from + offset;
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* result) override
    {
        if (result == nullptr)
            return Steinberg::kInvalidArgument;
        *result = position;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
    {
        size = (Steinberg::int64) data.getSize() + behaviour.extraReportedSize;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kNotImplemented; }

private:
    const juce::MemoryBlock& data;
    const StreamBehaviour behaviour;
    juce::int64 position = 0;
    std::atomic<int> references{1};
};

/** The component behind a hosted VST3 instance, or nullptr for another format. */
inline Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    instance.getExtensions (visitor);
    return visitor.component;
}
} // namespace plughost
