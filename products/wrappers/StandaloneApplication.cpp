// JUCE's standalone application and window, built once for every deliverable.
#include "PluginIdentity.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client_Standalone.cpp>
