#include "PluginIdentity.h"

// The shared wrappers are built for an effect without MIDI, on the default bus
// configuration: a deliverable set up otherwise would need wrappers of its own.
static_assert (!JucePlugin_IsSynth && !JucePlugin_WantsMidiInput && !JucePlugin_ProducesMidiOutput && !JucePlugin_IsMidiEffect && !JucePlugin_Enable_ARA,
               "the shared plug-in wrappers serve effects without MIDI or ARA");
#ifdef JucePlugin_PreferredChannelConfigurations
#error "the shared plug-in wrappers take the bus layouts from the processor, not from preferred channel configurations"
#endif

namespace kelo::identity
{
const char* const name = JucePlugin_Name;
const char* const versionString = JucePlugin_VersionString;
const char* const manufacturer = JucePlugin_Manufacturer;
const char* const manufacturerWebsite = JucePlugin_ManufacturerWebsite;
const char* const manufacturerEmail = JucePlugin_ManufacturerEmail;
const char* const vst3Category = JucePlugin_Vst3Category;
const unsigned int manufacturerCode = JucePlugin_ManufacturerCode;
const unsigned int pluginCode = JucePlugin_PluginCode;
const unsigned int versionCode = JucePlugin_VersionCode;
} // namespace kelo::identity
