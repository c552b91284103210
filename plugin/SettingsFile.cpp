#include "plugin/SettingsFile.h"

#include "plugin/PresetFolders.h"

#include "dsp/BoundedXml.h"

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

juce::File SettingsFile::setAsideIfUnreadable (const juce::File& file)
{
    // JUCE reads a file without its binary magic as XML, before anything of ours sees it.
    juce::FileInputStream in (file);
    if (!in.openedOk() || in.getTotalLength() == 0)
        return file;
    const auto magic = in.readInt();
    if (magic == juce::ByteOrder::makeInt ('C', 'P', 'R', 'P') || magic == juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'))
        return file;

    auto readable = in.getTotalLength() <= (juce::int64) zufx::BoundedXml::maximumBytes;
    if (readable)
    {
        juce::MemoryBlock bytes;
        in.setPosition (0);
        in.readIntoMemoryBlock (bytes);
        const auto size = (int) bytes.getSize();
        bytes.append ("\0\0\0\0", 4); // where decoding a cut-off UTF-8 sequence stops
        const auto text = juce::String::createStringFromData (bytes.getData(), size);
        readable = zufx::BoundedXml::check (text.toRawUTF8(), text.getNumBytesAsUTF8()).isEmpty();
    }
    // Kept beside it, never lost; the settings start from their defaults.
    if (!readable)
        file.moveFileTo (file.getSiblingFile (file.getFileName() + ".unreadable").getNonexistentSibling (false));
    return file;
}

SettingsFile::SettingsFile()
    : juce::PropertiesFile (setAsideIfUnreadable (getSettingsFileLocation()), getOptions())
{
}

SettingsFile::~SettingsFile()
{
    const juce::ScopedLock sl (instanceLock);

    if (instance == this)
        instance = nullptr;
}
