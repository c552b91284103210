# JUCE 7.0.5's VST3 wrapper reads a host's state in ways that lose it, read past it or cost
# time beyond it:
# - setState() reads a sized stream into the start of its block on every read(), so a host
#   stream that gives fewer bytes per read than asked (as IBStream allows) leaves the
#   state's start overwritten by its end; the plug-in then refuses it, and setState()
#   still answers kResultOk, as it does for every state whatever the plug-in made of it.
# - A state ending in the private-data mark with a private size beyond the data wraps the
#   plug-in's share round, and the plug-in is handed bytes past the host's.
# - setState() reads a host's stream whole, however long, before the plug-in's bound on a
#   state's size refuses it.
# It also takes whatever a host hands to the audio side:
# - setParamNormalized() clamps with jlimit, which lets NaN through, and process() hands
#   its parameter changes on unclamped: a NaN reaches the parameter.
# - setupProcessing() takes any rate and block length: INT32_MAX samples throw bad_alloc
#   out of it, a rate of 1e9 prepares for minutes.
# - process() copies a block longer than announced into buffers sized for the announced
#   length, and writes past them.
# - process() walks the host's buses by their counts unchecked: a count below zero or with
#   no array behind it runs off or through null, a bus with more channels than its
#   arrangement is read past, and buffers of another sample size than the set-up's are
#   taken as the set-up's.
# The kelo_vst3_wrapper object library compiles the wrapper from a copy of the module in
# which each read goes on where the last ended, no more of a stream is read than the longest
# state (kelo::wrappers::maximumVst3StateBytes) and a block, and a longer stream, one that
# reports more bytes than asked or a private size beyond the data refuses the state, and
# setState() answers kResultFalse when the plug-in refused what it was given
# (kelo::wrappers::loadPluginState, products/wrappers/PluginStateLoad.h, tells); a value
# that is no finite number keeps the parameter where it is; a set-up outside
# products/wrappers/ProcessSetupLimits.h is answered kResultFalse; a longer block is played
# in pieces of the announced length, each reading the parameter queues on from where the
# last stopped (a block costs its samples plus its points); and buses past their counts or
# arrangement, or of another sample size, are answered kInvalidArgument before anything is
# read.

get_target_property(_vst3_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(_vst3_from "${_vst3_modules}/juce_audio_plugin_client")
set(KELO_JUCE_VST3_MENDED_INCLUDE "${CMAKE_BINARY_DIR}/juce-mended-vst3")
set(_vst3_to "${KELO_JUCE_VST3_MENDED_INCLUDE}/juce_audio_plugin_client")
set(_vst3_mended_file "VST3/juce_VST3_Wrapper.cpp")

# The rest of the module as it is: the wrapper includes its neighbours by relative paths.
file(COPY "${_vst3_from}" DESTINATION "${KELO_JUCE_VST3_MENDED_INCLUDE}" PATTERN "juce_VST3_Wrapper.cpp" EXCLUDE)
include("${CMAKE_CURRENT_LIST_DIR}/KeloMendText.cmake")
kelo_mend_start("${_vst3_from}/${_vst3_mended_file}" "${_vst3_to}/${_vst3_mended_file}")

# setStateInformation says whether the plug-in took the state.
kelo_mend([==[
    void setStateInformation (const void* data, int sizeAsInt)
    {]==] [==[
    bool setStateInformation (const void* data, int sizeAsInt)
    {]==])

kelo_mend([==[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);]==] [==[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // The mark, the size, the private data and the zero before it must lie
                // within the state, or the plug-in's share would wrap round.
                const auto trailerSize = jucePrivDataIdentifierSize + 2 * sizeof (uint64);

                if (size < trailerSize || privateDataSize > size - trailerSize)
                    return false;

                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);]==])

kelo_mend([==[
        if (size > 0)
            pluginInstance->setStateInformation (data, static_cast<int> (size));
    }]==] [==[
        return size > 0 && ::kelo::wrappers::loadPluginState (*pluginInstance, data, static_cast<int> (size));
    }]==])

kelo_mend([==[
    void loadStateData (const void* data, int size)
    {
       #if JUCE_VST3_CAN_REPLACE_VST2
        if (loadVST2CompatibleState ((const char*) data, size))
            return;
       #endif
        setStateInformation (data, size);
    }]==] [==[
    bool loadStateData (const void* data, int size)
    {
       #if JUCE_VST3_CAN_REPLACE_VST2
        if (loadVST2CompatibleState ((const char*) data, size))
            return true;
       #endif
        return setStateInformation (data, size);
    }]==])

