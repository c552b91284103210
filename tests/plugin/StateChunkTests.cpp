#include "support/GuardedBytes.h"

#include "dsp/RefusableState.h"
#include "plugin/StateChunk.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock chunkOf (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    StateChunk::write (*juce::parseXML (xmlText), block);
    return block;
}
} // namespace

TEST (StateChunk, LayoutIsMagicLengthTextAndZero)
{
    const auto block = chunkOf ("<Kelo pluginName=\"Kelo Test\"><PARAM id=\"a\" value=\"1.0\"/></Kelo>");
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    const auto length = (juce::uint32) bytes[4] | (juce::uint32) bytes[5] << 8 | (juce::uint32) bytes[6] << 16 | (juce::uint32) bytes[7] << 24;
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes + 8));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_EQ ((size_t) text.getNumBytesAsUTF8(), (size_t) length);

    auto back = StateChunk::read (block.getData(), (int) block.getSize());
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getStringAttribute ("pluginName"), "Kelo Test");
}

TEST (StateChunk, RefusesWhatJuceRefuses)
{
    const auto good = chunkOf ("<Kelo a=\"1\"><b/></Kelo>");
    auto bytesOf = [&good]
    { return juce::MemoryBlock (good.getData(), good.getSize()); };

    auto wrongMagic = bytesOf();
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto zeroLength = bytesOf();
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    auto negativeLength = bytesOf();
    static_cast<juce::uint8*> (negativeLength.getData())[7] = 0x80;
    // Cut before "</Kelo>": JUCE's parser forgives a cut-off close tag, not a missing one.
    auto truncated = juce::MemoryBlock (good.getData(), good.getSize() - 8);
    juce::MemoryBlock malformed;
    // malformed needs building by hand: the writer only writes parsed documents
    {
        const juce::String text ("<?xml version=\"1.0\"?> <Kelo a=\"1\"><b></Kelo>");
        malformed.setSize (0);
        juce::MemoryOutputStream out (malformed, false);
        out.writeInt ((int) StateChunk::magic);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out << text;
        out.writeByte (0);
    }

    EXPECT_EQ (StateChunk::read (nullptr, 100), nullptr);
    EXPECT_EQ (StateChunk::read (good.getData(), 8), nullptr);
    EXPECT_EQ (StateChunk::read (good.getData(), 0), nullptr);
    EXPECT_EQ (StateChunk::read (good.getData(), -5), nullptr);
    EXPECT_EQ (StateChunk::read (wrongMagic.getData(), (int) wrongMagic.getSize()), nullptr);
    EXPECT_EQ (StateChunk::read (zeroLength.getData(), (int) zeroLength.getSize()), nullptr);
    EXPECT_EQ (StateChunk::read (negativeLength.getData(), (int) negativeLength.getSize()), nullptr);
    EXPECT_EQ (StateChunk::read (truncated.getData(), (int) truncated.getSize()), nullptr);
    EXPECT_EQ (StateChunk::read (malformed.getData(), (int) malformed.getSize()), nullptr);
}

TEST (StateChunk, ReadsNoFurtherThanTheGivenSize)
{
    // A length field far beyond the block, and a multi-byte UTF-8 sequence cut at
    // the very end: the reader must stay inside the bytes it was given (ASan run).
    const char text[] = "<?xml version=\"1.0\"?> <Kelo a=\"\xe2\x88";
    const auto textBytes = (int) sizeof (text) - 1;
    juce::HeapBlock<char> exact ((size_t) (8 + textBytes));
    const juce::uint32 header[2]{StateChunk::magic, 0x7ffffff0u};
    std::memcpy (exact.get(), header, 8);
    std::memcpy (exact.get() + 8, text, (size_t) textBytes);

    EXPECT_EQ (StateChunk::read (exact.get(), 8 + textBytes), nullptr);
}

// A chunk longer than the longest state is refused on its size, unread: here only its first
// page can be read, and a read past it faults. One byte longer than the longest, with a
// good text in it, is refused too.
TEST (StateChunk, RefusesAChunkLongerThanTheLongestStateUnread)
{
    std::string page = "VC2!";
    const auto longest = zufx::RefusableState::maximumChunkBytes;
    for (int b = 0; b < 4; ++b)
        page += (char) (((8u << 20) >> (8 * b)) & 0xff);
    page += "<Kelo a=\"";
    page.resize (4096, 'x');
    const kelotest::GuardedBytes firstPage (page);
    EXPECT_EQ (StateChunk::read (firstPage.data(), 8 << 20), nullptr);
    EXPECT_EQ (StateChunk::read (firstPage.data(), (int) longest + 1), nullptr);

    auto padded = chunkOf ("<Kelo a=\"1\"/>");
    ASSERT_NE (StateChunk::read (padded.getData(), (int) padded.getSize()), nullptr);
    padded.setSize (longest, true);
    EXPECT_NE (StateChunk::read (padded.getData(), (int) padded.getSize()), nullptr) << "zeros after the text, up to the longest";
    padded.setSize (longest + 1, true);
    EXPECT_EQ (StateChunk::read (padded.getData(), (int) padded.getSize()), nullptr);
}
