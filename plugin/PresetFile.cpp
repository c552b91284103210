#include "plugin/PresetFile.h"

#include "plugin/PresetException.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    int fd;
};
} // namespace

namespace PresetFile
{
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

    // One byte more than the cap is asked for, so that a file grown since is noticed.
    juce::MemoryBlock bytes ((size_t) maximumBytes + 1);
    size_t total = 0;
    while (total < bytes.getSize())
    {
        const auto got = ::read (descriptor.fd, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);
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

    juce::XmlDocument document (juce::String::createStringFromData (bytes.getData(), (int) total));
    auto root = document.getDocumentElement();
    if (root == nullptr)
    {
        const auto reason = document.getLastParseError();
        throw PresetException (parseError (file, reason.isNotEmpty() ? reason : juce::String (total == 0 ? "the file is empty" : "no XML element in the file")));
    }
    return root;
}

void write (const juce::XmlElement& xml, const juce::File& file)
{
    auto failure = [&file] (const juce::String& cause)
    { return PresetException ("Couldn't write to file '" + file.getFullPathName() + "': " + cause); };

    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory())
        throw failure ("the folder does not exist");
    if (!folder.hasWriteAccess())
        throw failure ("read-only folder");

    // Written under a name the watcher does not list, then renamed: a scan during the
    // write must not list JUCE's temporary file as a preset of its own.
    const auto partial = file.getSiblingFile (file.getFileName() + ".saving");
    if (!xml.writeTo (partial))
    {
        partial.deleteFile();
        throw failure ("the data could not be written (disk full?)");
    }
    if (!partial.moveFileTo (file))
    {
        partial.deleteFile();
        throw failure (file.isDirectory() ? "a folder has that name" : "the file could not be replaced");
    }
}
} // namespace PresetFile
