/*
 * Parses the same documents twice, once directly with JUCE and once through the bounded parser,
 * and requires equal trees. A last check looks at the rewritten text itself, to see which
 * character references were replaced and which were kept.
 */
#include "dsp/BoundedXml.h"
#include "dsp/XmlCharacterReferences.h"

#include <gtest/gtest.h>

#include <string>

// Character references written out for JUCE's parser read as JUCE reads the references:
// every kind of code point, in either quote, beside named entities, and left alone
// outside a start tag's values (text, end tags, the declaration).
TEST (XmlCharacterReferences, TheDocumentIsTheOneJuceReadsFromTheReferences)
{
    struct Row
    {
        const char* name;
        std::string text;
    };
    const Row rows[] = {
        {"every length of UTF-8, decimal and hex", "<K a=\"&#65;&#x41;&#233;&#xe9;&#8364;&#x20AC;&#127925;&#x1F3B5;&#x10FFFF;&#1;\"/>"},
        {"either side of each length's bounds", "<K a=\"&#x7F;&#x80;&#x7FF;&#x800;&#xFFFF;&#x10000;&#x10FFFF;\" b=\"&#127;&#128;&#2047;&#2048;&#65535;&#65536;&#1114111;\"/>"},
        {"three bytes, the middle one masked to its six bits", "<K a=\"&#x3042;&#x1000;&#xFFFD;\"/>"},
        {"markup and quotes, in either quote", "<K a=\"&#60;&#38;&#34;&#39;&#62;\" b='&#x3c;&#x26;&#x22;&#x27;&#x3e;'/>"},
        {"white space", "<K a=\"&#13;&#10;&#9;&#32;x&#xD;&#xA;\" b=\" \r\n\t\"/>"},
        {"beside named entities, leading zeros", "<K a=\"&amp;&#x0000041;&lt;&#0000065;&quot;&gt;&apos;\"/>"},
        {"a quote of the other kind beside references", "<K a='\"&#233;\"' b=\"'&#233;'\"/>"},
        {"text, end tags and children", "<K a=\"&#233;\">&#233;&#13;x<c b=\"&#x3c;\"/>&#38;&#13;\r\n<d e = '&#x3e;' /></K >"},
        {"a declaration holding references", "<?xml version=\"1.0\" encoding=\"UTF-8\" x=\"&#x3f;&#x3e;\"?><K a=\"&#x3f;&#x3e;\"/>"},
        {"the most references in one value", []
         {
             std::string text = "<K a=\"";
             // One reference is 10 characters and the closing part is 3, so the loop stops at the
             // last reference that still lets the finished document fit within maximumBytes.
             while (text.size() + 10 + 3 <= zufx::BoundedXml::maximumBytes)
                 text += "&#x10FFFF;";
             return text + "\"/>";
         }()},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // An empty message means the document was accepted. Checking this first keeps a refused
        // row from looking like a difference between the two parsers.
        ASSERT_EQ (zufx::BoundedXml::check (row.text.data(), row.text.size()), "");
        const auto juces = juce::parseXML (juce::String::fromUTF8 (row.text.data(), (int) row.text.size()));
        const auto ours = zufx::BoundedXml::parse (row.text.data(), row.text.size());
        ASSERT_NE (juces, nullptr);
        ASSERT_NE (ours, nullptr);
        // The false makes the order of attributes count as well as their names and values.
        EXPECT_TRUE (ours->isEquivalentTo (juces.get(), false)) << ours->toString().substring (0, 400) << "\n"
                                                                << juces->toString().substring (0, 400);
    }

    // Only the references in values are written out.
    const auto text = std::string ("<?xml version=\"1.0\" x=\"&#65;\"?><K a=\"&#65;&#60;\">&#65;</K>");
    // The 65 in the element's value becomes A, but the 60 stays a reference, since a bare < is not
    // allowed inside an attribute value. The same reference to 65 in the declaration and in the
    // text is untouched.
    EXPECT_EQ (zufx::XmlCharacterReferences::writtenOut (text.data(), text.size()),
               "<?xml version=\"1.0\" x=\"&#65;\"?><K a=\"A&#60;\">&#65;</K>");
}
