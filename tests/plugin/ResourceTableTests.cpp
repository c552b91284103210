/*
 * Checks the embedded resource table against the files it was built from. Identifiers, file names
 * and bytes are reached by one shared index, so the tests find an index by identifier or walk the
 * whole list, then compare what the lookup returns with the files in the folder beside this
 * source. Two local hash functions restate the lookup's arithmetic with bytes read as signed or
 * unsigned. With them the last lookup test builds names that were never listed yet must return a
 * listed resource.
 */
#include "BinaryData.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <set>

namespace
{
// Independent statement of the lookup's hash: signed bytes, 32-bit wrap.
juce::uint32 signedHash (const std::string& s)
{
    // Worked example: "Aa" gives 31 * 65 + 97 = 2112 and "BB" gives 31 * 66 + 66 = 2112.
    juce::uint32 h = 0;
    for (auto c : s)
        h = 31u * h + (juce::uint32) (juce::int32) (signed char) c;
    return h;
}

// Agrees with signedHash on plain ASCII. A byte such as 0x80 counts as 128 here and as -128 there,
// which is what lets a test tell the two readings apart.
juce::uint32 unsignedHash (const std::string& s)
{
    juce::uint32 h = 0;
    for (auto c : s)
        h = 31u * h + (juce::uint32) (unsigned char) c;
    return h;
}

juce::File resourceFolder()
{
    return juce::File (__FILE__).getParentDirectory().getChildFile ("resources");
}

// Returns -1 when nothing matches, so callers must check the result before using it as an index
// into the parallel lists.
int indexOfIdentifier (const char* identifier)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (std::strcmp (BinaryData::namedResourceList[i], identifier) == 0)
            return i;
    return -1;
}
} // namespace

TEST (ResourceTable, IdentifiersFollowTheFileNames)
{
    struct Case
    {
        const char* fileName;
        const char* identifier;
    };
    // Together the rows show the naming rule: spaces and dots become underscores, '-' and '@' are
    // dropped, a leading digit gets an underscore in front, and case is kept.
    const Case cases[] = {
        {"global.xml", "global_xml"},
        {"Dyn_Warm.xml", "Dyn_Warm_xml"},
        {"09 Spaced Name - v1.bin", "_09_Spaced_Name__v1_bin"},
        {"dyn-icon-1@2x.png", "dynicon12x_png"},
        {"Shouting.XML", "Shouting_XML"},
    };

    for (const auto& c : cases)
    {
        const auto index = indexOfIdentifier (c.identifier);
        ASSERT_GE (index, 0) << c.identifier;
        EXPECT_STREQ (BinaryData::resourceFileNames[index], c.fileName);
        EXPECT_EQ (BinaryData::resourceFilenames[index], BinaryData::resourceFileNames[index]);
    }
}

TEST (ResourceTable, ListsAreSortedByFileNameAndParallel)
{
    // Adding or removing a resource means changing this count.
    ASSERT_EQ (BinaryData::namedResourceListSize, 11);
    // Strictly less, so a repeated file name fails too. The order is by byte, which puts
    // "Shouting.XML" ahead of "global.xml".
    for (int i = 1; i < BinaryData::namedResourceListSize; ++i)
        EXPECT_LT (std::strcmp (BinaryData::resourceFileNames[i - 1], BinaryData::resourceFileNames[i]), 0);

    // The lookup selects by hash alone, so two identifiers with one hash could not both be
    // reached; a collision would leave this set smaller than the list.
    std::set<juce::uint32> hashes;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        hashes.insert (signedHash (BinaryData::namedResourceList[i]));
    EXPECT_EQ ((int) hashes.size(), BinaryData::namedResourceListSize);
}

TEST (ResourceTable, ReturnsTheFileBytesByIdentifier)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        int size = -1;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        ASSERT_NE (data, nullptr) << BinaryData::namedResourceList[i];

        auto file = resourceFolder().getChildFile (BinaryData::resourceFileNames[i]);
        if (!file.existsAsFile())
            continue; // the large asset made at configure time; checked below

        juce::MemoryBlock expected;
        ASSERT_TRUE (file.loadFileAsData (expected));
        // Must stop the test on a mismatch, because the memcmp below reads the expected number of
        // bytes from both sides.
        ASSERT_EQ ((size_t) size, expected.getSize()) << file.getFullPathName();
        EXPECT_EQ (std::memcmp (data, expected.getData(), expected.getSize()), 0);
        EXPECT_EQ (data[size], 0) << "a zero follows every resource";
    }

    int size = 0;
    const auto* data = BinaryData::getNamedResource ("largeasset_bin", size);
    ASSERT_NE (data, nullptr);
    ASSERT_EQ (size, 4 * 1024 * 1024);
    // 4099 is 3 more than a multiple of 16, so successive samples step through all sixteen
    // positions of the repeating pattern (0, 3, 6, ...) without reading every byte.
    for (int i = 0; i < size; i += 4099)
        ASSERT_EQ (data[i], "0123456789abcdef"[i % 16]);
    EXPECT_EQ (BinaryData::largeasset_binSize, size);
    // Compares addresses: the lookup hands out the embedded array itself.
    EXPECT_EQ (BinaryData::largeasset_bin, data);
}

