/*
 * Loads a VST3 plug-in's Linux binary and drives one instance of it directly through the SDK
 * interfaces. Control runs from BareModule, which yields the factory, to a BareInstance built from
 * that factory, then through start(), process() and stop(). Parameter changes go in as
 * ParamChanges, a list of ParamQueue objects that also count how often the plug-in reads them, and
 * state comes out through a WrittenStream. The instance calls into code the module has mapped, so
 * destroy it before the module. Check getFactory() for null before building an instance, and ok()
 * before using one.
 */
#pragma once

// A VST3 host without JUCE's hosting in between: the bundle's module, its factory, a
// component and its edit controller connected to each other, and process() called with
// buffers and parameter changes made here. So a check can hand the plug-in what JUCE's
// host never would: values that are no number, set-ups past any sane one, blocks longer
// than announced.

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wunused-parameter", "-Wnon-virtual-dtor")
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <dlfcn.h>

#include <memory>
#include <utility>
#include <vector>

namespace plughost
{
/** One parameter's changes in a block, as a host hands them to process(). */
class ParamQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    explicit ParamQueue (Steinberg::Vst::ParamID idToUse)
        : id (idToUse)
    {
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        // Each macro returns from the function when the iid matches, so the lines after them run
        // just for an interface this class doesn't offer.
        QUERY_INTERFACE (iid, object, Steinberg::FUnknown::iid, Steinberg::Vst::IParamValueQueue)
        QUERY_INTERFACE (iid, object, Steinberg::Vst::IParamValueQueue::iid, Steinberg::Vst::IParamValueQueue)
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    // Nothing is counted: the C++ owner decides the lifetime, so a plug-in's release() can't
    // delete the queue. The owner must therefore keep it alive for as long as the plug-in may use
    // it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override
    {
        // Counted so that a check can see how much work the plug-in does on a queue. The total is
        // never reset, so a queue used for several blocks adds them up.
        ++reads;
        return (Steinberg::int32) points.size();
    }

    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& value) override
    {
        ++reads;
        // With three points and unreadable at 1, getPointCount() still says 3 but getPoint(1)
        // fails and leaves offset and value untouched. A plug-in that ignores the result would go
        // on with whatever those held before. The refused call still counts as a read.
        if (index < 0 || index >= (Steinberg::int32) points.size() || index == unreadable)
            return Steinberg::kResultFalse;
        std::tie (offset, value) = points[(size_t) index];
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 offset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override
    {
        // The size before the append is the new point's index: the first point gets 0, the second
        // 1. Points stay in the order of the calls, with no sorting by offset and no check of
        // offset or value, so out-of-order offsets and values that are no number reach the plug-in
        // as given.
        index = (Steinberg::int32) points.size();
        points.emplace_back (offset, value);
        return Steinberg::kResultTrue;
    }

    /** The plug-in's calls of getPointCount() and getPoint() so far. */
    long long reads = 0;
    /** A point getPoint() refuses, as a careless host might. */
    Steinberg::int32 unreadable = -1;

private:
    const Steinberg::Vst::ParamID id;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
};

/** A block's parameter changes. */
class ParamChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    /** A point at offset for the parameter, after the ones it already has. */
    void add (Steinberg::Vst::ParamID id, Steinberg::int32 offset, double value)
    {
        Steinberg::int32 index = 0;
        // Lands in the first queue with this id. After add (7, 0, 0.2), addQueue (7, 0, 0.9) and
        // add (7, 64, 0.5), the first queue holds two points, the second one, and
        // getParameterCount() says 2.
        queueFor (id).addPoint (offset, value, index);
    }

    /** A queue of its own for the parameter, after the queues there are, as a careless host
        may hand two or more for one parameter. */
    void addQueue (Steinberg::Vst::ParamID id, Steinberg::int32 offset, double value)
    {
        Steinberg::int32 index = 0;
        // Skips queueFor(), which would find and reuse a queue that has the same id.
        queues.push_back (std::make_unique<ParamQueue> (id));
        queues.back()->addPoint (offset, value, index);
    }

    /** The parameter's queue refuses to give its point at index. */
    void refuseRead (Steinberg::Vst::ParamID id, Steinberg::int32 index) { queueFor (id).unreadable = index; }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        QUERY_INTERFACE (iid, object, Steinberg::FUnknown::iid, Steinberg::Vst::IParameterChanges)
        QUERY_INTERFACE (iid, object, Steinberg::Vst::IParameterChanges::iid, Steinberg::Vst::IParameterChanges)
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    // As with the queues, the lifetime belongs to the C++ owner and not to a count.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }

