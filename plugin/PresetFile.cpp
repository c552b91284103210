#include "plugin/PresetFile.h"

#include "plugin/PresetException.h"

#include "dsp/BoundedXml.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
juce::String parseError (const juce::File& file, const juce::String& cause)
{
    return "Error when parsing '" + file.getFullPathName() + "': " + cause;
}

juce::String systemError (int error)
{
    return juce::String (std::strerror (error));
}

/** Why the file cannot be opened: a link whose target is missing says so. */
juce::String openFailure (const juce::File& file, int error)
{
    struct stat link
    {
    };
    if (error == ENOENT && ::lstat (file.getFullPathName().toRawUTF8(), &link) == 0 && S_ISLNK (link.st_mode))
        return "dangling link (its target does not exist)";
    if (error == ENOENT)
        return "the file does not exist";
    return "unreadable (" + systemError (error) + ")";
}

// What a state cannot hold: a character reference to it is refused.
bool isOutsideUnicode (juce::juce_wchar c) noexcept
{
    return (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff;
}

/** Closes the descriptor on the way out. */
struct Descriptor
{
    explicit Descriptor (int d)
        : fd (d)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    int release() noexcept { return std::exchange (fd, -1); }
    int fd;
};
} // namespace

namespace PresetFile
{
juce::File partialFileFor (const juce::File& file)
{
    // Unique across processes (the id) and threads (the count); a file left by a crashed
    // process of the same id is stepped over, as the write opens with O_EXCL.
    static std::atomic<unsigned> count{0};
    const auto unique = "." + juce::String ((int) ::getpid()) + "." + juce::String (count++) + partialSuffix;
    const auto named = file.getFileName() + unique;

    // The longest preset names leave no room for the preset's name in the partial one.
    return file.getSiblingFile (named.getNumBytesAsUTF8() <= maximumFileNameBytes ? named : unique);
}

bool isBeingWritten (const juce::String& fileName)
{
    if (fileName.endsWith (partialSuffix))
        return true;

    // Only the hidden kind: a visible name of that shape is one a user may type
    // ("Bass_temp1", "Vox_tempbeef"), and hiding it would lose the preset.
    if (!fileName.startsWithChar ('.'))
        return false;

    // JUCE's TemporaryFile names the file being written after its target:
    // name + "_temp" + a random number in lower-case hex without leading zeros + the
    // target's extension; when that is taken, a count follows, as "2", "_2" or "(2)".
    const auto stem = fileName.upToLastOccurrenceOf (".", false, false);
    const juce::String marker ("_temp");
    const auto at = stem.lastIndexOf (marker);

    if (at < 0)
        return false;

    const auto tail = stem.substring (at + marker.length());
    const auto hex = tail.initialSectionContainingOnly ("0123456789abcdef");
    const auto count = tail.substring (hex.length());

    // Past the eighth digit only a count appended straight to the number.
    if (hex.isEmpty() || !hex.substring (8).containsOnly ("0123456789"))
        return false;

    if (count.isEmpty())
        return true;

    const auto number = count.startsWithChar ('_')                               ? count.substring (1)
                        : count.startsWithChar ('(') && count.endsWithChar (')') ? count.substring (1, count.length() - 1)
                                                                                 : juce::String();
    return number.isNotEmpty() && number.containsOnly ("0123456789");
}

bool isUsableFileName (const char* bytes, size_t numBytes)
{
    for (size_t i = 0; i < numBytes;)
    {
        const auto lead = (unsigned char) bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The sequence's length by its lead byte, and the least value of that length.
        const auto extra = lead >= 0xc2 && lead <= 0xdf ? 1 : lead >= 0xe0 && lead <= 0xef ? 2
                                                          : lead >= 0xf0 && lead <= 0xf7   ? 3
                                                                                           : 0;
        if (extra == 0 || numBytes - i <= (size_t) extra)
            return false;

        auto value = (juce::uint32) lead & (0x3fu >> extra);
        for (int k = 1; k <= extra; ++k)
        {
            const auto next = (unsigned char) bytes[i + (size_t) k];
            if ((next & 0xc0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3fu);
        }

        if ((extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000))
            return false;
        i += (size_t) extra + 1;
    }
    return true;
}

juce::String textOfBytes (const std::string& bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

bool hasCodePointOutsideUnicode (const juce::String& name)
{
    for (auto c : name)
        if (isOutsideUnicode (c))
            return true;
    return false;
}

juce::String cleanName (const juce::String& name)
{
    if (!hasCodePointOutsideUnicode (name))
        return name;

    juce::String clean;
    clean.preallocateBytes (name.getNumBytesAsUTF8() + 4);
    for (auto c : name)
        clean += isOutsideUnicode (c) ? replacementCharacter : c;
    return clean;
}

bool isControlCharacter (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

namespace
{
// A U+FFFD the name itself holds is spelled out too: else "Lit\uFFFD (ED A0 80)" on disk
// would read like the label of "Lit" and the bytes ED A0 80.
bool unreadable (juce::juce_wchar c) noexcept
{
    return isOutsideUnicode (c) || isControlCharacter (c) || c == replacementCharacter;
}
} // namespace

juce::String readableName (const juce::String& name)
{
    juce::String readable;
    readable.preallocateBytes (name.getNumBytesAsUTF8() + 4);
    for (auto c : name)
        readable += unreadable (c) ? replacementCharacter : c;
    return readable;
}

juce::String labelOf (const juce::String& name)
{
    // The bytes are the ones on disk: JUCE keeps a surrogate's sequence unchanged.
    juce::StringArray replaced;
    for (auto c : name)
    {
        if (!unreadable (c))
            continue;
        char bytes[8] = {};
        juce::CharPointer_UTF8 (bytes).write (c);
        juce::StringArray hex;
        for (int i = 0; bytes[i] != 0; ++i)
            hex.add (juce::String::toHexString ((int) (unsigned char) bytes[i]).paddedLeft ('0', 2).toUpperCase());
        replaced.add (hex.joinIntoString (" "));
    }
    return replaced.isEmpty() ? name : readableName (name) + " (" + replaced.joinIntoString (", ") + ")";
}

juce::String escapeRelativePath (const juce::String& relativePath)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (relativePath.toRawUTF8());
    const auto numBytes = relativePath.getNumBytesAsUTF8();
    std::string escaped;
    escaped.reserve (numBytes);

    for (size_t i = 0; i < numBytes;)
    {
        const auto lead = bytes[i];
        const size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2
                                            : lead < 0xf0   ? 3
                                                            : 4;
        const auto keep = lead >= 0x20 && lead != 0x7f && lead != '%' && length <= numBytes - i && zufx::BoundedXml::isValidUtf8 (reinterpret_cast<const char*> (bytes + i), length);
        if (keep)
        {
            escaped.append (reinterpret_cast<const char*> (bytes + i), length);
            i += length;
            continue;
        }
        static constexpr char digits[] = "0123456789ABCDEF";
        escaped += '%';
        escaped += digits[lead >> 4];
        escaped += digits[lead & 15];
        ++i;
    }
    return juce::String::fromUTF8 (escaped.data(), (int) escaped.size());
}

juce::StringArray unescapeRelativePath (const juce::String& recorded)
{
    const auto* text = recorded.toRawUTF8();
    const auto numBytes = recorded.getNumBytesAsUTF8();
    juce::StringArray components;
    std::string component;

    auto finish = [&]
    {
        if (component.empty() || component == "." || component == ".." || !isUsableFileName (component.data(), component.size()))
            return false;
        components.add (textOfBytes (component));
        component.clear();
        return true;
    };

    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto c = text[i];
        if (c == '/')
        {
            if (!finish())
                return {};
            continue;
        }
        if (c != '%')
        {
            component += c;
            continue;
        }
        const auto high = i + 2 < numBytes ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[i + 1]) : -1;
        const auto low = i + 2 < numBytes ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[i + 2]) : -1;
        const auto byte = (char) (high * 16 + low);
        if (high < 0 || low < 0 || byte == 0 || byte == '/')
            return {};
        component += byte;
        i += 2;
    }
    if (!finish())
        return {};
    return components;
}

