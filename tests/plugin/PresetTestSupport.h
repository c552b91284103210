#pragma once

#include "plugin/PresetManager.h"

#include "TestProductProcessor.h"

#include <cstdint>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace kelotest
{
/** Records what a preset manager tells its views. */
struct RecordingPresetListener : PresetChangeListener
{
    void currentPresetChanged (PresetInfo info) override { current.push_back (info); }
    void presetModifiedChanged (bool isModified) override { modified.push_back (isModified); }
    void presetListChanged() override { ++listChanges; }
    void presetLoadFailed (const juce::String& message) override { errors.add (message); }

    std::vector<PresetInfo> current;
    std::vector<bool> modified;
    int listChanges = 0;
    juce::StringArray errors;
};

/** A test product after init, with its preset manager. */
inline std::unique_ptr<TestProductProcessor> makeInitialisedProcessor()
{
    auto processor = std::make_unique<TestProductProcessor>();
    processor->init();
    return processor;
}

/** Sets a parameter as a host or a widget would (value and notifications). */
inline void setNormalised (juce::AudioProcessorParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (value);
}

/** Empties both preset folders and lets the watcher (if any) catch up. */
void clearPresetFolders();

/** For its lifetime this thread meets file permissions even as root (which otherwise
    writes into read-only folders): the capabilities that override them are dropped. */
class ScopedFilePermissionsEnforced
{
public:
    ScopedFilePermissionsEnforced();
    ~ScopedFilePermissionsEnforced();

private:
    bool dropped = false;
    std::uint32_t saved[2][3]{};
};

/** Files this process writes stop at bytes (RLIM_INFINITY: no limit again); a write past
    it fails with EFBIG instead of raising SIGXFSZ. */
void limitFileSize (rlim_t bytes);

/** Every fsync of this program fails with error from now on (0: none fails again). The
    program links with --wrap=fsync, so that the preset writer's own calls come here. */
void failSyncs (int error);

/** Names of the list's entries in list order. */
juce::StringArray namesOf (const juce::Array<PresetInfo>& presets);
} // namespace kelotest
