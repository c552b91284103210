#pragma once

#include "plugin/PresetManager.h"

#include "TestProductProcessor.h"

#include <memory>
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

/** Names of the list's entries in list order. */
juce::StringArray namesOf (const juce::Array<PresetInfo>& presets);
} // namespace kelotest