    /** The plug-in's reads of every queue's points so far. */
    long long reads() const
    {
        long long total = 0;
        for (const auto& queue : queues)
            total += queue->reads;
        return total;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        // The pointer is borrowed: the queue stays owned by this list. An index outside the list
        // gives null.
        return index >= 0 && index < getParameterCount() ? queues[(size_t) index].get() : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override
    {
        auto& queue = queueFor (id);
        // queueFor() hands back a queue that is in the list, so the search is sure to end and
        // needs no bounds check. Comparing addresses instead of ids finds that very queue even
        // when several share the id.
        for (index = 0; queues[(size_t) index].get() != &queue; ++index)
        {
        }
        return &queue;
    }

private:
    // Finds the first queue with the id or appends an empty one. Because of that, refuseRead() on
    // an unknown parameter leaves a queue without points in the list, which the plug-in then sees.
    ParamQueue& queueFor (Steinberg::Vst::ParamID id)
    {
        for (auto& queue : queues)
            if (queue->getParameterId() == id)
                return *queue;
        queues.push_back (std::make_unique<ParamQueue> (id));
        return *queues.back();
    }

    // Held by pointer so that queues stay at their addresses when the vector grows; references
    // from queueFor() and pointers given to the plug-in would otherwise dangle.
    std::vector<std::unique_ptr<ParamQueue>> queues;
};

/** A host's stream that collects what getState writes. */
class WrittenStream final : public Steinberg::IBStream
{
public:
    juce::MemoryBlock data;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        QUERY_INTERFACE (iid, object, Steinberg::FUnknown::iid, Steinberg::IBStream)
        QUERY_INTERFACE (iid, object, Steinberg::IBStream::iid, Steinberg::IBStream)
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // The stream is for writing, so a read delivers zero bytes and reports failure.
    Steinberg::tresult PLUGIN_API read (void*, Steinberg::int32, Steinberg::int32* numBytesRead) override
    {
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        if (buffer == nullptr || numBytes < 0)
            return Steinberg::kInvalidArgument;
        // Bytes are appended without exception, which is why seek() is refused and tell() can
        // answer with the size: after writes of 4 and 10 bytes the position is 14.
        data.append (buffer, (size_t) numBytes);
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64, Steinberg::int32, Steinberg::int64*) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* position) override
    {
        if (position == nullptr)
            return Steinberg::kInvalidArgument;
        *position = (Steinberg::int64) data.getSize();
        return Steinberg::kResultOk;
    }
};

