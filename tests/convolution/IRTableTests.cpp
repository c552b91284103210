// The impulse-response table and the loading of a row: decay variants, their
// envelopes, the decoding of the embedded files, and what is shared between
// reverb instances.

#include "convolution/Convolution2.h"
#include "convolution/ImpulseResponseLibrary.h"
#include "convolution/ImpulseResponseTable.h"
#include "plugin/ResourceTable.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace irtable
{
namespace
{
using zufx::Convolution2;
using zufx::ImpulseResponseLibrary;
using zufx::ImpulseResponseTable;

/** The lookup of the resource table this test program links. */
const auto embedded = &BinaryData::getNamedResource;

// A hand-kept copy of one table row. The array below is compared with getRows() by position, so
// adding, removing or reordering a table row needs the same change at the same index here.
struct ExpectedRow
{
    // The key that finds the embedded data; fileName is only compared as text, while this one is
    // also what the resource lookup takes.
    const char* resourceName;
    const char* fileName;
    // In seconds, and the decay of the recording as it stands, that is at factor 1.0.
    double decayTime;
    // Exponents per second: a variant's gain at time t is exp (rate * t), so factors below 1.0
    // have negative rates and those above have positive ones. Factor 1.0 has no entry because its
    // rate is 0.
    double rates[6]; // at 0.3, 0.5, 0.667, 0.75, 1.25, 1.5
};

// clang-format off
const ExpectedRow expectedRows[] = {
    { "_09_KELO_IR_v2_wav", "09_KELO_IR_v2.wav", 4.285204, { -3.308940, -1.615743, -0.899464, -0.637947, 0.448583, 0.785528 } },
    { "_23_KELO_IR_v3_wav", "23_KELO_IR_v3.wav", 7.943391, { -5.740501, -2.265777, -1.115509, -0.725010, 0.356346, 0.592885 } },
    { "_17_KELO_IR_v2_wav", "17_KELO_IR_v2.wav", 6.027917, { -3.942370, -2.466454, -1.485618, -1.061559, 0.707989, 1.146836 } },
    { "_22_KELO_IR_v3_wav", "22_KELO_IR_v3.wav", 1.783627, { -8.259549, -5.031832, -2.927392, -1.889419, 1.512628, 3.115120 } },
    { "_19_KELO_IR_v2_wav", "19_KELO_IR_v2.wav", 2.157065, { -31.638294, -14.033724, -6.763208, -4.139791, 2.154402, 3.270370 } },
    { "_20_KELO_IR_v2_wav", "20_KELO_IR_v2.wav", 8.031318, { -6.607122, -2.347138, -1.078475, -0.697863, 0.373465, 0.618647 } },
    { "_10_KeloPro_IR_M7_B0R1_v1_wav", "10_KeloPro_IR_M7_B0R1_v1.wav", 6.582573, { -10.297367, -5.221367, -2.162877, -1.356291, 0.571243, 0.879554 } },
    { "_12_KeloPro_IR_M7_B0R3_v1_wav", "12_KeloPro_IR_M7_B0R3_v1.wav", 6.072562, { -8.521530, -3.438597, -1.569513, -1.005432, 0.545956, 0.875264 } },
    { "_14_KeloPro_IR_M7_B0R5_v1_wav", "14_KeloPro_IR_M7_B0R5_v1.wav", 3.584769, { -6.068018, -3.081799, -1.625623, -1.071413, 0.718635, 1.212408 } },
    { "_17_KeloPro_IR_M7_B0R8_v1_wav", "17_KeloPro_IR_M7_B0R8_v1.wav", 4.224678, { -7.356926, -4.804713, -2.735741, -1.845298, 0.939382, 1.541849 } },
    { "KeloPro_SPACE_IR_Ambiance__v1_wav", "KeloPro_SPACE_IR_Ambiance - v1.wav", 0.972081, { -20.329835, -20.000000, -4.567714, -2.932747, 1.870316, 3.201603 } },
    { "KeloPro_SPACE_IR_LargeRoom__v1_wav", "KeloPro_SPACE_IR_LargeRoom - v1.wav", 2.403823, { -37.895330, -3.372672, -1.647340, -1.107299, 0.716202, 1.222598 } },
    { "KeloPro_SPACE_IR_RetroChamber__v1_wav", "KeloPro_SPACE_IR_RetroChamber - v1.wav", 4.695515, { -7.227744, -4.867698, -2.416196, -1.409263, 0.927490, 1.475921 } },
    { "KeloPro_SPACE_IR_VintageHall__v1_wav", "KeloPro_SPACE_IR_VintageHall - v1.wav", 9.401338, { -7.752965, -2.575339, -1.129415, -0.756828, 0.363825, 0.572506 } },
};
// clang-format on

const double expectedFactors[] = {0.3, 0.5, 0.667, 0.75, 1.0, 1.25, 1.5};

// Builds the levels of one table row without decoding audio; each level's response stays null
// until load() is called on the result.
std::unique_ptr<Convolution2::IRInfo> infoFor (const ImpulseResponseTable::Row& row)
{
    // The pairs are passed as one flat list, factor then rate, and the level for factor 1.0 is not
    // among them.
    return Convolution2::makeIRInfo (row.resourceName, row.fileName, row.baseDecayTime,
                                     {row.factorRatePairs.begin(), row.factorRatePairs.end()});
}

// Decodes a resource directly with JUCE, bypassing the library, so that its output can serve as
// the reference for what the library loads. The identifier must name an embedded WAV file, since
// the reader is used without a check; sampleRate receives the file's own rate.
juce::AudioBuffer<float> decodeEmbedded (const char* identifier, double& sampleRate)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (identifier, size);
    juce::WavAudioFormat wav;
    // The stream reads the embedded bytes in place (false means no copy), which works because they
    // last as long as the program. The reader takes over the stream, and the final true has it
    // deleted if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    sampleRate = reader->sampleRate;
    return buffer;
}

// Builds a 24-bit, 48 kHz WAV file in memory from a quiet sine. A second channel is inverted and
// at half level, so the two channels of a stereo file differ.
juce::MemoryBlock makeWav (int numChannels, int numFrames)
{
    juce::MemoryBlock block;
    {
        // The inner scope matters: destroying the writer completes the header and destroys the
        // stream it owns, which trims the block to the bytes written. Returning the block before
        // that would hand out an unfinished file.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (block, false), 48000.0, (unsigned int) numChannels, 24, {}, 0));
        juce::AudioBuffer<float> samples (numChannels, numFrames);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numFrames; ++i)
                samples.setSample (ch, i, 0.5f * std::sin (0.01f * (float) i) * (ch == 0 ? 1.0f : -0.5f));
        writer->writeFromAudioSampleBuffer (samples, 0, numFrames);
    }
    return block;
}

