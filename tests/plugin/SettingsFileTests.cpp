#include "plugin/SettingsFile.h"

#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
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
        ASSERT_TRUE (settingsFile().replaceWithData (c.bytes.getData(), c.bytes.getSize()));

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
    forgetSettings();
    auto* settings = SettingsFile::getInstance();
    settings->setValue (SettingsFile::uiScaleKey, 120);
    ASSERT_TRUE (settingsFile().deleteFile());
    ASSERT_TRUE (fifo (path));
    settings->setValue (SettingsFile::firstRunKey, false);
    EXPECT_EQ (typeAt (path), (int) S_IFIFO);
    EXPECT_FALSE (settings->isFirstRun());

    ASSERT_TRUE (settingsFile().deleteFile());
    settings->setValue (SettingsFile::uiScaleKey, 150);
    juce::PropertiesFile saved (settingsFile(), SettingsFile::getOptions());
    EXPECT_EQ (saved.getIntValue (SettingsFile::uiScaleKey), 150);
    EXPECT_FALSE (saved.getBoolValue (SettingsFile::firstRunKey, true));
}
