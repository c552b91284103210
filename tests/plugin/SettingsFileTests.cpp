#include "plugin/SettingsFile.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override { forgetSettings(); }
    void TearDown() override { forgetSettings(); }

    // Drops the singleton and the file, as if the bundle were loaded for the first time.
    static void forgetSettings()
    {
        delete SettingsFile::getInstance();
        SettingsFile::getSettingsFileLocation().deleteRecursively();
    }

    static juce::File settingsFile() { return SettingsFile::getSettingsFileLocation(); }
};

struct CountingListener : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

// Written with POSIX calls: juce::File::replaceWithData deletes the file when given no bytes.
bool writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool whole = ::write (fd, bytes.getData(), bytes.getSize()) == (ssize_t) bytes.getSize();
    return ::close (fd) == 0 && whole;
}

/** While it lives, this thread opens files with the rights of "nobody": the tests run as
    root, who reads a file of mode 000. Other threads keep theirs. */
class FileRightsOfNobody
{
public:
    FileRightsOfNobody() { ::setfsuid (uid()); }
    ~FileRightsOfNobody() { ::setfsuid (::geteuid()); }

    static uid_t uid()
    {
        const auto* user = ::getpwnam ("nobody");
        return user != nullptr ? user->pw_uid : (uid_t) -1;
    }
};

/** Every entry of the folders, not followed: its type, where a link leads and a file's
    bytes (only the type for the one file whose bytes may change). */
std::map<std::string, std::string> snapshot (const std::vector<juce::File>& folders, const juce::File& changing = {})
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    for (const auto& folder : folders)
        for (const auto& entry : fs::directory_iterator (folder.getFullPathName().toStdString()))
        {
            const auto status = entry.symlink_status();
            auto& text = entries[entry.path().string()];
            text = std::to_string ((int) status.type());
            if (fs::is_symlink (status))
                text += " -> " + fs::read_symlink (entry.path()).string();
            else if (fs::is_regular_file (status) && entry.path().string() != changing.getFullPathName().toStdString())
            {
                std::ifstream in (entry.path(), std::ios::binary);
                std::ostringstream bytes;
                bytes << in.rdbuf();
                text += " " + (in ? bytes.str() : std::string ("(unreadable)"));
            }
        }
    return entries;
}

/** Settings as a plug-in saved them: UI scale 120. */
void saveSettingsAt (const juce::File& file)
{
    juce::PropertiesFile saved (file, SettingsFile::getOptions());
    saved.setValue (SettingsFile::uiScaleKey, 120);
}
} // namespace

TEST_F (SettingsFileTest, LivesInTheUsersFolderWithTheSharedNameAndOptions)
{
    EXPECT_EQ (settingsFile(), kelotest::userApplicationSupport().getChildFile ("Vesk Audio/Kelo Pro/Kelo Pro.settings"));

    const auto options = SettingsFile::getOptions();
    EXPECT_EQ (options.applicationName, "Kelo Pro");
    EXPECT_EQ (options.filenameSuffix, ".settings");
    EXPECT_EQ (options.folderName, "Vesk Audio/Kelo Pro");
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.doNotSave);
    EXPECT_EQ (options.millisecondsBeforeSaving, 0);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsCompressedBinary);
    EXPECT_EQ (options.processLock, nullptr);
    EXPECT_EQ (SettingsFile::getInstance()->getFile(), settingsFile());
}

TEST_F (SettingsFileTest, MissingKeysReadAsTheirDefaults)
{
    auto* settings = SettingsFile::getInstance();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings, SettingsFile::getInstance());
    EXPECT_EQ (settings->getUIScale(), 100);
    EXPECT_TRUE (settings->isFirstRun());
    EXPECT_FALSE (settingsFile().exists()) << "reading must not write";

    for (auto [scale, free] : {std::pair{0, true}, {-20, true}, {50, false}, {150, false}})
        EXPECT_EQ (SettingsFile::isFreelyResizable (scale), free) << scale;
}

