#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace zufx
{
/** JUCE 7.0.5's XML parser appends each entity of an attribute value to the value read so
    far, counting that value's length again and growing it by a few bytes at a time: its
    time is quadratic in the entities of one value (a 128 KiB value of "&#x10FFFF;" took
    30 ms). BoundedXml hands it a checked text with every character reference in an
    attribute value of a start tag written as the character itself, which that parser
    copies as it stands: the same value, read in one append. A reference to '<', '&' or a
    quote stays, as do the named entities, which the text cannot hold otherwise. */
class XmlCharacterReferences
{
public:
    /** The text, which BoundedXml::check passed, with those references written out. */
    static juce::String writtenOut (const char* text, size_t numBytes);
};
} // namespace zufx