juce::File childOf (const juce::File& folder, const juce::String& name)
{
    // getChildFile takes a leading '~' for a home folder; after "./" it takes the name as it is.
    return folder.getChildFile ("./" + name);
}

std::unique_ptr<juce::XmlElement> read (const juce::File& file)
{
    // Opened without waiting: a FIFO would otherwise block here until a writer came.
    const Descriptor descriptor (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (descriptor.fd < 0)
        throw PresetException (parseError (file, openFailure (file, errno)));

    struct stat status
    {
    };
    if (::fstat (descriptor.fd, &status) != 0)
        throw PresetException (parseError (file, "unreadable (" + systemError (errno) + ")"));
    if (!S_ISREG (status.st_mode))
        throw PresetException (parseError (file, "not a regular file"));
    if (status.st_size > maximumBytes)
        throw PresetException (parseError (file, "too large (" + juce::String ((juce::int64) status.st_size) + " bytes; a preset has at most " + juce::String (maximumBytes) + ")"));

    // One byte more than the cap is asked for, so that a file grown since is noticed; room
    // for zeros after the text, where decoding a cut-off UTF-8 sequence stops.
    const auto limit = (size_t) maximumBytes + 1;
    juce::MemoryBlock bytes (limit + 4);
    size_t total = 0;
    while (total < limit)
    {
        const auto got = ::read (descriptor.fd, static_cast<char*> (bytes.getData()) + total, limit - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw PresetException (parseError (file, "unreadable (" + systemError (errno) + ")"));
        if (got == 0)
            break;
        total += (size_t) got;
    }
    if (total > (size_t) maximumBytes)
        throw PresetException (parseError (file, "too large (more than " + juce::String (maximumBytes) + " bytes)"));

    if (total == 0)
        throw PresetException (parseError (file, "the file is empty"));
    std::memset (static_cast<char*> (bytes.getData()) + total, 0, 4);
    // Decoded as JUCE reads a file (a byte-order mark says UTF-16), then checked
    // before JUCE's parser, which can loop or recurse without limit on hostile text.
    const auto text = juce::String::createStringFromData (bytes.getData(), (int) total);
    juce::String reason;
    auto root = zufx::BoundedXml::parse (text, &reason);
    if (root == nullptr)
        throw PresetException (parseError (file, reason));
    return root;
}

void write (const juce::XmlElement& xml, const juce::File& file, const std::function<void()>& beforeReplace, int folderDescriptor)
{
    auto failure = [&file] (const juce::String& cause)
    { return PresetException ("Couldn't write to file '" + file.getFullPathName() + "': " + cause); };

    const auto folder = file.getParentDirectory();
    if (folderDescriptor < 0 && !folder.isDirectory())
        throw failure ("the folder does not exist");

    // Each step names the file in its folder: by descriptor when given, else by path.
    const auto at = folderDescriptor >= 0 ? folderDescriptor : AT_FDCWD;
    const auto nameIn = [folderDescriptor] (const juce::File& f)
    { return (folderDescriptor >= 0 ? f.getFileName() : f.getFullPathName()).toStdString(); };

    juce::MemoryOutputStream text;
    xml.writeTo (text);

    // Written whole under a name the watcher does not list, then renamed over the preset:
    // a scan during the write never lists the partial file, and a write cut short (a full
    // disk, a quota, a size limit, a share that drops) leaves the old preset as it was.
    // The partial file is this write's own (O_EXCL), so that another writer of the same
    // preset, in this process or another, can neither truncate it nor rename it away:
    // each publishes a whole file and the last rename wins.
    // Every count is checked: a short write is a failure, not a smaller file.
    std::string partialPath;
    Descriptor descriptor (-1);

    for (int attempt = 0; descriptor.fd < 0; ++attempt)
    {
        partialPath = nameIn (partialFileFor (file));
        descriptor.fd = ::openat (at, partialPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (descriptor.fd < 0 && (errno != EEXIST || attempt == 100))
            throw failure (errno == EACCES || errno == EROFS ? juce::String ("read-only folder")
                                                             : "the file could not be created (" + systemError (errno) + ")");
    }

    auto abandon = [&] (const juce::String& cause)
    {
        ::unlinkat (at, partialPath.c_str(), 0);
        return failure (cause);
    };

    auto* data = static_cast<const char*> (text.getData());
    for (auto left = text.getDataSize(); left > 0;)
    {
        const auto written = ::write (descriptor.fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw abandon ("the data could not be written (" + systemError (written < 0 ? errno : EIO) + ")");
        data += written;
        left -= (size_t) written;
    }

    if (::fsync (descriptor.fd) != 0)
        throw abandon ("the data could not be stored (" + systemError (errno) + ")");
    if (::close (descriptor.release()) != 0)
        throw abandon ("the file could not be closed (" + systemError (errno) + ")");

    if (beforeReplace)
        beforeReplace();

    if (::renameat (at, partialPath.c_str(), at, nameIn (file).c_str()) != 0)
    {
        const auto error = errno;
        ::unlinkat (at, partialPath.c_str(), 0);
        throw failure (error == EISDIR ? juce::String ("a folder has that name")
                                       : "the file could not be replaced (" + systemError (error) + ")");
    }

    // The new name reaches the disk with the folder; the file is complete whatever happens to that.
    if (folderDescriptor >= 0)
    {
        ::fsync (folderDescriptor);
        return;
    }
    const Descriptor directory (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.fd >= 0)
        ::fsync (directory.fd);
}
} // namespace PresetFile
