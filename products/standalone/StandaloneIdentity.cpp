// A deliverable's name and version for the shared standalone application, compiled
// into each Standalone target with that deliverable's JucePlugin_* definitions.
namespace kelo
{
extern const char* const standaloneName;
extern const char* const standaloneVersion;

const char* const standaloneName = JucePlugin_Name;
const char* const standaloneVersion = JucePlugin_VersionString;
} // namespace kelo