// Stand-ins for the resource lookup, each serving one kind of bad or unusual file.
const char* lookupNothing (const char*, int& size)
{
    size = 0;
    return nullptr;
}

// Starts with the RIFF and WAVE tags but goes on with text instead of chunks, so a check of the
// tags alone would not reject it.
const char* lookupGarbage (const char*, int& size)
{
    static const char bytes[] = "RIFF\x10\0\0\0WAVEnot really a wave file at all";
    // sizeof is needed because the zero bytes after the tag would end a strlen count early; it
    // also counts the closing null.
    size = (int) sizeof (bytes);
    return bytes;
}

const char* lookupTruncatedWav (const char*, int& size)
{
    // A real header whose data chunk promises far more frames than follow.
    static const auto block = makeWav (2, 48000);
    // 48000 stereo frames at 3 bytes a sample make 288000 bytes of audio, of which the caller is
    // told of only 200 bytes, header included.
    size = 200;
    return static_cast<const char*> (block.getData());
}

const char* lookupMonoWav (const char*, int& size)
{
    // Static, so the pointer handed out stays valid after the call; the file is built on the first
    // call only.
    static const auto block = makeWav (1, 1000);
    size = (int) block.getSize();
    return static_cast<const char*> (block.getData());
}

// Pairs of decay factor and envelope rate. The plain recording comes second, which is why the
// one-channel test looks at index 1.
const std::vector<ImpulseResponseLibrary::Variant> plainAndHalf{{0.5, -10.0}, {1.0, 0.0}};
} // namespace

