#include "plugin/PresetFolders.h"

#include "plugin/PresetException.h"
#include "plugin/PresetFile.h"
#include "plugin/ResourceTable.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
/** The one folder open at a time on a walk down; closed on the way out. */
struct OpenFolder
{
    explicit OpenFolder (int d)
        : fd (d)
    {
    }
    ~OpenFolder()
    {
        if (fd >= 0)
            ::close (fd);
    }
    void moveTo (int next)
    {
        if (fd >= 0)
            ::close (fd);
        fd = next;
    }
    int fd;
};

// The name of the first entry of the open folder whose name, cleaned as the lists clean
// it, is cleaned; empty when there is none. Every name is looked at as bytes first:
// JUCE's strings may misread one they cannot carry.
std::string entryCleanedAs (int folder, const juce::String& cleaned)
{
    // A description of its own: reading entries moves its position.
    const auto own = ::openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return {};

    auto* directory = ::fdopendir (own);
    if (directory == nullptr)
    {
        ::close (own);
        return {};
    }

    std::string found;
    while (const auto* entry = ::readdir (directory))
    {
        const std::string name (entry->d_name);
        if (PresetFile::isUsableFileName (name.data(), name.size()) && PresetFile::cleanName (PresetFile::textOfBytes (name)) == cleaned)
        {
            found = name;
            break;
        }
    }

    ::closedir (directory);
    return found;
}

#if !JUCE_MAC
// An XDG variable counts only when it holds an absolute path; relative ones are to be ignored.
juce::File xdgFolder (const char* variable, const juce::String& fallback)
{
    auto value = juce::SystemStats::getEnvironmentVariable (variable, {});

    if (juce::String (variable) == "XDG_DATA_DIRS")
        value = value.upToFirstOccurrenceOf (":", false, false);

    value = value.trim();

    if (juce::File::isAbsolutePath (value))
        return juce::File (value);

    return juce::File (fallback);
}
#endif
} // namespace

juce::File PresetFolders::getApplicationSupportFolder (Scope scope)
{
#if JUCE_MAC
    return juce::File (scope == Scope::user ? "~/Library" : "/Library").getChildFile ("Application Support");
#else
    if (scope == Scope::user)
        return xdgFolder ("XDG_CONFIG_HOME", "~/.config");

    return xdgFolder ("XDG_DATA_DIRS", "/usr/local/share");
#endif
}

juce::String PresetFolders::getProductName()
{
    return juce::String (juce::CharPointer_UTF8 (KeloDeliverable::name));
}

juce::File PresetFolders::getSharedPresetFolder()
{
    return getApplicationSupportFolder (Scope::machine)
        .getChildFile (makerFolderName)
        .getChildFile (getProductName());
}

juce::File PresetFolders::getUserPresetFolder()
{
    return getApplicationSupportFolder (Scope::user)
        .getChildFile (makerFolderName)
        .getChildFile (getProductName())
        .getChildFile (userPresetFolderName);
}

juce::File PresetFolders::getOrCreateUserPresetFolder()
{
    auto folder = getUserPresetFolder();

    if (!folder.exists())
    {
        auto result = folder.createDirectory();

        if (result.failed())
            throw PresetException ("Failed to create preset directory '" + folder.getFullPathName() + "' : " + result.getErrorMessage());
    }

    return folder;
}

juce::String PresetFolders::pathBelow (const juce::File& file, const juce::File& folder)
{
    const auto& root = folder.getFullPathName();
    const auto& path = file.getFullPathName();

    if (root.isEmpty())
        return {};

    const auto prefix = root.endsWithChar ('/') ? root : root + "/";
    const auto below = juce::File::areFileNamesCaseSensitive() ? path.startsWith (prefix) : path.startsWithIgnoreCase (prefix);
    return below ? path.substring (prefix.length()) : juce::String();
}

juce::File PresetFolders::findBelow (const juce::File& folder, const juce::StringArray& parts, bool matchCleanedNames, bool mayBeMissing)
{
    if (parts.isEmpty())
        return {};

    // The folder itself as the listing opens it, through a link if it is one; below it,
    // one part at a time from the folder above, so that no path is walked twice.
    auto path = folder.getFullPathName().toStdString();
    OpenFolder current (path.empty() ? -1 : ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

    for (int i = 0; i < parts.size(); ++i)
    {
        // The folder holding this part must be one the listing opens.
        if (current.fd < 0 || path.size() > maximumFolderPathBytes)
            return {};

        const auto& part = parts.getReference (i);
        auto name = part.toStdString();

        if (name.empty() || name == "." || name == ".." || name.find ('/') != std::string::npos)
            return {};

        const auto cleanedAway = matchCleanedNames && part.containsChar (0xfffd);

        if (i + 1 < parts.size())
        {
            // A link to a folder is not followed, as the listing does not follow it.
            const auto flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
            auto next = ::openat (current.fd, name.c_str(), flags);

            if (next < 0 && errno == ENOENT && cleanedAway)
                if (name = entryCleanedAs (current.fd, part); !name.empty())
                    next = ::openat (current.fd, name.c_str(), flags);

            current.moveTo (next);
            path += '/';
            path += name;
            continue;
        }

        struct stat status
        {
        };
        auto found = ::fstatat (current.fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        auto missing = !found && errno == ENOENT;

        if (missing && cleanedAway)
            if (auto onDisk = entryCleanedAs (current.fd, part); !onDisk.empty())
            {
                name = std::move (onDisk);
                found = ::fstatat (current.fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
                missing = !found && errno == ENOENT;
            }

        if (found ? S_ISDIR (status.st_mode) : !(missing && mayBeMissing))
            return {};

        // A link to a file is listed, a link to a folder is not; one that leads nowhere
        // is no file to find, though a save may replace it.
        struct stat target
        {
        };
        if (found && S_ISLNK (status.st_mode) && (::fstatat (current.fd, name.c_str(), &target, 0) == 0 ? S_ISDIR (target.st_mode) : !mayBeMissing))
            return {};

        path += '/';
        path += name;
        return juce::File (PresetFile::textOfBytes (path));
    }

    return {};
}

bool PresetFolders::isReachedWithoutLinks (const juce::File& file, const juce::File& folder)
{
    const auto below = pathBelow (file, folder);

    if (below.isEmpty())
        return false;

    return findBelow (folder, juce::StringArray::fromTokens (below, "/", {}), false, true) == file;
}

int PresetFolders::openFolderHolding (const juce::File& file, const juce::File& folder)
{
    const auto below = pathBelow (file, folder);
    auto parts = juce::StringArray::fromTokens (below, "/", {});

    if (below.isEmpty() || parts.isEmpty())
        return -1;

    parts.remove (parts.size() - 1);
    const auto root = folder.getFullPathName().toStdString();
    OpenFolder current (::open (root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

    for (const auto& part : parts)
    {
        const auto name = part.toStdString();

        if (current.fd < 0 || name.empty() || name == "." || name == "..")
            return -1;

        current.moveTo (::openat (current.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }

    return std::exchange (current.fd, -1);
}