# A sized stream: nothing read (try it as a stream of unknown size), loaded, or refused.
kelo_mend([==[
    bool readFromMemoryStream (IBStream* state)
    {]==] [==[
    std::optional<bool> readFromMemoryStream (IBStream* state)
    {]==])

# No more of a stream is read than the longest state and a byte (one of unknown size: a
# block): a longer one is refused, before it is read or decoded. A size past the bound
# may be a host's junk, and reads what the stream holds.
kelo_mend([==[
            MemoryBlock block (static_cast<size_t> (size));]==] [==[
            MemoryBlock block (static_cast<size_t> (jmin (size, (Steinberg::int64) ::kelo::wrappers::maximumVst3StateBytes + 1)));]==])

kelo_mend([==[
                allData.write (buffer, static_cast<size_t> (bytesRead));]==] [==[
                allData.write (buffer, static_cast<size_t> (bytesRead));

                if (allData.getDataSize() > ::kelo::wrappers::maximumVst3StateBytes)
                    return false;]==])

kelo_mend([==[
            for (len = 0; bytesRead > 0 && len < static_cast<int> (block.getSize()); len += bytesRead)
                if (state->read (block.getData(), static_cast<int32> (block.getSize()), &bytesRead) != kResultOk)
                    break;

            if (len == 0)
                return false;]==] [==[
            // A read may give fewer bytes than asked: each one goes on where the last ended,
            // until the state is whole or the stream ends or fails.
            for (len = 0; bytesRead > 0 && len < static_cast<int> (block.getSize()); len += bytesRead)
            {
                const auto asked = static_cast<int32> (static_cast<int> (block.getSize()) - len);
                bytesRead = 0;

                if (state->read (static_cast<char*> (block.getData()) + len, asked, &bytesRead) != kResultOk)
                    break;

                // A stream that says it gave more than it was asked for (or less than
                // nothing) cannot be read on: the state is refused.
                if (bytesRead < 0 || bytesRead > asked)
                    return false;
            }

            if (len == 0)
                return {};

            if ((size_t) len > ::kelo::wrappers::maximumVst3StateBytes)
                return false;]==])

kelo_mend([==[
            loadStateData (block.getData(), (int) block.getSize());
            return true;
        }

        return false;
    }]==] [==[
            return loadStateData (block.getData(), (int) block.getSize());
        }

        return {};
    }]==])

kelo_mend([==[
                if (bytesRead <= 0 || (status != kResultTrue && ! getHostType().isWavelab()))
                    break;]==] [==[
                // More than asked for would be copied from past the buffer: the state is refused.
                if (bytesRead > (Steinberg::int32) bytesPerBlock)
                    return false;

                if (bytesRead <= 0 || (status != kResultTrue && ! getHostType().isWavelab()))
                    break;]==])

kelo_mend([==[
        loadStateData (allData.getData(), (int) dataSize);
        return true;
    }]==] [==[
        return loadStateData (allData.getData(), (int) dataSize);
    }]==])

kelo_mend([==[
            if (! getHostType().isFruityLoops() && readFromMemoryStream (state))
                return kResultTrue;]==] [==[
            if (! getHostType().isFruityLoops())
                if (const auto loaded = readFromMemoryStream (state))
                    return *loaded ? kResultTrue : kResultFalse;]==])

# A value from the host that is no finite number is refused; the parameter keeps its own.
kelo_mend([==[
        audioProcessor = nullptr;

        return EditController::terminate();
    }]==] [==[
        audioProcessor = nullptr;

        return EditController::terminate();
    }

    tresult PLUGIN_API setParamNormalized (Vst::ParamID tag, Vst::ParamValue value) override
    {
        // JUCE's clamp lets NaN through, and the parameter would take it.
        if (! std::isfinite (value))
            return kResultFalse;

        return EditController::setParamNormalized (tag, value);
    }]==])

# process() takes each parameter's last change in the block, as before, and drops one that
# is no finite float.
kelo_mend([==[
                if (const auto change = getPointFromQueue (paramQueue, numPoints - 1))
                {
                    if (auto* param = comPluginInstance->getParamForVSTParamID (vstParamID))
                        setValueAndNotifyIfChanged (*param, (float) change->value);
                }]==] [==[
                if (numPoints > 0)
                {
                    if (const auto change = getPointFromQueue (paramQueue, numPoints - 1))
                    {
                        // As the parameter's float: a double past its range would arrive as infinity.
                        const auto value = (float) change->value;

                        if (auto* param = comPluginInstance->getParamForVSTParamID (vstParamID))
                            if (std::isfinite (value))
                                setValueAndNotifyIfChanged (*param, value);
                    }
                }]==])

