/*
 * Checks both sides of the gate in front of JUCE's XML parser: BoundedXml::check returns an empty
 * text or a reason, and BoundedXml::parse returns a tree, or null with a reason in the caller's
 * string. The helpers build texts from the class's own bounds, so one builder gives both the text
 * at a bound, which must pass, and the text one past it, which must not. The table of refused
 * texts is walked twice, once for its reasons and once on a small stack. The last test covers the
 * element and attribute pairs in which an impossible character reference is replaced rather than
 * refused.
 */
#include "support/SmallStack.h"

#include "dsp/BoundedXml.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using zufx::BoundedXml;

namespace boundedxmltests
{
// Leaves the elements open. The root is a level too, so 2 levels under a root make a text three
// deep.
std::string nested (const char* root, int levels)
{
    std::string text = std::string ("<") + root + ">";
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    return text;
}

// The first "a" is the root itself, so the depth equals levels: 2 gives one "a" inside another.
// That is what lets maximumDepth pass and maximumDepth + 1 fail.
std::string closedNesting (int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text;
}

// The numbers keep the attribute names distinct, as XML allows no name twice on an element. One
// past the bound is 17 attributes, or 18 names with "K", far below the 64 names allowed, so the
// row meets the attribute bound and not the name bound.
std::string withAttributes (int count)
{
    std::string text = "<K";
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"\"";
    return text + "/>";
}

// The root is the first of the count, hence the loop from 1: a count of 3 gives "K" with two
// children. The children share one name, which keeps the bound on different names out of play.
std::string withElements (int count)
{
    std::string text = "<K>";
    for (int i = 1; i < count; ++i)
        text += "<a/>";
    return text + "</K>";
}

/** A root and count - 1 children, each with a tag name of its own. */
std::string withNames (int count)
{
    // "K" is the first name, so a count of 64 adds t1 to t63.
    std::string text = "<K>";
    for (int i = 1; i < count; ++i)
        text += "<t" + std::to_string (i) + "/>";
    return text + "</K>";
}

/** Exactly size bytes: one value padded with the entity JUCE's parser reads slowest. */
std::string ofSize (size_t size)
{
    std::string text = "<K a=\"";
    // The 4 is the length of the entity and the 3 that of the closing quote, slash and bracket,
    // which must still fit. For size 20 the text grows from 6 to 10 to 14 bytes, then stops
    // because 14 + 7 is more than 20.
    while (text.size() + 4 + 3 <= size)
        text += "&gt;";
    // Fills the up to three bytes that no whole entity fits in: for size 20 that is 20 - 3 - 14 =
    // 3. The subtraction is unsigned, so size must be at least 9 or it wraps round to a huge
    // count.
    text.append (size - 3 - text.size(), 'x');
    return text + "\"/>";
}

struct Refused
{
    const char* name;
    // Holds its own length, which the tests pass on with the data, so a text may contain a zero
    // byte.
    std::string text;
    const char* reason; // a part of the reason given
};

/** Texts that JUCE's parser loops on, recurses too deep in, reads past, or that our
    writers never make. None of them may reach JUCE. */
std::vector<Refused> refusedTexts()
{
    // Several reasons spell out the bounds (32 levels, 16 attributes, 512 elements, 64 names), so
    // changing a constant in BoundedXml means changing these rows too. Byte positions count from
    // 0: six bytes come before the stray byte in the row that names byte 6. The row with a zero
    // byte passes its length of 5, as a plain literal would end at that byte. In the last row 63
    // names plus "u" make 64, and the attribute "v" is the one too many, so tags and attributes
    // share one count.
    return {
        {"a processing instruction in an element (JUCE loops on it)", "<K><?xml?>A", "processing instruction"},
        {"80,000 nested elements", nested ("Kelo", 80000), "nested deeper than 32"},
        {"one level past the bound", closedNesting (BoundedXml::maximumDepth + 1), "nested deeper"},
        {"a processing instruction before the root", "<?pi x?><K/>", "processing instruction"},
        {"a declaration after the start", " <?xml version=\"1.0\"?><K/>", "processing instruction"},
        {"a second declaration", "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><K/>", "processing instruction"},
        {"an unterminated declaration", "<?xml version=\"1.0\"<K/>", "unterminated XML declaration"},
        {"a document type", "<!DOCTYPE K [<!ENTITY e \"x\">]><K>&e;</K>", "document type"},
        {"a comment", "<K><!-- c --></K>", "comment"},
        {"a CDATA section", "<K><![CDATA[x]]></K>", "CDATA"},
        {"a byte that starts no UTF-8 sequence", std::string ("<K a=\"") + '\xf7', "not UTF-8 at byte 6"},
        {"an overlong form", "<K a=\"\xc0\xaf\"/>", "not UTF-8"},
        {"an overlong three-byte '<' (JUCE reads markup)", "<K a=\"\xe0\x80\xbc\"/>", "not UTF-8"},
        {"an overlong three-byte form, highest", "<K a=\"\xe0\x9f\xbf\"/>", "not UTF-8"},
        {"an overlong four-byte '<'", "<K a=\"\xf0\x80\x80\xbc\"/>", "not UTF-8"},
        {"an overlong four-byte form, highest", "<K a=\"\xf0\x8f\xbf\xbf\"/>", "not UTF-8"},
        {"a surrogate", "<K a=\"\xed\xa0\x80\"/>", "not UTF-8"},
        {"past U+10FFFF", "<K a=\"\xf4\x90\x80\x80\"/>", "not UTF-8"},
        {"a sequence cut at the end", "<K a=\"\xe2\x88", "not UTF-8"},
        {"a zero byte", std::string ("<K/>\0", 5), "a zero byte at byte 4"},
        {"unclosed", "<Kelo a=\"1\"><b/>", "unclosed element"},
        {"an unterminated value", "<Kelo a=\"1", "unterminated attribute value"},
        {"a cut-off end tag", "<Kelo><b/></Ke", "end tag does not match"},
        {"a name cut off", "<Kelo val", "attribute without a value"},
        {"crossed tags", "<a><b></a></b>", "end tag does not match"},
        {"an end tag without a start", "</a>", "malformed tag"},
        {"a value without quotes", "<K a=1/>", "without quotes"},
        {"'<' in a value", "<K a=\"<\"/>", "'<' in an attribute value"},
        {"attributes run together", "<K a=\"1\"b=\"2\"/>", "malformed attribute"},
        {"an unknown entity", "<K>&nbsp;</K>", "unknown entity"},
        {"an entity without its semicolon", "<K>&amp</K>", "unknown entity"},
        {"character 0", "<K>&#0;</K>", "character reference"},
        {"a surrogate by reference", "<K>&#xD800;</K>", "character reference"},
        {"past U+10FFFF by reference", "<K>&#x110000;</K>", "character reference"},
        {"a reference with too many digits", "<K>&#00000065;</K>", "character reference"},
        {"a hex digit in a decimal reference", "<K>&#6A;</K>", "character reference"},
        {"text after the root", "<K/>x", "text after the root"},
        {"two roots", "<K/><K/>", "text after the root"},
        {"text before the root", "x<K/>", "text before the root"},
        {"no element", " \r\n", "no element"},
        {"empty", "", "empty"},
        {"longer than the limit", "<K>" + std::string (BoundedXml::maximumBytes, ' ') + "</K>", "too long"},
        {"one byte past the limit", ofSize (BoundedXml::maximumBytes + 1), "too long"},
        {"8 MiB of entities in one value", ofSize (8u << 20), "too long"},
        {"one attribute past the bound", withAttributes (BoundedXml::maximumAttributesPerElement + 1), "more than 16 attributes on an element"},
        {"10,000 attributes on one element", withAttributes (10000), "attributes on an element"},
        {"one element past the bound", withElements (BoundedXml::maximumElements + 1), "more than 512 elements"},
        {"one name past the bound", withNames (BoundedXml::maximumNames + 1), "more than 64 different names"},
        {"one attribute name past the bound", withNames (BoundedXml::maximumNames - 1).insert (3, "<u v=\"\"/>"), "more than 64 different names"},
    };
}

} // namespace boundedxmltests

