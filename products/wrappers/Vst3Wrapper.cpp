// JUCE's VST3 wrapper, built once for every deliverable, from the mended copy of its
// module (cmake/KeloJuceVst3Mends.cmake), which calls loadPluginState and holds a host's
// set-up to ProcessSetupLimits.
#include "PluginIdentity.h"
#include "PluginStateLoad.h"
#include "ProcessSetupLimits.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
