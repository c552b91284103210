#include "plugin/SettingsFile.h"

#include "plugin/PresetFolders.h"

#include "dsp/BoundedXml.h"

#include <cstring>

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

namespace
{
// Ours holds two short values in about 40 bytes; more than this inflated is not ours.
constexpr juce::int64 maximumSettingsBytes = 64 << 10;
constexpr int maximumSettingsValues = 256;

/** Whether the stream, just past the compressed form's magic, holds what our plug-ins
    write there, read to its end as JUCE reads it: a count, then that many pairs of
    zero-ended UTF-8 strings with a key that is not empty, and nothing after. */
bool holdsCompressedSettings (juce::FileInputStream& in)
{
    juce::SubregionStream compressed (&in, 4, -1, false);
    juce::GZIPDecompressorInputStream gzip (compressed);
    juce::MemoryBlock block;
    const auto size = (size_t) gzip.readIntoMemoryBlock (block, (ssize_t) maximumSettingsBytes + 1);
    if (size < 4 || size > (size_t) maximumSettingsBytes)
        return false;

    const auto* bytes = static_cast<const char*> (block.getData());
    const auto count = (int) juce::ByteOrder::littleEndianInt (bytes);
    if (count < 0 || count > maximumSettingsValues)
        return false;
    size_t pos = 4;
    for (int i = 0; i < 2 * count; ++i)
    {
        const auto* end = static_cast<const char*> (std::memchr (bytes + pos, 0, size - pos));
        if (end == nullptr)
            return false;
        const auto length = (size_t) (end - (bytes + pos));
        if ((i % 2 == 0 && length == 0) || !zufx::BoundedXml::isValidUtf8 (bytes + pos, length))
            return false;
        pos += length + 1;
    }
    return pos == size;
}
} // namespace

juce::File SettingsFile::setAsideIfUnreadable (const juce::File& file)
{
    // JUCE reads any other form as XML text, and only its first 8 KB, before anything of
    // ours sees it: so only the form our plug-ins write is read.
    juce::FileInputStream in (file);
    if (!in.openedOk() || in.getTotalLength() == 0)
        return file;
    if (in.readInt() == (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P') && holdsCompressedSettings (in))
        return file;

    // Kept beside it, never lost; the settings start from their defaults.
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
