/*
 * Gives the preset tests control over the file system conditions they run under: empty preset
 * folders, permissions that bind even root, a capped file size and failing syncs. The sync error
 * passes through one atomic that failSyncs sets and the fsync wrapper reads on each call. The size
 * limit and the sync error stay in force until a caller resets them, while the permission scope
 * undoes itself.
 */
#include "PresetTestSupport.h"

#include "support/TestHelpers.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
std::atomic<int> failingSyncError{0};
} // namespace

extern "C" int __real_fsync (int descriptor);

extern "C" int __wrap_fsync (int descriptor)
{
    if (const int error = failingSyncError.load(); error != 0)
    {
        errno = error;
        return -1;
    }
    return __real_fsync (descriptor);
}

namespace kelotest
{
void clearPresetFolders()
{
    for (auto folder : {PresetManager::getSharedPresetDirectory(), PresetManager::getUserPresetDirectory()})
    {
        folder.deleteRecursively();
        folder.createDirectory();
    }

    if (auto* watcher = PresetDirectoryWatcher::getInstanceWithoutCreating())
        watcher->update();

    pumpMessages (10);
}

ScopedFilePermissionsEnforced::ScopedFilePermissionsEnforced()
{
    if (::geteuid() != 0)
        return;

    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall (SYS_capget, &header, data) != 0)
        return;

    for (int i = 0; i < 2; ++i)
        saved[i][0] = data[i].effective, saved[i][1] = data[i].permitted, saved[i][2] = data[i].inheritable;

    // Both capability numbers are below 32, so their bits are in the first data word. The
    // permitted set is left alone, because the destructor can raise the effective bits again only
    // while they are still permitted.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped = ::syscall (SYS_capset, &header, data) == 0;
}

ScopedFilePermissionsEnforced::~ScopedFilePermissionsEnforced()
{
    if (!dropped)
        return;

    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    for (int i = 0; i < 2; ++i)
        data[i].effective = saved[i][0], data[i].permitted = saved[i][1], data[i].inheritable = saved[i][2];
    ::syscall (SYS_capset, &header, data);
}

void limitFileSize (rlim_t bytes)
{
    std::signal (SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit (RLIMIT_FSIZE, &limit);
    // Only the soft limit moves. Lowering the hard one could not be undone without privilege, so
    // RLIM_INFINITY here means going back up to rlim_max.
    limit.rlim_cur = bytes == RLIM_INFINITY ? limit.rlim_max : std::min (bytes, limit.rlim_max);
    ::setrlimit (RLIMIT_FSIZE, &limit);
}

void failSyncs (int error)
{
    failingSyncError = error;
}

juce::StringArray namesOf (const juce::Array<PresetInfo>& presets)
{
    juce::StringArray names;

    for (const auto& p : presets)
        names.add (p.name);

    return names;
}
} // namespace kelotest