# A rate or block length outside what the graph is prepared for is refused, changing nothing.
kelo_mend([==[
        if (canProcessSampleSize (newSetup.symbolicSampleSize) != kResultTrue)
            return kResultFalse;
]==] [==[
        if (canProcessSampleSize (newSetup.symbolicSampleSize) != kResultTrue)
            return kResultFalse;

        if (! ::kelo::wrappers::ProcessSetupLimits::holds (newSetup.sampleRate, newSetup.maxSamplesPerBlock))
            return kResultFalse;
]==])

kelo_mend([==[
    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        if (pluginInstance == nullptr)
            return kResultFalse;
]==] [==[
    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        if (pluginInstance == nullptr)
            return kResultFalse;

        if (data.numSamples < 0)
            return kInvalidArgument;

        // JUCE reads the host's buses as the arrangement and set-up have them, unchecked.
        if (data.symbolicSampleSize != processSetup.symbolicSampleSize
            || ! busesFitArrangement (data.inputs, data.numInputs, bufferMapper.getInputMap())
            || ! busesFitArrangement (data.outputs, data.numOutputs, bufferMapper.getOutputMap()))
            return kInvalidArgument;
]==])

# A block longer than the buffers hold: its changes go with its pieces.
kelo_mend([==[
        if (data.inputParameterChanges != nullptr)
            processParameterChanges (*data.inputParameterChanges);]==] [==[
        if (data.inputParameterChanges != nullptr && data.numSamples <= preparedBlockSize)
            processParameterChanges (*data.inputParameterChanges);]==])

kelo_mend([==[
            if      (processSetup.symbolicSampleSize == Vst::kSample32) processAudio<float>  (data);
            else if (processSetup.symbolicSampleSize == Vst::kSample64) processAudio<double> (data);]==] [==[
            if      (processSetup.symbolicSampleSize == Vst::kSample32) processAudioInPieces<float>  (data);
            else if (processSetup.symbolicSampleSize == Vst::kSample64) processAudioInPieces<double> (data);]==])

kelo_mend([==[
    //==============================================================================
    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)
    {]==] [==[
    //==============================================================================
    // A host may hand a block longer than the maxSamplesPerBlock it set up, which JUCE's
    // buffers, sized for that, cannot take. It is played as consecutive pieces of at most
    // that length, as the host should have sent them: each takes the parameter changes
    // that fall within it. Nothing here allocates.
    template <typename FloatType>
    void processAudioInPieces (Vst::ProcessData& data)
    {
        if (data.numSamples <= preparedBlockSize)
        {
            processAudio<FloatType> (data);
            return;
        }

        if (! pieceInputs.fits (data.inputs, data.numInputs) || ! pieceOutputs.fits (data.outputs, data.numOutputs))
        {
            // More buses or channels than any layout JUCE would play: silence.
            for (Steinberg::int32 b = 0; data.outputs != nullptr && b < data.numOutputs; ++b)
                if (auto** channels = getAudioBusPointer (detail::Tag<FloatType>{}, data.outputs[b]))
                    for (Steinberg::int32 c = 0; c < data.outputs[b].numChannels; ++c)
                        if (channels[c] != nullptr)
                            FloatVectorOperations::clear (channels[c], (size_t) data.numSamples);
            return;
        }

        auto piece = data;
        piece.inputs = pieceInputs.buses.data();
        piece.outputs = pieceOutputs.buses.data();
        pieceChanges.start (data.inputParameterChanges, *comPluginInstance);

        for (Steinberg::int64 start = 0; start < data.numSamples; start += preparedBlockSize)
        {
            piece.numSamples = (Steinberg::int32) jmin ((Steinberg::int64) preparedBlockSize, data.numSamples - start);
            const auto end = start + piece.numSamples;

            // The last piece takes the points at and past the block's end, the first (having
            // no piece before it) those before its start.
            pieceChanges.takeBefore (end == data.numSamples ? std::numeric_limits<Steinberg::int64>::max() : end);

            pieceInputs.pointAt<FloatType> (data.inputs, data.numInputs, start);
            pieceOutputs.pointAt<FloatType> (data.outputs, data.numOutputs, start);
            processAudio<FloatType> (piece);
        }
    }

    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)
    {]==])

kelo_mend([==[
        comPluginInstance = VSTComSmartPtr<JuceAudioProcessor> { new JuceAudioProcessor (pluginInstance) };
]==] [==[
        comPluginInstance = VSTComSmartPtr<JuceAudioProcessor> { new JuceAudioProcessor (pluginInstance) };
        pieceChanges.reserve ((size_t) comPluginInstance->getParamIDs().size());
]==])