TEST (IRTable, RowsHaveSevenAscendingLevelsWithTheirEnvelopeRates)
{
    const auto& rows = ImpulseResponseTable::getRows();
    // Has to stop the test on a mismatch, because the loop indexes expectedRows by the size of
    // rows.
    ASSERT_EQ (rows.size(), std::size (expectedRows));

    for (size_t r = 0; r < rows.size(); ++r)
    {
        const auto& expected = expectedRows[r];
        SCOPED_TRACE (expected.resourceName);
        EXPECT_STREQ (rows[r].resourceName, expected.resourceName);
        EXPECT_STREQ (rows[r].fileName, expected.fileName);
        EXPECT_EQ (rows[r].baseDecayTime, expected.decayTime);

        const auto info = infoFor (rows[r]);
        ASSERT_EQ (info->levels.size(), 7);
        // The two indices part at factor 1.0: levels 0 to 3 take rates[0] to rates[3], level 4
        // expects 0.0 without advancing, and levels 5 and 6 take rates[4] and rates[5].
        for (int i = 0, rate = 0; i < 7; ++i)
        {
            EXPECT_EQ (info->levels[i]->decayFactor, expectedFactors[i]);
            EXPECT_EQ (info->levels[i]->envelopeRate, expectedFactors[i] == 1.0 ? 0.0 : expected.rates[rate++]);
            EXPECT_EQ (info->levels[i]->response, nullptr);
        }
    }
}

TEST (IRTable, ConstructorAddsThePlainRecordingAndSortsByFactor)
{
    // Three pairs in no particular order: (1.5, 0.9), (0.3, -3.0) and (1.25, 0.5). Four levels
    // must result, with factor 1.0 at rate 0 inserted at index 1 and each rate still beside its
    // own factor.
    const auto info = Convolution2::makeIRInfo ("name", "file", 2.0, {1.5, 0.9, 0.3, -3.0, 1.25, 0.5});
    ASSERT_EQ (info->levels.size(), 4);
    const double factors[] = {0.3, 1.0, 1.25, 1.5};
    const double rates[] = {-3.0, 0.0, 0.5, 0.9};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (info->levels[i]->decayFactor, factors[i]);
        EXPECT_EQ (info->levels[i]->envelopeRate, rates[i]);
    }
}

TEST (IRTable, LoadedLevelsAreTheRecordingShapedByTheirEnvelopes)
{
    const auto* row = ImpulseResponseTable::find ("_19_KELO_IR_v2_wav");
    ASSERT_NE (row, nullptr);
    auto info = infoFor (*row);
    ASSERT_TRUE (info->load (embedded));

    double fileRate = 0.0;
    const auto recording = decodeEmbedded (row->resourceName, fileRate);
    // The envelope below divides the sample index by 48000, so the reference only holds for a file
    // at that rate.
    ASSERT_EQ (fileRate, 48000.0);

    for (int i = 0; i < 7; ++i)
    {
        const auto* response = info->levels[i]->response;
        ASSERT_NE (response, nullptr);
        EXPECT_EQ (response->name, row->resourceName);
        EXPECT_EQ (response->sourceSampleRate, 48000.0);
        EXPECT_TRUE (response->normalise);
        ASSERT_EQ (response->source.getNumChannels(), 2);
        ASSERT_EQ (response->source.getNumSamples(), recording.getNumSamples());

        // Read through the variant's envelope: no variant holds a copy of its own.
        const auto rate = info->levels[i]->envelopeRate;
        // Comparing addresses, not values: every level must point at the same samples as level 4,
        // the plain recording.
        EXPECT_EQ (response->source.getReadPointer (0), recording.getNumSamples() > 0 ? info->levels[4]->response->source.getReadPointer (0) : nullptr);
        // The first two samples, 0.1 s, 0.5 s and the very last sample, where an error in the
        // envelope would have grown most.
        for (int n : {0, 1, 4800, 24000, recording.getNumSamples() - 1})
            for (int ch = 0; ch < 2; ++ch)
            {
                float shaped = 0.0f;
                response->readSource (ch, n, 1, &shaped);
                // Compared exactly, so readSource must round as this line does: the exponential in
                // double, narrowed to float, then multiplied. At level 6, sample 4800, the gain is
                // exp (0.1 * 3.270370), about 1.387.
                EXPECT_EQ (shaped, recording.getSample (ch, n) * (float) std::exp (n * rate / 48000.0))
                    << "level " << i << " sample " << n;
            }
    }

    // The plain recording is untouched; the 0.3 variant is down to about 0.042 after 0.1 s.
    const auto& plain = info->levels[4]->response->source;
    // ASSERT ends the test at the first difference instead of reporting one failure for each
    // sample.
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < recording.getNumSamples(); ++n)
            ASSERT_EQ (plain.getSample (ch, n), recording.getSample (ch, n));
    EXPECT_NEAR (std::exp (-31.638294 * 0.1), 0.042, 0.0005);
}

