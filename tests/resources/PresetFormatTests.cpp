/*
 * Checks the suite's preset files on disk against a fixed table, without loading them into the
 * plug-in. One test compares the folder's file names with the table, a second goes through the raw
 * bytes and lines, a third through the parsed XML, and the last looks at one special character in
 * both forms. The tests share the table and the small helpers above them but no changing state, so
 * they can run in any order. Adding, removing or editing a preset means changing the table along
 * with it.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <set>
#include <string>
#include <vector>

namespace
{
// One expected file. The tag must equal the one in the root element, and the size counts every
// byte, including both bytes of each line end.
struct PresetFile
{
    const char* fileName;
    const char* tag;
    size_t bytes;
};

// The suite's background presets with their module tags and exact sizes; the sizes are stored data too,
// so an editor that re-encodes a file or changes its line ends is caught here.
const PresetFile proPresets[] = {
    {"Opto-fet.xml", "Dyn", 5121},
    {"Smooth.xml", "Dyn", 5120},
    {"Tube-fet.xml", "Dyn", 5124},
    {"Vca-fet.xml", "Dyn", 5116},
    {"Voxbus.xml", "Dyn", 5120},
    {"KeloPro_Dyn_FET.xml", "Dyn", 5121},
    {"KeloPro_Dyn_Mobius.xml", "Dyn", 4957},
    {"Amp.xml", "Sfx", 5608},
    {"Chorus.xml", "Sfx", 5717},
    {"MegaMod.xml", "Sfx", 5422},
    {"Phaser.xml", "Sfx", 5760},
    {"PitchWidener.xml", "Sfx", 5719},
    {"TapeSat.xml", "Sfx", 4516},
    {"Telephone.xml", "Sfx", 5561},
    {"Unison.xml", "Sfx", 5600},
    {"KeloPro_SFX_AnalogXL.xml", "Sfx", 4527},
    {"KeloPro_SFX_TapeXL.xml", "Sfx", 4529},
    {"KeloPro_SFX_TubeXL.xml", "Sfx", 4528},
    {"BrightHall.xml", "Space", 2015},
    {"Chamber.xml", "Space", 2013},
    {"Crystal.xml", "Space", 2015},
    {"DarkHall.xml", "Space", 2003},
    {"Digital.xml", "Space", 2005},
    {"Infiniverb.xml", "Space", 2005},
    {"Plate.xml", "Space", 2004},
    {"Room.xml", "Space", 2004},
    {"ShortPlate.xml", "Space", 2004},
    {"Vibrant.xml", "Space", 2015},
    {"KeloPro_Space_Ambiance.xml", "Space", 2019},
    {"KeloPro_Space_LargeRoom.xml", "Space", 2020},
    {"KeloPro_Space_Massive.xml", "Space", 2021},
    {"KeloPro_Space_Retro.xml", "Space", 2023},
    {"Clear.xml", "Tone", 7272},
    {"Modern.xml", "Tone", 7208},
    {"NYC.xml", "Tone", 7235},
    {"Shaper.xml", "Tone", 7232},
    {"Vintage.xml", "Tone", 7226},
    {"KeloPro_Tone_BritClean.xml", "Tone", 6064},
    {"KeloPro_Tone_VintageTube.xml", "Tone", 6021},
    {"KeloPro_AirSlider_Modern.xml", "Tone", 1952},
    {"KeloPro_AirSlider_Vintage.xml", "Tone", 1949},
    {"global.xml", "Global", 1079},
    {"KeloPro_Dynamics_onLoad.xml", "Dyn", 3761},
    {"KeloPro_SFX_onLoad.xml", "Sfx", 3955},
    {"KeloPro_Space_onLoad.xml", "Space", 7385},
    {"KeloPro_Tone_onLoad.xml", "Tone", 1035},
};

// The folder is fixed when the tests are compiled. juce::File expects an absolute path here.
juce::File presetFolder()
{
    return juce::File (KELO_PRO_PRESET_DIR);
}

// Reads the file without any text conversion, so the line ends arrive as they are stored. A file
// that cannot be read gives an empty string, just as an empty file does, and the tests treat both
// as an error.
std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    if (!file.loadFileAsData (block))
        return {};
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Splits CR LF text into lines; reports any lone CR or LF.
std::vector<std::string> crlfLines (const std::string& text, std::string& error)
{
    // The lines come back without their line ends. "a\\r\\nb\\r\\n" gives "a" and "b"; without the
    // final pair, "b" is missing and an error is set. The error string is left untouched on
    // success, so the caller must pass it in empty.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\r')
        {
            // The length is tested first, so a CR as the very last byte is reported instead of
            // reading past the text.
            if (i + 1 >= text.size() || text[i + 1] != '\n')
            {
                error = "lone CR at byte " + std::to_string (i);
                return {};
            }
            lines.push_back (text.substr (start, i - start));
            start = i + 2;
            // Steps over the LF of this pair; otherwise the next turn would report it as an LF
            // without CR.
            ++i;
        }
        else if (text[i] == '\n')
        {
            error = "LF without CR at byte " + std::to_string (i);
            return {};
        }
    }
    if (start != text.size())
        error = "no line end after the last line";
    return lines;
}

// A string shorter than the prefix compares as different, so no separate length test is needed.
bool startsWith (const std::string& s, const std::string& prefix)
{
    return s.compare (0, prefix.size(), prefix) == 0;
}

// The length test must come first: for a shorter string the subtraction would wrap round to a huge
// position and compare would throw.
bool endsWith (const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare (s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Mapper range ids are "<processor>/<parameter>/<field>", the prefix cut to at most 26 characters.
bool isWellFormedMapperId (const juce::String& id)
{
    // For "exciterGain/gain/min" the field is "min" and the prefix "exciterGain/gain/", 17
    // characters with its closing slash, which counts towards the 26. The first slash is at 11,
    // above 0 and below 15, so both the processor and the parameter part have at least one
    // character. "a/min" fails, as its prefix "a/" has no parameter part.
    const auto field = id.fromLastOccurrenceOf ("/", false, false);
    const auto prefix = id.upToLastOccurrenceOf ("/", true, false);
    const juce::StringArray fields{"min", "max", "floor", "ceil", "skew"};
    return fields.contains (field) && prefix.length() <= 26 && prefix.indexOfChar ('/') > 0 && prefix.indexOfChar ('/') < prefix.length() - 2;
}
} // namespace

TEST (ProPresetFormat, FolderHoldsExactlyTheSuitePresets)
{
    // Stops here when the folder is missing, since the comparison below would only list every file
    // as absent.
    ASSERT_TRUE (presetFolder().isDirectory()) << KELO_PRO_PRESET_DIR;

    std::set<std::string> expected;
    for (const auto& p : proPresets)
        EXPECT_TRUE (expected.insert (p.fileName).second) << "listed twice: " << p.fileName;
    // Guards the table itself: a preset removed from both the table and the folder would otherwise
    // go unnoticed.
    EXPECT_EQ (expected.size(), 46u);

    std::set<std::string> found;
    // Looks at plain files in this folder only, not in subfolders. Names with a leading dot are
    // skipped, as desktop systems leave such files behind.
    for (const auto& entry : juce::RangedDirectoryIterator (presetFolder(), false, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        if (!name.startsWithChar ('.'))
            found.insert (name.toStdString());
    }
    EXPECT_EQ (found, expected);
}

// Fixes the exact written form, which an XML parser would not notice: line ends, indentation, the
// blank second line and one element per line. An ASSERT that fails ends the test for the files
// after it too, while a failed EXPECT lets it go on.
TEST (ProPresetFormat, TextFormAndSizeOfEveryFile)
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

    for (const auto& p : proPresets)
    {
        SCOPED_TRACE (p.fileName);
        const auto text = readBytes (presetFolder().getChildFile (p.fileName));
        ASSERT_FALSE (text.empty());
        EXPECT_EQ (text.size(), p.bytes);

        // Allows printable ASCII and line ends, so a tab fails. The unsigned type matters: as a
        // signed char, a byte above 0x7f would print as a negative number.
        for (unsigned char c : text)
            ASSERT_TRUE (c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7f)) << "byte " << (int) c;

        std::string error;
        const auto lines = crlfLines (text, error);
        ASSERT_TRUE (error.empty()) << error;
        // Makes the fixed positions read below valid, and leaves at least one line between the
        // opening and the closing root tag.
        ASSERT_GE (lines.size(), 5u);

        EXPECT_EQ (lines[0], declaration);
        EXPECT_EQ (lines[1], "");
        EXPECT_EQ (lines[2], std::string ("<BackgroundPreset tag=\"") + p.tag + "\">");
        EXPECT_EQ (lines.back(), "</BackgroundPreset>");

        // Follows whether the current line is inside a processor, so that nested processors, stray
        // closing tags and parameters outside a processor all fail.
        bool insideProcessor = false;
        // Starts after the three header lines and stops before the closing root tag, which was
        // checked above.
        for (size_t i = 3; i + 1 < lines.size(); ++i)
        {
            const auto& line = lines[i];
            SCOPED_TRACE ("line " + std::to_string (i + 1) + ": " + line);
            if (startsWith (line, "  <Processor name=\""))
            {
                EXPECT_FALSE (insideProcessor);
                EXPECT_TRUE (endsWith (line, "\">"));
                insideProcessor = true;
            }
            else if (line == "  </Processor>")
            {
                EXPECT_TRUE (insideProcessor);
                insideProcessor = false;
            }
            else
            {
                EXPECT_TRUE (insideProcessor);
                EXPECT_TRUE (startsWith (line, "    <Parameter id=\"") && endsWith (line, "\"/>"));
            }
        }
        // Catches a last processor that was never closed.
        EXPECT_FALSE (insideProcessor);
    }
}

// Checks the content rather than the layout: the element names, the required attributes, and that
// no name or id occurs twice where it must be unique.
TEST (ProPresetFormat, EveryFileParsesAsABackgroundPreset)
{
    for (const auto& p : proPresets)
    {
        SCOPED_TRACE (p.fileName);
        const auto text = readBytes (presetFolder().getChildFile (p.fileName));
        juce::XmlDocument document (juce::String::fromUTF8 (text.data(), (int) text.size()));
        const auto root = document.getDocumentElement();
        // Everything below uses the root, so a parse error has to end the test, with the parser's
        // message.
        ASSERT_NE (root, nullptr) << document.getLastParseError();

        EXPECT_EQ (root->getTagName(), "BackgroundPreset");
        EXPECT_EQ (root->getStringAttribute ("tag"), p.tag);
        EXPECT_GT (root->getNumChildElements(), 0);

        std::set<juce::String> processorNames;
        for (const auto* processor : root->getChildIterator())
        {
            EXPECT_EQ (processor->getTagName(), "Processor");
            const auto name = processor->getStringAttribute ("name");
            SCOPED_TRACE (name);
            EXPECT_TRUE (name.isNotEmpty());
            EXPECT_TRUE (processorNames.insert (name).second) << "processor listed twice";
            EXPECT_GT (processor->getNumChildElements(), 0);

            // Made anew for each processor: an id has to be unique within its processor, but two
            // processors may use the same one.
            std::set<juce::String> ids;
            for (const auto* parameter : processor->getChildIterator())
            {
                EXPECT_EQ (parameter->getTagName(), "Parameter");
                EXPECT_TRUE (parameter->hasAttribute ("id"));
                EXPECT_TRUE (parameter->hasAttribute ("value"));
                const auto id = parameter->getStringAttribute ("id");
                EXPECT_TRUE (id.isNotEmpty());
                EXPECT_TRUE (parameter->getStringAttribute ("value").isNotEmpty()) << id;
                EXPECT_TRUE (ids.insert (id).second) << "id listed twice: " << id;
                // A slash marks a mapper range id; plain parameter ids have none and skip the form
                // check.
                if (id.containsChar ('/'))
                {
                    EXPECT_TRUE (isWellFormedMapperId (id)) << id;
                }
            }
        }
    }
}

TEST (ProPresetFormat, MinusInfinityIsStoredAsACharacterReference)
{
    // The files stay ASCII; the parser turns the reference into the infinity sign the gain texts use.
    const auto text = readBytes (presetFolder().getChildFile ("KeloPro_AirSlider_Modern.xml"));
    // Searches the raw text, because after parsing a reference and a directly stored character
    // look the same.
    EXPECT_NE (text.find ("value=\"-&#8734;\""), std::string::npos);

    juce::XmlDocument document (juce::String::fromUTF8 (text.data(), (int) text.size()));
    const auto root = document.getDocumentElement();
    ASSERT_NE (root, nullptr);
    // Each lookup gives null when nothing matches, and its result is used by the next step, so
    // each is asserted in turn.
    const auto* mapper = root->getChildByAttribute ("name", "exciterParamMapper");
    ASSERT_NE (mapper, nullptr);
    const auto* minimum = mapper->getChildByAttribute ("id", "exciterGain/gain/min");
    ASSERT_NE (minimum, nullptr);
    // Decimal 8734 in the file is hexadecimal 221e, so the parsed value must be a minus sign
    // followed by that one character.
    EXPECT_EQ (minimum->getStringAttribute ("value"), juce::String ("-") + juce::String::charToString ((juce::juce_wchar) 0x221e));
}