TEST_F (SettingsFileTest, EveryChangeIsSavedCompressedAtOnceAndSeenByASecondInstance)
{
    auto* settings = SettingsFile::getInstance();
    CountingListener listener;
    settings->addChangeListener (&listener);

    settings->setValue (SettingsFile::firstRunKey, false);
    ASSERT_TRUE (settingsFile().existsAsFile()) << "saved without waiting for a timer";

    settings->setValue (SettingsFile::uiScaleKey, 120);

    {
        juce::FileInputStream in (settingsFile());
        EXPECT_EQ (in.readInt(), (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P')) << "compressed binary format";
    }

    // Another loaded deliverable reads the same file.
    juce::PropertiesFile other (settingsFile(), SettingsFile::getOptions());
    EXPECT_EQ (other.getIntValue (SettingsFile::uiScaleKey, 100), 120);
    EXPECT_FALSE (other.getBoolValue (SettingsFile::firstRunKey, true));

    EXPECT_TRUE (kelotest::pumpUntil ([&]
                                      { return listener.changes > 0; }));
    settings->removeChangeListener (&listener);

    // After the singleton is gone, the next one reads the file anew.
    delete settings;
    auto* again = SettingsFile::getInstance();
    EXPECT_NE (again, nullptr);
    EXPECT_EQ (again->getUIScale(), 120);
    EXPECT_FALSE (again->isFirstRun());
}

TEST_F (SettingsFileTest, CorruptOrUnreadableFileGivesTheDefaults)
{
    const auto compressedMagic = juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');
    const auto plainMagic = juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');

    auto withMagic = [] (juce::uint32 magic, std::initializer_list<juce::uint8> rest)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        for (auto b : rest)
            out.writeByte ((char) b);
        return out.getMemoryBlock();
    };

    // The compressed form as JUCE writes it: a count, then zero-ended keys and values.
    auto compressed = [compressedMagic] (int count, const std::vector<std::string>& strings)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) compressedMagic);
        {
            juce::GZIPCompressorOutputStream zipped (out, 9);
            zipped.writeInt (count);
            for (const auto& text : strings)
                zipped.write (text.c_str(), text.size() + 1);
        }
        return out.getMemoryBlock();
    };

    // Two pairs whose inflated record is exactly the given size: uiScale 120, then padding.
    auto inflatedTo = [&compressed] (size_t bytes)
    {
        const size_t fixed = 4 + sizeof ("uiScale") + sizeof ("120") + sizeof ("pad") + 1;
        return compressed (2, {"uiScale", "120", "pad", std::string (bytes - fixed, 'p')});
    };

    std::vector<std::string> manyPairs;
    for (int i = 0; i < 300; ++i)
        manyPairs.insert (manyPairs.end(), {"key" + std::to_string (i), "1"});

    // JUCE parses the first 8,192 bytes of a text file, which cut this one's character.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES x=\"";
    text.append (8191 - text.size(), 'a');
    text += "\xc3\xa9\">\n  <VALUE name=\"uiScale\" val=\"120\"/>\n</PROPERTIES>\n";

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool setAside;
    };

    const std::vector<Case> cases{
        {"empty file", {}, false},
        {"random bytes", juce::MemoryBlock ("\x13\x77\xfe\x01garbage\x00\xff", 14), true},
        {"compressed magic, broken gzip", withMagic (compressedMagic, {0x1f, 0x8b, 0x08, 0x00, 0xde, 0xad, 0xbe, 0xef}), true},
        {"plain magic, huge count, nothing after", withMagic (plainMagic, {0xff, 0xff, 0xff, 0x7f}), true},
        {"xml that is not a settings file", juce::MemoryBlock ("<?xml version=\"1.0\"?><FOO/>", 27), true},
        // JUCE's XML parser would loop for ever on this one.
        {"a processing instruction in an element", juce::MemoryBlock ("<PROPERTIES><?xml?>A", 20), true},
        {"text with a character across byte 8,192", juce::MemoryBlock (text.data(), text.size()), true},
        {"compressed, a count past its pairs", compressed (3, {"uiScale", "120"}), true},
        {"compressed, a negative count", compressed (-1, {}), true},
        {"compressed, bytes after its pairs", compressed (1, {"uiScale", "120", "x"}), true},
        {"compressed, an empty key", compressed (1, {"", "120"}), true},
        {"compressed, a value that is no UTF-8", compressed (1, {"uiScale", "\xe0\x80\xbc"}), true},
        {"compressed, 300 values", compressed (300, manyPairs), true},
        {"compressed, 1 MiB inflated", compressed (1, {"uiScale", std::string (1 << 20, '1')}), true},
        {"compressed, 64 KiB + 1 inflated", inflatedTo ((64 << 10) + 1), true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        forgetSettings();
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (writeFile (settingsFile(), c.bytes));
        ASSERT_EQ (settingsFile().getSize(), (juce::int64) c.bytes.getSize());

        auto* settings = SettingsFile::getInstance();
        EXPECT_EQ (settings->getUIScale(), 100);
        EXPECT_TRUE (settings->isFirstRun());

        settings->setValue (SettingsFile::uiScaleKey, 80); // and it can still be written
        EXPECT_EQ (settings->getUIScale(), 80);

        // Text that may not be parsed is kept beside the new file, as it was.
        const auto aside = settingsFile().getSiblingFile (settingsFile().getFileName() + ".unreadable");
        juce::MemoryBlock kept;
        EXPECT_EQ (aside.loadFileAsData (kept) && kept == c.bytes, c.setAside);
        aside.deleteFile();
    }

    // The form the plug-ins write, made by hand, is read whole, up to 64 KiB inflated.
    const std::pair<const char*, juce::MemoryBlock> read[] = {
        {"ours", compressed (2, {"uiScale", "120", "FirstRun", "0"})},
        {"64 KiB inflated", inflatedTo (64 << 10)},
    };
    for (const auto& [what, bytes] : read)
    {
        SCOPED_TRACE (what);
        forgetSettings();
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_EQ (SettingsFile::getInstance()->getUIScale(), 120);
        EXPECT_EQ (SettingsFile::getInstance()->isFirstRun(), juce::String (what) != "ours");
        EXPECT_FALSE (settingsFile().getSiblingFile (settingsFile().getFileName() + ".unreadable").exists());
    }
}