TEST (IRTable, MissingOrUndecodableResourcesYieldNoVariants)
{
    // Each case has a name of its own, so nothing the library might share under one name can
    // answer for another.
    EXPECT_EQ (ImpulseResponseLibrary::getVariants ("test_missing", plainAndHalf, lookupNothing), nullptr);
    EXPECT_EQ (ImpulseResponseLibrary::getVariants ("test_garbage", plainAndHalf, lookupGarbage), nullptr);
    EXPECT_EQ (ImpulseResponseLibrary::getVariants ("test_truncated", plainAndHalf, lookupTruncatedWav), nullptr);
    // No lookup at all: the library has no table of its own to fall back on.
    EXPECT_EQ (ImpulseResponseLibrary::getVariants ("KeloPro_SPACE_IR_Ambiance__v1_wav", plainAndHalf, nullptr), nullptr);

    // Through the processor: a name with no table row is skipped like one without a resource.
    Convolution2 reverb ({"not_an_impulse_response", "KeloPro_SPACE_IR_Ambiance__v1_wav", "_22_KELO_IR_v3_wav"}, embedded);
    // Three names go in and two rows come out. The choices must shrink with them and keep their
    // order, so that a choice index still picks the matching row.
    ASSERT_EQ (reverb.getIRInfos().size(), 2);
    EXPECT_EQ (reverb.getImpulseResponseParameter().choices, juce::StringArray ("KeloPro_SPACE_IR_Ambiance__v1_wav", "_22_KELO_IR_v3_wav"));
}

TEST (IRTable, AOneChannelFileServesBothChannels)
{
    const auto variants = ImpulseResponseLibrary::getVariants ("test_mono", plainAndHalf, lookupMonoWav);
    ASSERT_NE (variants, nullptr);
    EXPECT_EQ (variants->numFrames, 1000);
    // Both variants are checked, the shaped one as well as the plain one, since the envelope must
    // treat the two channels alike.
    for (const auto& response : variants->responses)
    {
        ASSERT_EQ (response->source.getNumChannels(), 2);
        for (int n = 0; n < 1000; ++n)
            ASSERT_EQ (response->source.getSample (0, n), response->source.getSample (1, n));
    }
    // Guards against two equal but silent channels. Sample 0 of the sine is zero anyway, so sample
    // 10 is used, about 0.5 * sin (0.1) = 0.05.
    EXPECT_NE (variants->responses[1]->source.getSample (0, 10), 0.0f);
}

TEST (IRTable, TheOrderOfTheNamesGivenDecidesTheRowsAndChoices)
{
    // Neither table order, which would put _19 before Ambiance, nor alphabetical order, so sorting
    // by either would fail the test.
    const juce::StringArray names{"_22_KELO_IR_v3_wav", "KeloPro_SPACE_IR_Ambiance__v1_wav", "_19_KELO_IR_v2_wav"};
    Convolution2 reverb (names, embedded);
    ASSERT_EQ (reverb.getIRInfos().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (reverb.getIRInfos()[i]->resourceName, names[i]);
    EXPECT_EQ (reverb.getImpulseResponseParameter().choices, names);
}

TEST (IRTable, InstancesShareTheDecodedAndThePreparedResponses)
{
    const juce::StringArray names{"KeloPro_SPACE_IR_Ambiance__v1_wav", "_22_KELO_IR_v3_wav"};
    // Both instances are alive together, so equal response pointers below mean one decoded object
    // serving two reverbs.
    Convolution2 first (names, embedded), second (names, embedded);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (first.getIRInfos()[0]->levels[i]->response, second.getIRInfos()[0]->levels[i]->response);

    const auto& variants = first.getIRInfos()[0]->variants;
    // Same arguments as the next call, which must return the same object. A different sample rate,
    // or false as the last argument, must give a separate one.
    const auto a = ImpulseResponseLibrary::getPrepared (names[0], variants, 2, 512, 48000.0);
    const auto b = ImpulseResponseLibrary::getPrepared (names[0], variants, 2, 512, 48000.0);
    const auto otherRate = ImpulseResponseLibrary::getPrepared (names[0], variants, 2, 512, 44100.0);
    const auto unshared = ImpulseResponseLibrary::getPrepared (names[0], variants, 2, 512, 48000.0, false);
    EXPECT_EQ (a, b);
    EXPECT_NE (a, otherRate);
    EXPECT_NE (a, unshared);
    EXPECT_EQ (a->getResponse().getPreparedBlockSize(), 512);
    // The file has 39337 frames at 48 kHz. At 44.1 kHz that is 36140.87, rounded up to 36141 so
    // that the last partial frame is kept.
    EXPECT_EQ (otherRate->getResponse().getLength(), (int) std::ceil (39337.0 * 44100.0 / 48000.0));
}
} // namespace irtable
