/*
 * Walks the text once, byte by byte, and copies it, decoding numeric references on the way. Two
 * variables steer the walk: inStartTag, set when a name follows '<', and quote, the character that
 * opened the current value. A reference is decoded only while quote is set, so element text passes
 * through untouched. The decoder has no end test of its own and relies on each such reference
 * being complete.
 */
#include "dsp/XmlCharacterReferences.h"

#include <cstring>
#include <string>

namespace zufx
{
namespace xmlcharacterreferences
{
bool startsName (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

void appendUtf8 (std::string& out, juce::uint32 code)
{
    if (code < 0x80)
        out += (char) code;
    else if (code < 0x800)
    {
        // Two bytes, for example: U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
        out += (char) (0xc0 | (code >> 6));
        out += (char) (0x80 | (code & 0x3f));
    }
    else if (code < 0x10000)
    {
        out += (char) (0xe0 | (code >> 12));
        out += (char) (0x80 | ((code >> 6) & 0x3f));
        out += (char) (0x80 | (code & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (code >> 18));
        out += (char) (0x80 | ((code >> 12) & 0x3f));
        out += (char) (0x80 | ((code >> 6) & 0x3f));
        out += (char) (0x80 | (code & 0x3f));
    }
}
} // namespace xmlcharacterreferences

juce::String XmlCharacterReferences::writtenOut (const char* text, size_t numBytes)
{
    using namespace xmlcharacterreferences;
    std::string out;
    // Enough for the whole result: a decoded character is shorter than its reference.
    out.reserve (numBytes);
    size_t pos = 0;

    // The declaration as it stands: only its end is looked for.
    if (numBytes >= 5 && std::memcmp (text, "<?xml", 5) == 0)
        for (; pos < numBytes && !(pos >= 1 && text[pos - 1] == '?' && text[pos] == '>'); ++pos)
            out += text[pos];

    bool inStartTag = false;
    char quote = 0; // of the attribute value being read, 0 outside one
    while (pos < numBytes)
    {
        const auto c = text[pos];
        if (quote != 0 && c == '&' && pos + 1 < numBytes && text[pos + 1] == '#')
        {
            // Checked: one to seven digits, a code point of U+1 .. U+10FFFF and no surrogate.
            const auto hex = text[pos + 2] == 'x';
            auto end = pos + (hex ? 3 : 2);
            juce::uint32 code = 0;
            // For "&#x41;" code goes 4, then 4 * 16 + 1 = 65, 'A'. Seven hex digits stay below
            // 2^28, so code cannot overflow.
            for (; text[end] != ';'; ++end)
                code = code * (hex ? 16u : 10u) + (juce::uint32) juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[end]);
            if (code == '<' || code == '&' || code == '"' || code == '\'')
                out.append (text + pos, end + 1 - pos);
            else
                appendUtf8 (out, code);
            pos = end + 1;
            continue;
        }

        out += c;
        ++pos;
        // Only the quote that opened the value closes it; the other kind is plain text there.
        if (quote != 0)
            quote = c == quote ? 0 : quote;
        else if (inStartTag)
        {
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                inStartTag = false;
        }
        else if (c == '<' && pos < numBytes && startsName (text[pos]))
            inStartTag = true;
    }
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}
} // namespace zufx
