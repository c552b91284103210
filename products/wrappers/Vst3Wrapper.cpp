// JUCE's VST3 wrapper, built once for every deliverable.
#include "PluginIdentity.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
