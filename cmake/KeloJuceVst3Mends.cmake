# JUCE 7.0.5's VST3 wrapper reads a host's state in two ways that lose it or read past it:
# - setState() reads a sized stream into the start of its block on every read(), so a host
#   stream that gives fewer bytes per read than asked (as IBStream allows) leaves the
#   state's start overwritten by its end; the plug-in then refuses it, and setState()
#   still answers kResultOk, as it does for every state whatever the plug-in made of it.
# - A state ending in the private-data mark with a private size beyond the data wraps the
#   plug-in's share round, and the plug-in is handed bytes past the host's.
# The kelo_vst3_wrapper object library compiles the wrapper from a copy of the module in
# which each read goes on where the last ended, a private size beyond the data refuses the
# state, and setState() answers kResultFalse when the plug-in refused what it was given
# (kelo::wrappers::loadPluginState, products/wrappers/PluginStateLoad.h, tells).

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

                if (state->read (static_cast<char*> (block.getData()) + len, asked, &bytesRead) != kResultOk
                     || bytesRead < 0 || bytesRead > asked)
                    break;
            }

            if (len == 0)
                return {};]==])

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
                if (bytesRead <= 0 || bytesRead > (Steinberg::int32) bytesPerBlock
                     || (status != kResultTrue && ! getHostType().isWavelab()))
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
