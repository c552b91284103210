/*
 * Refuses any text outside a small XML subset and builds a JUCE document from what remains. The
 * check and both parse routes meet in checkBoundedText, which tests size first, then UTF-8, then
 * lets a Scanner walk the bytes. The Scanner moves one cursor, pos, through its helpers; an empty
 * string means success and any other string is the reason, carrying the cursor's offset. The scan
 * builds no tree: it leaves only the verdict and the byte ranges of references to replace, which
 * parse splices out before JUCE sees the text.
 */
#include "dsp/BoundedXml.h"

#include "dsp/XmlCharacterReferences.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace zufx
{
namespace boundedxml
{
/** Where the first byte breaks strict UTF-8 (overlong forms, surrogates and code
    points past U+10FFFF included) or is a zero; numBytes when none does. */
size_t firstInvalidUtf8 (const unsigned char* s, size_t numBytes)
{
    // Stands on the first byte of a sequence at each turn, so a fault is reported where the broken
    // character starts, not at the offending byte inside it: 'a', 0xe2, 0x28 gives 1.
    size_t i = 0;
    while (i < numBytes)
    {
        const auto c = s[i];
        if (c == 0)
            return i;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned int lowest = 0, highest = 0xbf; // the second byte's range
        // 0xc0 and 0xc1 could only start overlong forms of ASCII, so they fall through to the last
        // else, as do stray continuation bytes and 0xf5 upwards.
        if (c >= 0xc2 && c <= 0xdf)
            length = 2;
        else if (c >= 0xe0 && c <= 0xef)
        {
            length = 3;
            // After 0xe0 a second byte below 0xa0 would encode less than U+0800, which fits two
            // bytes; after 0xed one above 0x9f would give a surrogate.
            lowest = c == 0xe0 ? 0xa0 : 0x80;
            highest = c == 0xed ? 0x9f : 0xbf;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            length = 4;
            // The same for four bytes: 0xf0 needs at least 0x90 to reach U+10000, and 0xf4 at most
            // 0x8f to stay within U+10FFFF.
            lowest = c == 0xf0 ? 0x90 : 0x80;
            highest = c == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return i;
        if (length == 2)
            lowest = 0x80;
        // The length test has to come first: it keeps s[i + 1] and the loop below inside the
        // buffer when the text ends in mid-character.
        if (numBytes - i < length || s[i + 1] < lowest || s[i + 1] > highest)
            return i;
        for (size_t k = 2; k < length; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xbf)
                return i;
        i += length;
    }
    return numBytes;
}

bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
// Names are ASCII only. A byte of a multi-byte character fails these ranges whether char is signed
// or not, so an accented name is refused although it is valid UTF-8.
bool isNameStart (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
bool isNameChar (char c)
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

/** A cursor over the text that reports the first fault with its offset. */
class Scanner
{
public:
    // Keeps pointers to the text and to the cleaned list without copying either, so both must
    // outlive the scanner.
    Scanner (const char* t, size_t n, BoundedXml::CleanedAttributes c)
        : text (t)
        , size (n)
        , cleaned (c)
    {
    }

    /** The character references that read as U+FFFD: [start, end) of each. */
    std::vector<std::pair<size_t, size_t>> cleanedReferences;

    // Good for one call per Scanner, since the cursor, the element count and the name table are
    // not reset.
    juce::String run()
    {
        static constexpr char declaration[] = "<?xml";
        // The byte after "<?xml" is tested so that "<?xml-stylesheet" is not taken for a
        // declaration. As pos is still 0, a declaration after leading space is refused below as a
        // processing instruction.
        if (startsWith (declaration) && pos + 5 < size && (isSpace (text[pos + 5]) || text[pos + 5] == '?'))
        {
            const auto* end = find ("?>");
            if (end == nullptr)
                return fault ("unterminated XML declaration");
            pos = (size_t) (end - text) + 2;
        }
        skipSpace();
        if (pos >= size)
            return fault ("no element");
        if (text[pos] != '<')
            return fault ("text before the root element");
        if (pos + 1 >= size || !isNameStart (text[pos + 1]))
            return prologueFault();

        // Element content and tags in turn; open names kept as offsets, at most maximumDepth.
        size_t openStart[BoundedXml::maximumDepth], openLength[BoundedXml::maximumDepth];
        // Number of open elements; the innermost is at depth - 1, and only array entries below
        // depth hold values. For <a><b></b></a> it runs 1, 2, 1, 0, and the return to 0 closes the
        // root.
        int depth = 0;
        bool rootClosed = false;
        while (!rootClosed)
        {
            if (pos >= size)
                return fault ("unclosed element");
            const auto c = text[pos];
            if (c == '&')
            {
                if (const auto error = entity(); error.isNotEmpty())
                    return error;
                continue;
            }
            if (c != '<')
            {
                ++pos;
                continue;
            }
            if (pos + 1 >= size)
                return fault ("cut-off tag");
            const auto next = text[pos + 1];
            if (next == '/')
            {
                pos += 2;
                const auto nameStart = pos;
                if (!name())
                    return fault ("malformed end tag");
                const auto length = pos - nameStart;
                // Lengths are compared before the bytes, so that a name which merely begins like
                // the open one, as in <ab></a>, does not match.
                if (depth == 0 || length != openLength[depth - 1] || std::memcmp (text + nameStart, text + openStart[depth - 1], length) != 0)
                    return fault ("end tag does not match its start tag");
                skipSpace();
                if (pos >= size || text[pos] != '>')
                    return fault ("malformed end tag");
                ++pos;
                rootClosed = --depth == 0;
                continue;
            }
            if (!isNameStart (next))
                return contentFault (next);
            // Must precede the writes to openStart and openLength, which have maximumDepth
            // entries. An empty element at this depth is refused too, as it uses an entry before
            // it is known to be empty.
            if (depth == BoundedXml::maximumDepth)
                return fault ("elements nested deeper than " + juce::String (BoundedXml::maximumDepth));
            if (++elements > BoundedXml::maximumElements)
                return fault ("more than " + juce::String (BoundedXml::maximumElements) + " elements");
            ++pos;
            openStart[depth] = pos;
            // The result can be ignored: pos is on the byte that isNameStart has just accepted.
            name();
            openLength[depth] = pos - openStart[depth];
            if (!isKnownOrNewName (openStart[depth], openLength[depth]))
                return namesFault();
            bool empty = false;
            // depth has not been raised yet, so it counts the ancestors: 1 means a child of the
            // root. Elsewhere nullptr switches the cleaning off.
            const auto* cleanedElement = depth == 1 ? findCleaned (openStart[depth], openLength[depth]) : nullptr;
            if (const auto error = attributes (empty, cleanedElement); error.isNotEmpty())
                return error;
            // An empty element never raises depth, as no end tag will lower it; a root such as
            // <a/> ends the loop here.
            if (empty)
                rootClosed = depth == 0;
            else
                ++depth;
        }
        skipSpace();
        if (pos < size)
            return fault ("text after the root element");
        return {};
    }

private:
    juce::String fault (const juce::String& what) const
    {
        // Reports wherever the cursor stands at the call, so a helper that reads ahead with its
        // own index names the start of the construct.
        return what + " at byte " + juce::String ((juce::int64) pos);
    }

    juce::String prologueFault() const
    {
        if (startsWith ("<!DOCTYPE"))
            return fault ("document type declaration");
        return contentFault (pos + 1 < size ? text[pos + 1] : 0);
    }

    juce::String contentFault (char next) const
    {
        if (next == '?')
            return fault ("processing instruction");
        // Only the wording depends on the kind of markup; each of them is refused.
        if (next == '!')
            return fault (startsWith ("<!--") ? "comment" : startsWith ("<![CDATA[") ? "CDATA section"
                                                                                     : "markup declaration");
        return fault ("malformed tag");
    }

    juce::String namesFault() const
    {
        return fault ("more than " + juce::String (BoundedXml::maximumNames) + " different names");
    }

    /** Whether the name was seen before, or is new and within the bound (then noted). */
    bool isKnownOrNewName (size_t start, size_t length)
    {
        // Tags and attributes share one table, so <a a="1"/> takes a single entry. The linear
        // search stays cheap because maximumNames bounds it.
        for (int i = 0; i < numNames; ++i)
            if (nameLengths[i] == length && std::memcmp (text + nameStarts[i], text + start, length) == 0)
                return true;
        // A full table still accepts names it holds; only a further different one is refused.
        if (numNames == BoundedXml::maximumNames)
            return false;
        nameStarts[numNames] = start;
        nameLengths[numNames++] = length;
        return true;
    }

    bool startsWith (const char* literal) const
    {
        const auto length = std::strlen (literal);
        // pos never passes size, so the subtraction cannot wrap, and it keeps the comparison
        // inside the text.
        return size - pos >= length && std::memcmp (text + pos, literal, length) == 0;
    }

    const char* find (const char* literal) const
    {
        const auto length = std::strlen (literal);
        for (auto i = pos; i + length <= size; ++i)
            if (std::memcmp (text + i, literal, length) == 0)
                return text + i;
        return nullptr;
    }

    void skipSpace()
    {
        while (pos < size && isSpace (text[pos]))
            ++pos;
    }

    bool name()
    {
        if (pos >= size || !isNameStart (text[pos]))
            return false;
        while (pos < size && isNameChar (text[pos]))
            ++pos;
        return true;
    }

    /** Whether the name at start is the literal. */
    bool isNamed (const char* literal, size_t start, size_t length) const
    {
        return std::strlen (literal) == length && std::memcmp (literal, text + start, length) == 0;
    }

    /** The first cleaned attribute of the element of that name, or nullptr. */
    const BoundedXml::CleanedAttribute* findCleaned (size_t start, size_t length) const
    {
        for (const auto& c : cleaned)
            if (isNamed (c.element, start, length))
                return &c;
        return nullptr;
    }

    /** Whether the attribute named at start is cleaned on that element (findCleaned's). */
    bool isCleaned (const BoundedXml::CleanedAttribute* element, size_t start, size_t length) const
    {
        if (element == nullptr)
            return false;
        // Starting at the element's first entry skips only entries of other elements. The names
        // are compared again because entries for one element need not be adjacent.
        for (const auto* c = element; c != cleaned.end(); ++c)
            if (std::strcmp (c->element, element->element) == 0 && isNamed (c->attribute, start, length))
                return true;
        return false;
    }

    /** After a start tag's name: its attributes, then ">" or "/>" (empty true). */
    juce::String attributes (bool& empty, const BoundedXml::CleanedAttribute* cleanedElement)
    {
        // count is the number of attributes already complete, so the fault for too many comes at
        // the seventeenth, when count is 16.
        for (int count = 0;; ++count)
        {
            // Remembers where the previous token ended. If skipSpace moves nothing, the next
            // attribute is not set apart by white space, and a="1"b="2" is refused.
            const auto before = pos;
            skipSpace();
            if (pos >= size)
                return fault ("cut-off tag");
            if (text[pos] == '>')
            {
                ++pos;
                return {};
            }
            if (text[pos] == '/')
            {
                if (pos + 1 >= size || text[pos + 1] != '>')
                    return fault ("malformed tag");
                pos += 2;
                empty = true;
                return {};
            }
            const auto nameStart = pos;
            if (pos == before || !name())
                return fault ("malformed attribute");
            if (!isKnownOrNewName (nameStart, pos - nameStart))
                return namesFault();
            // Has to be worked out while pos is still at the end of the name, since the name's
            // length is taken from it.
            const auto cleanedHere = isCleaned (cleanedElement, nameStart, pos - nameStart);
            if (count == BoundedXml::maximumAttributesPerElement)
                return fault ("more than " + juce::String (BoundedXml::maximumAttributesPerElement) + " attributes on an element");
            skipSpace();
            if (pos >= size || text[pos] != '=')
                return fault ("attribute without a value");
            ++pos;
            skipSpace();
            if (pos >= size || (text[pos] != '"' && text[pos] != '\''))
                return fault ("attribute value without quotes");
            // The opening quote is kept so that the other kind may stand inside the value, as in
            // "it's".
            const auto quote = text[pos++];
            for (;;)
            {
                if (pos >= size)
                    return fault ("unterminated attribute value");
                const auto c = text[pos];
                if (c == quote)
                    break;
                if (c == '<')
                    return fault ("'<' in an attribute value");
                if (c == '&')
                {
                    if (const auto error = entity (cleanedHere); error.isNotEmpty())
                        return error;
                }
                else
                    ++pos;
            }
            ++pos;
        }
    }

    /** At '&': one of the five named entities or a character reference; one to a code
        point no text holds only where cleaned, noted then. */
    juce::String entity (bool cleanedHere = false)
    {
        for (const auto* named : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
            if (startsWith (named))
            {
                pos += std::strlen (named);
                return {};
            }
        // A separate index reads ahead while pos stays on '&': faults then point at the
        // reference's start, and pos can serve as the start of a noted range.
        auto i = pos + 1;
        if (i >= size || text[i] != '#')
            return fault ("unknown entity");
        ++i;
        const auto hex = i < size && text[i] == 'x';
        if (hex)
            ++i;
        juce::uint32 code = 0;
        int digits = 0;
        for (; i < size && text[i] != ';'; ++i, ++digits)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[i]);
            // Seven digits at most, leading zeros included, keep code far from overflowing 32
            // bits: the largest hexadecimal value is 0xfffffff. A letter in a decimal reference
            // fails the digit > 9 test.
            if (digit < 0 || (!hex && digit > 9) || digits == 7)
                return fault ("malformed character reference");
            // For "&#x41;" code goes 0, 4, 4 * 16 + 1 = 65.
            code = code * (hex ? 16u : 10u) + (juce::uint32) digit;
        }
        if (i >= size || digits == 0 || code == 0)
            return fault ("malformed character reference");
        if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        {
            if (!cleanedHere)
                return fault ("malformed character reference");
            // The end lies one past the ';'. Ranges are added in scan order, so they ascend
            // without overlapping, which the splicing in parse relies on.
            cleanedReferences.emplace_back (pos, i + 1);
        }
        pos = i + 1;
        return {};
    }

    const char* const text;
    const size_t size;
    const BoundedXml::CleanedAttributes cleaned;
    size_t pos = 0;
    int elements = 0;
    // Left uninitialised; only the first numNames entries may be read.
    size_t nameStarts[BoundedXml::maximumNames], nameLengths[BoundedXml::maximumNames];
    int numNames = 0;
};
} // namespace boundedxml

bool BoundedXml::isValidUtf8 (const char* text, size_t numBytes)
{
    // Zero bytes count as valid here, whereas check refuses an empty text.
    return boundedxml::firstInvalidUtf8 (reinterpret_cast<const unsigned char*> (text), numBytes) == numBytes;
}

namespace
{
juce::String checkBoundedText (const char* text, size_t numBytes, BoundedXml::CleanedAttributes cleaned,
                               std::vector<std::pair<size_t, size_t>>* cleanedReferences)
{
    if (text == nullptr || numBytes == 0)
        return "empty text";
    // Tested before any byte is read, so an oversized text costs no scan.
    if (numBytes > BoundedXml::maximumBytes)
        return "too long (" + juce::String ((juce::int64) numBytes) + " bytes; at most " + juce::String ((juce::int64) BoundedXml::maximumBytes) + ")";
    if (const auto bad = boundedxml::firstInvalidUtf8 (reinterpret_cast<const unsigned char*> (text), numBytes); bad < numBytes)
        return (text[bad] == 0 ? "a zero byte" : "not UTF-8") + juce::String (" at byte ") + juce::String ((juce::int64) bad);
    boundedxml::Scanner scanner (text, numBytes, cleaned);
    auto reason = scanner.run();
    // After a fault the list holds only what was noted up to there; parse uses it only when the
    // reason is empty.
    if (cleanedReferences != nullptr)
        *cleanedReferences = std::move (scanner.cleanedReferences);
    return reason;
}
} // namespace

juce::String BoundedXml::check (const char* text, size_t numBytes, CleanedAttributes cleaned)
{
    return checkBoundedText (text, numBytes, cleaned, nullptr);
}

std::unique_ptr<juce::XmlElement> BoundedXml::parse (const char* text, size_t numBytes, juce::String* error, CleanedAttributes cleaned)
{
    std::vector<std::pair<size_t, size_t>> references;
    auto reason = checkBoundedText (text, numBytes, cleaned, &references);
    std::unique_ptr<juce::XmlElement> document;
    if (reason.isEmpty())
    {
        // JUCE's parser is handed the text with U+FFFD written in place of each cleaned
        // reference: shorter, and still checked text.
        std::string copy;
        // copy is declared outside this block because text points into it afterwards, until the
        // parser has been given its input.
        if (!references.empty())
        {
            copy.reserve (numBytes);
            size_t from = 0;
            for (const auto& [start, end] : references)
            {
                // Copies the untouched bytes between two references. With one range [10, 18),
                // bytes 0 to 9 are copied, three bytes of U+FFFD follow, and the rest continues
                // from 18.
                copy.append (text + from, start - from);
                copy.append ("\xef\xbf\xbd");
                from = end;
            }
            copy.append (text + from, numBytes - from);
            text = copy.data();
            numBytes = copy.size();
        }
        juce::XmlDocument parser (XmlCharacterReferences::writtenOut (text, numBytes));
        document = parser.getDocumentElement();
        // JUCE may still refuse a text that passed the scan; the fallback wording ensures that
        // nullptr never comes with an empty reason.
        if (document == nullptr)
            reason = parser.getLastParseError().isNotEmpty() ? parser.getLastParseError() : juce::String ("no element");
    }
    // Written on success too, so a string the caller reuses is cleared of an earlier reason.
    if (error != nullptr)
        *error = reason;
    return document;
}

std::unique_ptr<juce::XmlElement> BoundedXml::parse (const juce::String& text, juce::String* error)
{
    // The byte count leaves out the terminating zero, which the check would otherwise refuse. No
    // cleaned list is passed, so a reference to an impossible code point refuses the text.
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), error);
}
} // namespace zufx
