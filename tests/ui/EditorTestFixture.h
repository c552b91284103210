#pragma once

#include "MinimalEditor.h"
#include "TestProductProcessor.h"

#include "plugin/PresetDirectoryWatcher.h"
#include "plugin/PresetFolders.h"
#include "plugin/SettingsFile.h"
#include "support/TestHelpers.h"
#include "ui/DesktopServices.h"
#include "ui/ResizableEditor.h"

#include <gtest/gtest.h>

namespace kelotest
{
using MinimalWrapper = ResizableEditor<MinimalEditor>;

/** The test product with the minimal editor inside the wrapper, fresh settings, an
    empty user preset folder, and the desktop's message boxes, files and web pages
    recorded instead of opened. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetSettings();
        clearUserPresets();
        product = std::make_unique<TestProductProcessor>();
        product->init();
    }

    void TearDown() override
    {
        wrappers.clear();
        product.reset();
        clearUserPresets();
        resetSettings();
        pumpMessages (5);
    }

    MinimalEditor& openEditor()
    {
        wrappers.push_back (std::make_unique<MinimalWrapper> (*product));
        return wrappers.back()->getEditor();
    }

    static void resetSettings()
    {
        auto& settings = *SettingsFile::getInstance();
        settings.removeValue (SettingsFile::uiScaleKey);
        settings.setValue (SettingsFile::firstRunKey, false);
        pumpMessages (5);
    }

    static void clearUserPresets()
    {
        PresetFolders::getUserPresetFolder().deleteRecursively();
        if (auto* watcher = PresetDirectoryWatcher::getInstanceWithoutCreating())
            watcher->update();
        pumpMessages (5);
    }

    /** Writes a user preset file for the product as the manager would, then rescans. */
    void saveUserPreset (const juce::String& name)
    {
        product->presetManager->savePreset (name);
        pumpMessages (5);
    }

    /** The list's names in order, joined with commas. */
    juce::String presetNames() const
    {
        juce::StringArray names;
        for (const auto& p : product->presetManager->getPresets())
            names.add (p.name);
        return names.joinIntoString (",");
    }

    std::unique_ptr<TestProductProcessor> product;
    std::vector<std::unique_ptr<MinimalWrapper>> wrappers;

    std::vector<DesktopServices::MessageBox> boxes;
    juce::Array<juce::File> openedFiles;
    juce::StringArray openedPages;
    DesktopServices::ScopedHandlers desktop{
        {[this] (const juce::File& f)
         { openedFiles.add (f); return true; },
         [this] (const juce::URL& u)
         { openedPages.add (u.toString (false)); return true; },
         [this] (const DesktopServices::MessageBox& b)
         { boxes.push_back (b); }}};
};
} // namespace kelotest