kelo_mend([==[
        bufferMapper.prepare (bufferSize);]==] [==[
        preparedBlockSize = bufferSize;
        bufferMapper.prepare (bufferSize);]==])

kelo_mend([==[
    ClientBufferMapper bufferMapper;
]==] [==[
    ClientBufferMapper bufferMapper;

    // The host's buses from a piece's first sample on. Room for more buses and channels
    // than any deliverable has.
    struct PieceBuses
    {
        std::array<Vst::AudioBusBuffers, 8> buses {};
        std::array<float*, 64> floatChannels {};
        std::array<double*, 64> doubleChannels {};

        bool fits (const Vst::AudioBusBuffers* host, Steinberg::int32 numBuses) const noexcept
        {
            if (numBuses <= 0)
                return true;

            if (host == nullptr || (size_t) numBuses > buses.size())
                return false;

            size_t channels = 0;

            for (Steinberg::int32 b = 0; b < numBuses; ++b)
                channels += (size_t) jmax (0, host[b].numChannels);

            return channels <= floatChannels.size();
        }

        // Only for buses that fit.
        template <typename FloatType>
        void pointAt (Vst::AudioBusBuffers* host, Steinberg::int32 numBuses, Steinberg::int64 from) noexcept
        {
            auto& ours = [this]() -> auto&
            {
                if constexpr (std::is_same_v<FloatType, float>)
                    return floatChannels;
                else
                    return doubleChannels;
            }();
            size_t used = 0;

            for (Steinberg::int32 b = 0; b < numBuses; ++b)
            {
                buses[(size_t) b] = host[b];
                auto* hostChannels = getAudioBusPointer (detail::Tag<FloatType>{}, host[b]);

                if (hostChannels == nullptr)
                    continue;

                auto* channels = ours.data() + used;

                for (Steinberg::int32 c = 0; c < host[b].numChannels; ++c)
                    channels[c] = hostChannels[c] != nullptr ? hostChannels[c] + from : nullptr;

                getAudioBusPointer (detail::Tag<FloatType>{}, buses[(size_t) b]) = channels;
                used += (size_t) jmax (0, host[b].numChannels);
            }
        }
    };

    // A direction's buses as the host hands them: an array behind the count, no more buses
    // than the plug-in has, no bus with more channels than its arrangement (a count below
    // zero, as a size, is more than any). Fewer channels, or a bus without buffers, JUCE
    // plays as silence.
    static bool busesFitArrangement (const Vst::AudioBusBuffers* buses, Steinberg::int32 numBuses,
                                     const std::vector<DynamicChannelMapping>& arrangement) noexcept
    {
        if ((size_t) numBuses > arrangement.size() || (numBuses > 0 && buses == nullptr))
            return false;

        for (Steinberg::int32 b = 0; b < numBuses; ++b)
            if ((size_t) buses[b].numChannels > arrangement[(size_t) b].size())
                return false;

        return true;
    }

    // A long block's parameter changes, handed to its pieces in turn. Each queue is read on
    // from where the last piece stopped, so that a block costs its samples plus its points
    // (each read twice at most), not its points once for every piece. A point goes with the
    // first piece that ends past it and every point before it: for points in the order of
    // their offsets, as VST3 has them, a piece takes its own, and the last it takes is in
    // force; as one piece, the last of all, as JUCE takes them. A point the host cannot
    // give stops a search back from the queue's end: no point before it is ever in force,
    // so the queue is read first from its end to the last such point.
    class PieceChanges
    {
    public:
        // On the message thread: room for a queue per parameter.
        void reserve (size_t numParameters) { queues.resize (numParameters); }

        void start (Vst::IParameterChanges* changes, JuceAudioProcessor& processor)
        {
            used = 0;
            due = std::numeric_limits<Steinberg::int64>::max();

            if (changes == nullptr)
                return;

            const auto numQueues = changes->getParameterCount();

            for (Steinberg::int32 i = 0; i < numQueues; ++i)
            {
                auto* queue = changes->getParameterData (i);
                auto* param = queue != nullptr ? processor.getParamForVSTParamID (queue->getParameterId()) : nullptr;

                if (param == nullptr)
                    continue;

                Queue q;
                q.queue = queue;
                q.param = param;
                q.numPoints = queue->getPointCount();

                // A host that hands more queues than there are parameters has the rest taken
                // as a whole block takes them: the last point, before the first piece.
                if (used == queues.size())
                {
                    if (q.numPoints > 0 && read (q, q.numPoints - 1))
                        apply (q);

                    continue;
                }

                q.next = q.numPoints;

                while (q.next > 0 && read (q, q.next - 1))
                    --q.next;

                if (q.next >= q.numPoints)
                    continue;

                queues[used++] = q;
                due = jmin (due, (Steinberg::int64) q.nextOffset);
            }
        }

        // Before a piece: each queue's points before its end; the last one taken is in force.
        void takeBefore (Steinberg::int64 end)
        {
            if (due >= end)
                return;

            due = std::numeric_limits<Steinberg::int64>::max();

            for (size_t i = 0; i < used; ++i)
            {
                auto& q = queues[i];

                if (q.next < q.numPoints && q.nextOffset < end)
                {
                    auto taken = q;

                    while (++q.next < q.numPoints)
                    {
                        // One the host could not give ends the queue.
                        if (! read (q, q.next))
                        {
                            q.numPoints = q.next;
                            break;
                        }

                        if (q.nextOffset >= end)
                            break;

                        taken = q;
                    }

                    apply (taken);
                }

                if (q.next < q.numPoints)
                    due = jmin (due, (Steinberg::int64) q.nextOffset);
            }
        }

    private:
        struct Queue
        {
            Vst::IParamValueQueue* queue = nullptr;
            AudioProcessorParameter* param = nullptr;
            Steinberg::int32 numPoints = 0, next = 0;
            // Point `next`, as last read.
            Steinberg::int32 nextOffset = 0;
            double nextValue = 0.0;
        };

        // A failed read leaves the point read before.
        static bool read (Queue& q, Steinberg::int32 index)
        {
            Steinberg::int32 offset = 0;
            double value = 0.0;

            if (q.queue->getPoint (index, offset, value) != kResultTrue)
                return false;

            q.nextOffset = offset;
            q.nextValue = value;
            return true;
        }

        // As the parameter's float: a double past its range would arrive as infinity.
        static void apply (const Queue& q)
        {
            const auto value = (float) q.nextValue;

            if (std::isfinite (value))
                setValueAndNotifyIfChanged (*q.param, value);
        }

        std::vector<Queue> queues;
        size_t used = 0;
        Steinberg::int64 due = std::numeric_limits<Steinberg::int64>::max();
    };

    // The longest block bufferMapper holds: what the host last set up (at least 1).
    Steinberg::int32 preparedBlockSize = 1;
    PieceBuses pieceInputs, pieceOutputs;
    PieceChanges pieceChanges;
]==])