TEST (ResourceTable, MissesReturnNullAndZero)
{
    for (const char* name : {"global.xml", "", "global_xm", "GLOBAL_XML", "nothing_here"})
    {
        // Starts at a nonzero value so that the 0 expected below can only come from the lookup.
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
    }

    int size = 123;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (ResourceTable, SelectsByHashAloneWithSignedBytes)
{
    // "Aa" and "BB" hash alike: a name is never compared as text.
    const std::string identifier = "global_xml";
    const auto target = signedHash (identifier);
    int expectedSize = 0;
    const auto* expected = BinaryData::getNamedResource (identifier.c_str(), expectedSize);
    ASSERT_NE (expected, nullptr);

    // Raising one character by 1 adds 31 to the hash and lowering the next by 31 takes it away
    // again: "ml" becomes "nM", and 31 * 109 + 108 = 31 * 110 + 77 = 3487.
    const auto twin = identifier.substr (0, identifier.size() - 2) + std::string ({(char) (identifier[identifier.size() - 2] + 1),
                                                                                   (char) (identifier.back() - 31)});
    ASSERT_EQ (signedHash (twin), target);
    int size = 0;
    EXPECT_EQ (BinaryData::getNamedResource (twin.c_str(), size), expected);
    EXPECT_EQ (size, expectedSize);

    // A name holding bytes of 0x80 and up that hashes to the identifier only when
    // those bytes count as negative: search a 4-byte head with one such byte
    // and solve a 4-byte tail for the rest.
    std::string found;
    // The low seven bits of n choose the high byte and the upper bits the letters. Many heads are
    // needed, as four signed bytes only reach tail values from about -3.94 to 3.91 million.
    for (juce::uint32 n = 0; n < 2000000 && found.empty(); ++n)
    {
        const std::string head{(char) (0x80 | (n & 0x7f)), (char) ('a' + ((n >> 7) % 26)),
                               (char) ('a' + ((n >> 12) % 26)), (char) ('a' + ((n >> 17) % 26))};
        // tail value t = 29791 y1 + 961 y2 + 31 y3 + y4 (signed bytes, none zero)
        const auto t = (juce::int64) (juce::int32) (target - signedHash (head) * 923521u);
        std::int64_t rest = t;
        int y[4]{};
        const std::int64_t weights[4]{29791, 961, 31, 1};
        // Takes the nearest multiple of each weight in turn, adding half a weight away from zero
        // because division truncates. For 20000 the digits are 1, -10, -6 and 5: 29791 - 9610 -
        // 186 + 5.
        for (int k = 0; k < 4; ++k)
        {
            auto v = (rest + (rest >= 0 ? weights[k] / 2 : -weights[k] / 2)) / weights[k];
            v = std::clamp<std::int64_t> (v, -128, 127);
            y[k] = (int) v;
            rest -= v * weights[k];
        }
        // A remainder means clamping cut a digit short, so this head has no solution here. A zero
        // byte would end the name early when it is passed as a C string.
        if (rest != 0 || y[0] == 0 || y[1] == 0 || y[2] == 0 || y[3] == 0)
            continue;
        found = head + std::string{(char) y[0], (char) y[1], (char) y[2], (char) y[3]};
    }

    ASSERT_FALSE (found.empty());
    ASSERT_EQ (signedHash (found), target);
    // Proves the name discriminates: a lookup that read bytes as unsigned would compute another
    // hash for it.
    ASSERT_NE (unsignedHash (found), target);
    size = 0;
    EXPECT_EQ (BinaryData::getNamedResource (found.c_str(), size), expected);
    EXPECT_EQ (size, expectedSize);
}

TEST (ResourceTable, CarriesTheDeliverableName)
{
    EXPECT_STREQ (KeloDeliverable::name, "Kelo Test");
}
