// JUCE's standalone application and window for every deliverable, built once: the
// name and version come from the deliverable's StandaloneIdentity.cpp.
namespace kelo
{
extern const char* const standaloneName;
extern const char* const standaloneVersion;
} // namespace kelo

#include <juce_audio_plugin_client/juce_audio_plugin_client_Standalone.cpp>
