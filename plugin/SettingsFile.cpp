#include "plugin/SettingsFile.h"

#include "plugin/PresetFolders.h"

#include "dsp/BoundedXml.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
/** The settings file read through a descriptor opened without waiting, so that a FIFO at
    its path cannot hold the message thread until a writer comes. */
class SettingsDescriptorStream : public juce::InputStream
{
public:
    explicit SettingsDescriptorStream (const juce::File& file)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        struct stat status
        {
        };
        if (fd >= 0 && ::fstat (fd, &status) == 0)
        {
            regular = S_ISREG (status.st_mode);
            length = (juce::int64) status.st_size;
        }
    }

    ~SettingsDescriptorStream() override
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool opened() const noexcept { return fd >= 0; }
    bool isRegularFile() const noexcept { return regular; }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return exhausted; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (!regular || ::lseek (fd, (off_t) newPosition, SEEK_SET) != (off_t) newPosition)
            return false;
        position = newPosition;
        exhausted = false;
        return true;
    }

    int read (void* destination, int bytes) override
    {
        if (!regular || bytes <= 0)
            return 0;
        for (;;)
        {
            const auto got = ::read (fd, destination, (size_t) bytes);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                exhausted = true;
                return 0;
            }
            position += got;
            return (int) got;
        }
    }

private:
    int fd;
    bool regular = false;
    bool exhausted = false;
    juce::int64 length = 0;
    juce::int64 position = 0;
};

// The compressed form's first four bytes, as JUCE writes and reads them.
const auto compressedMagic = juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');

/** What is at the settings path, its links not followed. */
enum class SettingsPath
{
    nothing,
    file,
    linkToAFile,
    somethingElse // a FIFO, a device, a socket, a folder, a dangling link or a loop: left alone
};

SettingsPath whatIsAt (const juce::File& file)
{
    const auto* path = file.getFullPathName().toRawUTF8(); // the File's own text, alive with it
    struct stat link
    {
    };
    struct stat target
    {
    };
    if (::lstat (path, &link) != 0)
        return SettingsPath::nothing;
    if (::stat (path, &target) != 0 || !S_ISREG (target.st_mode))
        return SettingsPath::somethingElse;
    return S_ISLNK (link.st_mode) ? SettingsPath::linkToAFile : SettingsPath::file;
}

/** The values in the form JUCE writes, to a file beside the link's final target that is then
    renamed over it: the target is replaced whole, and every link leading there stays. */
bool writeThrough (const juce::File& link, const juce::StringPairArray& values)
{
    auto* resolved = ::realpath (link.getFullPathName().toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return false;
    const auto target = juce::File (juce::String::fromUTF8 (resolved));
    ::free (resolved);

    juce::TemporaryFile temporary (target);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (!out.openedOk())
            return false;
        out.writeInt ((int) compressedMagic);
        {
            juce::GZIPCompressorOutputStream zipped (out, 9);
            zipped.writeInt (values.size());
            for (int i = 0; i < values.size(); ++i)
            {
                zipped.writeString (values.getAllKeys()[i]);
                zipped.writeString (values.getAllValues()[i]);
            }
        }
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

// Ours holds two short values in about 40 bytes; more than this inflated is not ours.
constexpr juce::int64 maximumSettingsBytes = 64 << 10;
constexpr int maximumSettingsValues = 256;

/** Whether the stream, just past the compressed form's magic, holds what our plug-ins
    write there, read to its end as JUCE reads it: a count, then that many pairs of
    zero-ended UTF-8 strings with a key that is not empty, and nothing after. */
bool holdsCompressedSettings (juce::InputStream& in)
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
    SettingsDescriptorStream in (file);
    // Neither read nor moved nor written over: what is there stays as it is, and the
    // settings start from their defaults and live in memory. Something that cannot be
    // opened (no rights to read, a dangling link, a loop) is never written even once it
    // can: it may hold what the user saved.
    if (!in.opened())
        return whatIsAt (file) == SettingsPath::nothing ? file : juce::File();
    if (!in.isRegularFile())
        return {};
    if (in.getTotalLength() == 0)
        return file;
    // JUCE reads any other form as XML text, and only its first 8 KB, before anything of
    // ours sees it: so only the form our plug-ins write is read.
    if (in.readInt() == (int) compressedMagic && holdsCompressedSettings (in))
        return file;

    // Kept beside it, never lost; the settings start from their defaults.
    file.moveFileTo (file.getSiblingFile (file.getFileName() + ".unreadable").getNonexistentSibling (false));
    return file;
}

SettingsFile::SettingsFile()
    : juce::PropertiesFile (setAsideIfUnreadable (getSettingsFileLocation()), getOptions())
{
}

void SettingsFile::propertyChanged()
{
    // A FIFO or device put in the file's place since it was read is kept too (JUCE would
    // rename its new file over it); the change stays in memory. A link to a file is written
    // through, as JUCE would replace the link itself.
    const auto at = getFile() == juce::File() ? SettingsPath::somethingElse : whatIsAt (getFile());
    if (at == SettingsPath::nothing || at == SettingsPath::file)
    {
        juce::PropertiesFile::propertyChanged();
        return;
    }
    if (at == SettingsPath::linkToAFile)
    {
        const juce::ScopedLock sl (getLock());
        writeThrough (getFile(), getAllProperties());
    }
    // Never saved by JUCE, not even when the object goes.
    setNeedsToBeSaved (false);
    sendChangeMessage();
}

SettingsFile::~SettingsFile()
{
    const juce::ScopedLock sl (instanceLock);

    if (instance == this)
        instance = nullptr;
}