using namespace boundedxmltests;

// What our writers make passes and parses as JUCE reads it.
TEST (BoundedXml, TakesWhatOurWritersMake)
{
    struct Row
    {
        const char* name;
        std::string text;
        const char* tag;
    };
    // The rows at the bounds mirror the refused rows that lie one past them. The last row holds
    // the lowest code points that need three and four bytes, U+0800 and U+10000, and then U+FFFF;
    // one step below the first two lie the highest overlong forms that must be refused.
    const Row rows[] = {
        {"a saved state", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Kelo pluginVersion=\"66816\" name=\"a &amp; b &lt;&gt;&quot;&apos;\"><PARAM id=\"x\" value=\"0.5\"/></Kelo>", "Kelo"},
        {"a preset file", "<?xml version=\"1.0\"?>\r\n\r\n<Kelo>\r\n  <PARAM id='x' value = \"-1e3\" />\r\n  text\r\n</Kelo>\r\n", "Kelo"},
        {"character references and UTF-8", "<K a=\"&#233;&#xe9;\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\">\xc3\xa9</K>", "K"},
        {"names with every kind of character", "<ns:a-b.c_1 x.y-z:w_2=\"\"></ns:a-b.c_1 >", "ns:a-b.c_1"},
        {"the deepest nesting", closedNesting (BoundedXml::maximumDepth), "a"},
        {"the most attributes on an element", withAttributes (BoundedXml::maximumAttributesPerElement), "K"},
        {"the most elements", withElements (BoundedXml::maximumElements), "K"},
        {"the most names", withNames (BoundedXml::maximumNames), "K"},
        {"the longest text, entities throughout", ofSize (BoundedXml::maximumBytes), "K"},
        {"valid forms next to the overlong ones", "<K a=\"\xe0\xa0\x80\xf0\x90\x80\x80\xef\xbf\xbf\"/>", "K"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Checked separately from the parse, so a failure shows whether the check or the step
        // after it turned the text away.
        EXPECT_EQ (BoundedXml::check (row.text.data(), row.text.size()), "");
        juce::String error;
        const auto xml = BoundedXml::parse (row.text.data(), row.text.size(), &error);
        ASSERT_NE (xml, nullptr) << error;
        EXPECT_EQ (xml->getTagName(), row.tag);
    }
    // Goes through the overload that takes a juce::String and no error. Reference 233 is U+00E9,
    // which is the two bytes c3 a9 in UTF-8.
    const auto xml = BoundedXml::parse (juce::String ("<K a=\"&#233;\"/>"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("a"), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")));
}

TEST (BoundedXml, RefusesWithItsReason)
{
    for (const auto& row : refusedTexts())
    {
        SCOPED_TRACE (row.name);
        juce::String error;
        EXPECT_EQ (BoundedXml::parse (row.text.data(), row.text.size(), &error), nullptr);
        // Looks for a part of the message only, so the wording around it can change without
        // touching the table.
        EXPECT_TRUE (error.contains (row.reason)) << error;
    }
}

// A host calls in on threads with small stacks: JUCE's parser, one pair of frames per
// level, fits there at the deepest nesting that passes, and every refusal comes back.
// (A hang shows as the test's time limit.)
TEST (BoundedXml, RefusesOnAHostThreadWithA256KiBStack)
{
    // Built on the test's own thread, so that the small stack carries the parsing and not the
    // making of the table.
    const auto rows = refusedTexts();
    // The lambda only counts, and the expectations run afterwards on the test's thread. Reading
    // these two plain variables there needs the other thread to have finished by then.
    int refused = 0;
    bool deepestParsed = false;
    ASSERT_TRUE (kelotest::runOnSmallStack ([&]
                                            {
                      for (const auto& row : rows)
                          refused += BoundedXml::parse (row.text.data(), row.text.size()) == nullptr ? 1 : 0;
                      const auto deepest = closedNesting (BoundedXml::maximumDepth);
                      deepestParsed = BoundedXml::parse (deepest.data(), deepest.size()) != nullptr; }));
    EXPECT_EQ (refused, (int) rows.size());
    EXPECT_TRUE (deepestParsed);
}

// Earlier releases wrote a preset name of such bytes as a reference to a surrogate or a code
// point past U+10FFFF: in the state's preset group and name (and there only) it reads as U+FFFD.
TEST (BoundedXml, CleansAReferenceNoTextHoldsInThePresetNameAlone)
{
    // U+FFFD is the replacement character; each impossible reference turns into one of them.
    const auto fffd = juce::String::charToString (0xfffd);
    struct Row
    {
        const char* name;
        std::string text;
        juce::String group, presetName; // of the PRESET element; both empty: refused
    };
    // 55296 is 0xD800, the first surrogate, and 1114112 is 0x110000, one past the last code point.
    // The refused rows change one thing at a time: the element, the attribute, the depth, or the
    // kind of reference. Zero and a reference of eight digits stay refused even in the preset's
    // name, while the seven digits of 1114112 are accepted and replaced.
    const Row rows[] = {
        {"a surrogate in the name", "<Kelo><PARAM id=\"g\" value=\"5\"/><PRESET group=\"U\" name=\"Dup&#55296;\" modified=\"0\"/></Kelo>", "U", "Dup" + fffd},
        {"past U+10FFFF in the name", "<Kelo><PRESET group=\"U\" name=\"&#1114112;x&#xDFFF;\"/></Kelo>", "U", fffd + "x" + fffd},
        {"in the group, beside other references", "<Kelo><PRESET group=\"G&#xd800;&#233;&amp;\" name=\"n\"/></Kelo>", "G" + fffd + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")) + "&", "n"},
        {"in a parameter's value", "<Kelo><PARAM id=\"g\" value=\"&#55296;\"/><PRESET group=\"U\" name=\"n\"/></Kelo>", {}, {}},
        {"in the preset's other attribute", "<Kelo><PRESET group=\"U\" name=\"n\" modified=\"&#55296;\"/></Kelo>", {}, {}},
        {"in the root's attribute of that name", "<Kelo name=\"&#55296;\"><PRESET group=\"U\" name=\"n\"/></Kelo>", {}, {}},
        {"in a PRESET nested deeper", "<Kelo><A><PRESET group=\"U\" name=\"&#55296;\"/></A></Kelo>", {}, {}},
        {"in another element's name", "<Kelo><PARAM id=\"g\" name=\"&#55296;\"/><PRESET group=\"U\" name=\"n\"/></Kelo>", {}, {}},
        {"in the group of an element named longer", "<Kelo><PRESETS group=\"&#55296;\" name=\"n\"/></Kelo>", {}, {}},
        {"in text", "<Kelo><PRESET group=\"U\" name=\"n\">&#55296;</PRESET></Kelo>", {}, {}},
        {"a zero reference in the name", "<Kelo><PRESET group=\"U\" name=\"&#0;\"/></Kelo>", {}, {}},
        {"eight digits in the name", "<Kelo><PRESET group=\"U\" name=\"&#x00110000;\"/></Kelo>", {}, {}},
    };
    // Each pair names an element and one of its attributes. The rows below show that the element
    // must be a direct child of the root and match by its whole name, as PRESETS does not count as
    // PRESET.
    static constexpr BoundedXml::CleanedAttribute presetNames[]{{"PRESET", "group"}, {"PRESET", "name"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // This call gets no pairs, so it must refuse the rows that the parse below accepts as
        // well.
        EXPECT_NE (BoundedXml::check (row.text.data(), row.text.size()), "") << "refused without the cleaned attributes";
        juce::String error;
        const auto xml = BoundedXml::parse (row.text.data(), row.text.size(), &error, presetNames);
        // An empty expected name marks a row that must stay refused, so there is no tree to look
        // into.
        if (row.presetName.isEmpty())
        {
            EXPECT_EQ (xml, nullptr);
            EXPECT_TRUE (error.contains ("malformed character reference")) << error;
            continue;
        }
        ASSERT_NE (xml, nullptr) << error;
        const auto* preset = xml->getChildByName ("PRESET");
        ASSERT_NE (preset, nullptr);
        EXPECT_EQ (preset->getStringAttribute ("group"), row.group);
        EXPECT_EQ (preset->getStringAttribute ("name"), row.presetName);
    }
}