# setBusArrangements reads a host's arrays without looking, and answers a refusal with
# false, which is kResultOk: no array behind a count, and too many buses, are refused as such.
kelo_mend([==[
        if (numIns > numInputBuses || numOuts > numOutputBuses)
            return false;]==] [==[
        if (numIns > numInputBuses || numOuts > numOutputBuses || numIns < 0 || numOuts < 0
             || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
            return kResultFalse;]==])

kelo_mend_finish()

# kelo_add_wrapper_object(<target> <source>...): JUCE's wrapper sources compiled once for
# every deliverable (products/wrappers, and the state fuzz test in a tree without bundles),
# the deliverable reached only through its identity (products/wrappers/PluginIdentity.h).
# A VST3 wrapper comes from the mended copy above and asks the processor whether it took a
# state. The settings that shape the wrapper's code are every deliverable's.
function(kelo_add_wrapper_object target)
    add_library(${target} OBJECT ${ARGN})
    target_link_libraries(${target} PRIVATE kelo_juce kelo_dsp)
    target_include_directories(${target} BEFORE PRIVATE "${KELO_JUCE_VST3_MENDED_INCLUDE}"
                                                        "${PROJECT_SOURCE_DIR}/products/wrappers")
    target_compile_definitions(${target} PRIVATE
        JucePlugin_Name=::kelo::identity::name
        JucePlugin_VersionString=::kelo::identity::versionString
        JucePlugin_Manufacturer=::kelo::identity::manufacturer
        JucePlugin_ManufacturerWebsite=::kelo::identity::manufacturerWebsite
        JucePlugin_ManufacturerEmail=::kelo::identity::manufacturerEmail
        JucePlugin_Vst3Category=::kelo::identity::vst3Category
        JucePlugin_ManufacturerCode=::kelo::identity::manufacturerCode
        JucePlugin_PluginCode=::kelo::identity::pluginCode
        JucePlugin_VersionCode=::kelo::identity::versionCode
        JucePlugin_VSTUniqueID=JucePlugin_PluginCode
        JucePlugin_Enable_ARA=0
        JucePlugin_IsSynth=0
        JucePlugin_IsMidiEffect=0
        JucePlugin_WantsMidiInput=0
        JucePlugin_ProducesMidiOutput=0
        JucePlugin_EditorRequiresKeyboardFocus=0)
endfunction()