TEST_F (SettingsFileTest, WhatIsNoRegularFileIsNeitherReadNorMovedNorReplaced)
{
    // Each left as it is, the settings from their defaults and in memory; opening a FIFO
    // to read it would wait here for a writer.
    const auto path = settingsFile().getFullPathName();
    const auto fifo = [] (const juce::String& p)
    { return ::mkfifo (p.toRawUTF8(), 0600) == 0; };
    const auto link = [] (const char* target)
    {
        return [target] (const juce::String& p)
        { return juce::File (target).createSymbolicLink (juce::File (p), false); };
    };
    const auto folder = [] (const juce::String& p)
    { return juce::File (p).createDirectory().wasOk(); };
    const auto typeAt = [] (const juce::String& p)
    {
        struct stat status
        {
        };
        return ::lstat (p.toRawUTF8(), &status) == 0 ? (int) (status.st_mode & S_IFMT) : -1;
    };

    const std::pair<const char*, std::function<bool (const juce::String&)>> cases[] = {
        {"a FIFO", fifo},
        {"a folder", folder},
        {"a link to a device", link ("/dev/null")},
    };
    for (const auto& [what, make] : cases)
    {
        SCOPED_TRACE (what);
        forgetSettings();
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (make (path));
        const int type = typeAt (path);

        auto* settings = SettingsFile::getInstance();
        EXPECT_EQ (settings->getUIScale(), 100);
        EXPECT_TRUE (settings->isFirstRun());
        settings->setValue (SettingsFile::uiScaleKey, 80);
        EXPECT_EQ (settings->getUIScale(), 80);
        delete settings;

        EXPECT_EQ (typeAt (path), type);
        EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
            << "nothing set aside or written beside it";
        settingsFile().deleteRecursively();
    }

    // One that takes the file's place while the plug-in runs is kept too; once it is gone,
    // the next change saves every value.
    const std::pair<const char*, std::function<bool (const juce::String&)>> later[] = {
        {"a FIFO later", fifo},
        {"a dangling link later", link ("/nonexistent/Kelo Pro.settings")},
    };
    for (const auto& [what, make] : later)
    {
        SCOPED_TRACE (what);
        forgetSettings();
        auto* settings = SettingsFile::getInstance();
        settings->setValue (SettingsFile::uiScaleKey, 120);
        ASSERT_TRUE (settingsFile().deleteFile());
        ASSERT_TRUE (make (path));
        const int type = typeAt (path);
        settings->setValue (SettingsFile::firstRunKey, false);
        EXPECT_EQ (typeAt (path), type);
        EXPECT_FALSE (settings->isFirstRun());

        ASSERT_TRUE (settingsFile().deleteFile());
        settings->setValue (SettingsFile::uiScaleKey, 150);
        juce::PropertiesFile saved (settingsFile(), SettingsFile::getOptions());
        EXPECT_EQ (saved.getIntValue (SettingsFile::uiScaleKey), 150);
        EXPECT_FALSE (saved.getBoolValue (SettingsFile::firstRunKey, true));
    }
}

