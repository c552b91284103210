#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace zufx
{
/** The one way outside XML text (a host's state, a preset file) reaches JUCE's parser.
    JUCE 7.0.5's XmlDocument loops for ever on a processing instruction inside an
    element, recurses once per nesting level and reads past a string holding broken
    UTF-8. So the text is checked first, in one linear pass with no recursion, against
    the little XML this system writes: valid UTF-8 without zeros, within a size, one
    optional XML declaration at the very start, one root element nested at most
    maximumDepth deep, tags and attributes well formed with quoted values, the five
    named entities and character references only. No comment, CDATA section, DTD or
    other processing instruction: our writers make none. Whatever passes is parsed by
    JUCE without looping, within a small stack, and soon.

    JUCE's parser and the readers of its documents slow down in three things: new names
    (each tag and attribute name not seen goes into a global string pool, kept for 30 s,
    by an insertion into a sorted array), attributes on one element (each found by
    walking them all) and entities in one value (each appends to a string whose length
    it counts again). So names, counts and size are bounded too, far above what our
    writers make (a state is about 7 KB at most, Kelo Pro's with both preset names and a
    user preset's file record at their longest; the largest embedded preset 7.4 KB with
    139 elements; 5 attributes at most on an element, 18 different names in all our
    texts), and so that the slowest text that passes is applied in about 20 ms, most of it
    a long value of "&amp;" (1 MiB of them took 0.3 s). Character references in values
    reach JUCE written out (XmlCharacterReferences). */
class BoundedXml
{
public:
    static constexpr size_t maximumBytes = 256u << 10;
    static constexpr int maximumElements = 512;
    static constexpr int maximumAttributesPerElement = 16;
    /** Different tag and attribute names in one text. */
    static constexpr int maximumNames = 64;
    /** Our documents nest three deep. JUCE's parser takes two frames per level, 1.3 KB
        in a Debug build with AddressSanitizer: 32 levels need under 50 KB of stack, well
        within a host thread's 256 KiB. */
    static constexpr int maximumDepth = 32;

    /** An attribute of an element right below the root where earlier writers stored a
        character reference to a code point no text can hold (a surrogate, one past
        U+10FFFF): there such a reference reads as U+FFFD instead of refusing the text.
        Anywhere else it still refuses it. */
    struct CleanedAttribute
    {
        const char* element;
        const char* attribute;
    };
    struct CleanedAttributes
    {
        constexpr CleanedAttributes() noexcept
            : first (nullptr)
            , count (0)
        {
        }
        template <size_t n>
        constexpr CleanedAttributes (const CleanedAttribute (&attributes)[n])
            : first (attributes)
            , count (n)
        {
        }
        const CleanedAttribute* begin() const noexcept { return first; }
        const CleanedAttribute* end() const noexcept { return first + count; }

        const CleanedAttribute* first;
        size_t count;
    };

    /** Whether the bytes are strict UTF-8 (no overlong form, surrogate or code point past
        U+10FFFF) without a zero. */
    static bool isValidUtf8 (const char* text, size_t numBytes);

    /** Why the text may not be parsed, or an empty string when it may. */
    static juce::String check (const char* text, size_t numBytes, CleanedAttributes cleaned = {});

    /** The document of checked text, or nullptr with the reason in error (when given). */
    static std::unique_ptr<juce::XmlElement> parse (const char* text, size_t numBytes, juce::String* error = nullptr,
                                                    CleanedAttributes cleaned = {});
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* error = nullptr);
};
} // namespace zufx
