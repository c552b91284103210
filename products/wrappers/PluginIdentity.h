#pragma once

// A deliverable's identity as JUCE's plug-in wrappers use it. The wrappers compile
// once for every deliverable (products/wrappers/CMakeLists.txt), with these in
// place of the JucePlugin_* settings; each plug-in format target defines them in
// PluginIdentity.cpp from its own settings.
namespace kelo::identity
{
extern const char* const name;
extern const char* const versionString;
extern const char* const manufacturer;
extern const char* const manufacturerWebsite;
extern const char* const manufacturerEmail;
extern const char* const vst3Category;
extern const unsigned int manufacturerCode;
extern const unsigned int pluginCode;
extern const unsigned int versionCode;
} // namespace kelo::identity