TEST_F (SettingsFileTest, ALinkIsWrittenThroughAndWhatCannotBeOpenedIsLeftAsItWas)
{
    // What the user keeps there (a dotfile manager's link, a file of theirs they made
    // unreadable) is never replaced. A link to a file is read and written through, and stays
    // a link; the rest is left as it was, and the settings live in memory for the session,
    // also when the path can be read later on.
    const auto path = settingsFile().getFullPathName();
    const auto settingsFolder = settingsFile().getParentDirectory();
    const auto link = [] (const juce::String& target, const juce::String& at)
    { return ::symlink (target.toRawUTF8(), at.toRawUTF8()) == 0; };

    struct Case
    {
        const char* what;
        // Makes the path and returns the file the new value is written to, if any.
        std::function<juce::File (const juce::File& elsewhere)> make;
        // Makes the path readable afterwards, holding saved settings.
        std::function<void (const juce::File& elsewhere)> heal;
        bool asAUser = false;
    };

    const Case cases[] = {
        {"a link to a file", [&] (const juce::File& elsewhere)
         {
             const auto target = elsewhere.getChildFile ("Kelo Pro.settings");
             saveSettingsAt (target);
             link (target.getRelativePathFrom (settingsFolder), path);
             return target;
         }},
        {"a link to a link to a file", [&] (const juce::File& elsewhere)
         {
             const auto target = elsewhere.getChildFile ("kelo.settings");
             saveSettingsAt (target);
             link (target.getFullPathName(), elsewhere.getChildFile ("link").getFullPathName());
             link (elsewhere.getChildFile ("link").getFullPathName(), path);
             return target;
         }},
        {"a dangling link", [&] (const juce::File& elsewhere)
         {
             link (elsewhere.getChildFile ("Kelo Pro.settings").getFullPathName(), path);
             return juce::File(); },
         [] (const juce::File& elsewhere)
         { saveSettingsAt (elsewhere.getChildFile ("Kelo Pro.settings")); }},
        {"a link loop", [&] (const juce::File& elsewhere)
         {
             link (elsewhere.getChildFile ("loop").getFullPathName(), path);
             link (path, elsewhere.getChildFile ("loop").getFullPathName());
             return juce::File(); },
         [] (const juce::File& elsewhere)
         {
             elsewhere.getChildFile ("loop").deleteFile();
             saveSettingsAt (elsewhere.getChildFile ("loop"));
         }},
        {"an unreadable file", [&] (const juce::File&)
         {
             saveSettingsAt (settingsFile());
             ::chmod (path.toRawUTF8(), 0);
             return juce::File(); },
         [&] (const juce::File&)
         { ::chmod (path.toRawUTF8(), 0600); },
         true},
    };

    juce::String skipped;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        forgetSettings();
        settingsFolder.createDirectory();
        const auto elsewhere = kelotest::freshTempFolder ("settings-elsewhere");
        const auto target = c.make (elsewhere);
        const auto before = snapshot ({settingsFolder, elsewhere}, target);
        ASSERT_EQ (before.count (path.toStdString()), 1u);

        std::optional<FileRightsOfNobody> user;
        if (c.asAUser)
        {
            // So that a plug-in without the guard could replace it, as it would for the user.
            if (::geteuid() == 0)
                ASSERT_EQ (::chown (settingsFolder.getFullPathName().toRawUTF8(), FileRightsOfNobody::uid(), (gid_t) -1), 0);
            user.emplace();
            const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 || errno != EACCES)
            {
                if (fd >= 0)
                    ::close (fd);
                user.reset();
                skipped << c.what << ": this thread reads a file of mode 000 (root without a way to drop its rights to nobody's) or cannot reach the test folder as nobody; ";
                continue;
            }
        }

        auto* settings = SettingsFile::getInstance();
        EXPECT_EQ (settings->getUIScale(), target == juce::File() ? 100 : 120) << "read through a link";
        settings->setValue (SettingsFile::uiScaleKey, 80);
        EXPECT_EQ (settings->getUIScale(), 80);
        user.reset();

        EXPECT_EQ (snapshot ({settingsFolder, elsewhere}, target), before) << "left as it was, nothing written beside it";
        if (target != juce::File())
        {
            EXPECT_TRUE (target.existsAsFile());
            EXPECT_EQ (juce::PropertiesFile (target, SettingsFile::getOptions()).getIntValue (SettingsFile::uiScaleKey), 80);
            continue;
        }

        // Readable now, yet what is there was not read: it is never written over.
        c.heal (elsewhere);
        const auto healed = snapshot ({settingsFolder, elsewhere});
        if (c.asAUser)
            user.emplace();
        settings->setValue (SettingsFile::firstRunKey, false);
        user.reset();
        EXPECT_FALSE (settings->isFirstRun());
        EXPECT_EQ (snapshot ({settingsFolder, elsewhere}), healed) << "the settings stay in memory for the session";
    }

    if (skipped.isNotEmpty())
        GTEST_SKIP() << skipped;
}