/** The bundle's module, entered once and left when this goes. */
class BareModule
{
public:
    explicit BareModule (const juce::File& bundle)
    {
        const auto binaries = bundle.getChildFile ("Contents").getChildFile ("x86_64-linux").findChildFiles (juce::File::findFiles, false, "*.so");
        // The first .so found is the one loaded. RTLD_NOW makes unresolved functions fail here
        // rather than in the middle of a check, and RTLD_LOCAL keeps the module's symbols from
        // serving libraries loaded later. On failure the handle stays null and so does the
        // factory.
        if (binaries.isEmpty() || (handle = dlopen (binaries[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL)) == nullptr)
            return;
        using Entry = bool (*) (void*);
        using Factory = Steinberg::IPluginFactory* (*) ();
        auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<Factory> (dlsym (handle, "GetPluginFactory"));
        // ModuleEntry takes the library handle and must succeed before the factory is asked for.
        // The result is kept because ModuleExit may be called just for a module that was entered.
        entered = entry != nullptr && entry (handle);
        if (entered && getFactory != nullptr)
            factory = getFactory();
    }

    ~BareModule()
    {
        // The order matters: the factory's code lives in the library, so it is released before
        // ModuleExit, and the library is unmapped last.
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                exit();
        if (handle != nullptr)
            dlclose (handle);
    }

    // Null when loading, entry or the factory lookup failed. The module keeps its reference, so
    // callers don't release it.
    Steinberg::IPluginFactory* getFactory() const noexcept { return factory; }

private:
    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
};

/** One instance as a host makes it: the component initialised, its controller made from
    the class the component names, both connected, one stereo bus each way active. */
class BareInstance
{
public:
    explicit BareInstance (Steinberg::IPluginFactory& factory)
    {
        // Stops at the first audio effect class that can be created. The category test passes over
        // other classes in the factory, such as edit controllers.
        for (Steinberg::int32 i = 0; i < factory.countClasses() && component == nullptr; ++i)
        {
            Steinberg::PClassInfo info;
            if (factory.getClassInfo (i, &info) == Steinberg::kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                void* made = nullptr;
                if (factory.createInstance (info.cid, Steinberg::Vst::IComponent::iid, &made) == Steinberg::kResultOk)
                    component = static_cast<Steinberg::Vst::IComponent*> (made);
            }
        }
        if (component == nullptr || component->initialize (nullptr) != Steinberg::kResultOk)
            return;
        void* made = nullptr;
        // queryInterface adds a reference of its own, so processor is released separately from
        // component even if both are the same object.
        if (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, &made) == Steinberg::kResultOk)
            processor = static_cast<Steinberg::Vst::IAudioProcessor*> (made);
        Steinberg::TUID controllerClass;
        made = nullptr;
        if (component->getControllerClassId (controllerClass) == Steinberg::kResultOk && factory.createInstance (controllerClass, Steinberg::Vst::IEditController::iid, &made) == Steinberg::kResultOk)
            controller = static_cast<Steinberg::Vst::IEditController*> (made);
        if (controller == nullptr || controller->initialize (nullptr) != Steinberg::kResultOk)
            return;
        // Connection points are optional in VST3. Messages between the two halves need both, so
        // with either one absent neither is connected.
        componentPoint = connectionPoint (component);
        controllerPoint = connectionPoint (controller);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }
        component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kInput, 0, true);
        component->activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0, true);
    }

    ~BareInstance()
    {
        // Teardown mirrors the constructor: processing ends first, then the halves are
        // disconnected and their points released, and the controller goes before the component.
        // Each step checks its pointer because the constructor may have returned early.
        stop();
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        for (auto* point : {componentPoint, controllerPoint})
            if (point != nullptr)
                point->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (processor != nullptr)
            processor->release();
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    // A component that fails to initialise leaves processor null, so this is false then too. The
    // methods below use the pointers unchecked and rely on it being true.
    bool ok() const noexcept { return component != nullptr && processor != nullptr && controller != nullptr; }

    // Hands both values on unchecked and returns the plug-in's own answer, so a check can try odd
    // set-ups without activating anything. VST3 expects this call while the component is inactive,
    // so call stop() first if it was started.
    Steinberg::tresult setup (double sampleRate, Steinberg::int32 maxSamplesPerBlock)
    {
        Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kOffline, Steinberg::Vst::kSample32, maxSamplesPerBlock, sampleRate};
        return processor->setupProcessing (setup);
    }

    /** Set up (offline), active and processing. */
    bool start (double sampleRate, Steinberg::int32 maxSamplesPerBlock)
    {
        if (setup (sampleRate, maxSamplesPerBlock) != Steinberg::kResultTrue)
            return false;
        // VST3 wants activation before processing is switched on; stop() undoes the two in
        // reverse.
        component->setActive (true);
        processor->setProcessing (true);
        active = true;
        return true;
    }

    void stop()
    {
        // Makes a second stop(), or the destructor's after an explicit one, do nothing.
        if (!active)
            return;
        processor->setProcessing (false);
        component->setActive (false);
        active = false;
    }

    /** One block of the buffer's channels (both ways, in place of a copy), from a sample on. */
    Steinberg::tresult process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int from, Steinberg::int32 numSamples,
                                Steinberg::Vst::IParameterChanges* changes = nullptr)
    {
        // Both buffers need at least two channels and from + numSamples samples: from 512 with 256
        // samples covers 512 to 767. The SDK's bus struct takes non-const pointers for inputs too,
        // hence the cast.
        float* ins[2] = {const_cast<float*> (input.getReadPointer (0, from)), const_cast<float*> (input.getReadPointer (1, from))};
        float* outs[2] = {output.getWritePointer (0, from), output.getWritePointer (1, from)};
        Steinberg::Vst::AudioBusBuffers inBus, outBus;
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = ins;
        outBus.channelBuffers32 = outs;
        Steinberg::Vst::ProcessData data;
        data.processMode = Steinberg::Vst::kOffline;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        // Not compared with the maximum given to setup(), so after start (48000, 512) a block of
        // 2048 goes through as it is, provided the buffers are that long.
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        // Borrowed for the call; null means a block without parameter changes.
        data.inputParameterChanges = changes;
        return processor->process (data);
    }

    juce::MemoryBlock getState()
    {
        // The stream lives on the stack for this one call, and the bytes are copied out before it
        // goes.
        WrittenStream stream;
        component->getState (&stream);
        return stream.data;
    }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;

private:
    // Returns a reference the caller must release, or null if the object has no connection point.
    static Steinberg::Vst::IConnectionPoint* connectionPoint (Steinberg::FUnknown* object)
    {
        void* point = nullptr;
        return object->queryInterface (Steinberg::Vst::IConnectionPoint::iid, &point) == Steinberg::kResultOk
                   ? static_cast<Steinberg::Vst::IConnectionPoint*> (point)
                   : nullptr;
    }

    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    // True between a successful start() and the next stop().
    bool active = false;
};
} // namespace plughost
