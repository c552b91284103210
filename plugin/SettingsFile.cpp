#include "plugin/SettingsFile.h"

#include "plugin/PresetFolders.h"

SettingsFile* SettingsFile::instance = nullptr;
juce::CriticalSection SettingsFile::instanceLock;
bool SettingsFile::creating = false;

SettingsFile* SettingsFile::getInstance()
{
    const juce::ScopedLock sl (instanceLock);

    if (instance == nullptr && !creating)
    {
        const juce::ScopedValueSetter<bool> creatingNow (creating, true);
        instance = new SettingsFile();
    }

    return instance;
}

juce::PropertiesFile::Options SettingsFile::getOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = fileNameSuffix;
    options.folderName = folderName;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 0;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    options.processLock = nullptr;
    return options;
}

juce::File SettingsFile::getSettingsFileLocation()
{
    // JUCE's own default puts Linux settings straight under ~, so the folder is chosen here.
    return PresetFolders::getApplicationSupportFolder (PresetFolders::Scope::user)
        .getChildFile (folderName)
        .getChildFile (juce::String (applicationName) + fileNameSuffix);
}

SettingsFile::SettingsFile()
    : juce::PropertiesFile (getSettingsFileLocation(), getOptions())
{
}

SettingsFile::~SettingsFile()
{
    const juce::ScopedLock sl (instanceLock);

    if (instance == this)
        instance = nullptr;
}
