/*
 * Makes two fresh temporary folders on first use, points XDG_CONFIG_HOME and XDG_DATA_DIRS at
 * them, and returns the same pair for the rest of the run.
 */
#include "TestFolders.h"

#include "support/TestHelpers.h"

#include <cstdlib>

namespace
{
struct XdgFolders
{
    XdgFolders()
        : user (kelotest::freshTempFolder ("xdg-config")),
          machine (kelotest::freshTempFolder ("xdg-data"))
    {
        ::setenv ("XDG_CONFIG_HOME", user.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_DIRS", (machine.getFullPathName() + ":/usr/share").toRawUTF8(), 1);
    }

    juce::File user, machine;
};

const XdgFolders& xdgFolders()
{
    // A function-local static, so the folders exist even when another translation unit's
    // initialiser asks first.
    static const XdgFolders folders;
    return folders;
}

// Runs during static initialisation, before any test or singleton can touch a folder.
[[maybe_unused]] const bool xdgFoldersReady = (xdgFolders(), true);
} // namespace

namespace kelotest
{
juce::File userApplicationSupport()
{
    return xdgFolders().user;
}

juce::File machineApplicationSupport()
{
    return xdgFolders().machine;
}
} // namespace kelotest
