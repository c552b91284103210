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
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_vst3_from}/${_vst3_mended_file}")

file(READ "${_vst3_from}/${_vst3_mended_file}" _vst3_text)
string(REPLACE "\r\n" "\n" _vst3_text "${_vst3_text}")

# Replaces `old` by `new`, where `old` must occur exactly once: a JUCE that no longer has
# the code fails here rather than building unmended.
macro(_kelo_vst3_mend old new)
    string(FIND "${_vst3_text}" "${old}" _first)
    string(FIND "${_vst3_text}" "${old}" _last REVERSE)
    if (_first EQUAL -1 OR NOT _first EQUAL _last)
        message(FATAL_ERROR "JUCE's ${_vst3_mended_file} does not have, exactly once, the code that "
                            "cmake/KeloJuceVst3Mends.cmake mends:\n${old}")
    endif()
    string(REPLACE "${old}" "${new}" _vst3_text "${_vst3_text}")
endmacro()

# setStateInformation says whether the plug-in took the state.
_kelo_vst3_mend([==[
    void setStateInformation (const void* data, int sizeAsInt)
    {]==] [==[
    bool setStateInformation (const void* data, int sizeAsInt)
    {]==])

_kelo_vst3_mend([==[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);]==] [==[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // The mark, the size, the private data and the zero before it must lie
                // within the state, or the plug-in's share would wrap round.
                const auto trailerSize = jucePrivDataIdentifierSize + 2 * sizeof (uint64);

                if (size < trailerSize || privateDataSize > size - trailerSize)
                    return false;

                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);]==])

_kelo_vst3_mend([==[
        if (size > 0)
            pluginInstance->setStateInformation (data, static_cast<int> (size));
    }]==] [==[
        return size > 0 && ::kelo::wrappers::loadPluginState (*pluginInstance, data, static_cast<int> (size));
    }]==])

_kelo_vst3_mend([==[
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
_kelo_vst3_mend([==[
    bool readFromMemoryStream (IBStream* state)
    {]==] [==[
    std::optional<bool> readFromMemoryStream (IBStream* state)
    {]==])

_kelo_vst3_mend([==[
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

_kelo_vst3_mend([==[
            loadStateData (block.getData(), (int) block.getSize());
            return true;
        }

        return false;
    }]==] [==[
            return loadStateData (block.getData(), (int) block.getSize());
        }

        return {};
    }]==])

_kelo_vst3_mend([==[
                if (bytesRead <= 0 || (status != kResultTrue && ! getHostType().isWavelab()))
                    break;]==] [==[
                if (bytesRead <= 0 || bytesRead > (Steinberg::int32) bytesPerBlock
                     || (status != kResultTrue && ! getHostType().isWavelab()))
                    break;]==])

_kelo_vst3_mend([==[
        loadStateData (allData.getData(), (int) dataSize);
        return true;
    }]==] [==[
        return loadStateData (allData.getData(), (int) dataSize);
    }]==])

_kelo_vst3_mend([==[
            if (! getHostType().isFruityLoops() && readFromMemoryStream (state))
                return kResultTrue;]==] [==[
            if (! getHostType().isFruityLoops())
                if (const auto loaded = readFromMemoryStream (state))
                    return *loaded ? kResultTrue : kResultFalse;]==])

set(_vst3_mended_path "${_vst3_to}/${_vst3_mended_file}")
set(_vst3_written "")
if (EXISTS "${_vst3_mended_path}")
    file(READ "${_vst3_mended_path}" _vst3_written)
endif()
if (NOT _vst3_written STREQUAL _vst3_text)
    file(WRITE "${_vst3_mended_path}" "${_vst3_text}")
endif()
