/*
 * Assembles a complete WAV file in memory, a 44-byte header followed by interleaved samples, and
 * writes it in one go. Values are split into bytes by shifting, low byte first as RIFF requires,
 * so the host's byte order does not matter.
 */
#include "WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace irsynth
{
namespace
{
void put16 (std::vector<unsigned char>& out, std::uint32_t v)
{
    out.push_back ((unsigned char) (v & 0xff));
    out.push_back ((unsigned char) ((v >> 8) & 0xff));
}

void put32 (std::vector<unsigned char>& out, std::uint32_t v)
{
    put16 (out, v & 0xffff);
    put16 (out, v >> 16);
}

// The tag must have four characters; its terminator is not written.
void putTag (std::vector<unsigned char>& out, const char* tag)
{
    out.insert (out.end(), tag, tag + 4);
}

std::int32_t toInt24 (double x)
{
    // Full scale is asymmetric: -1.0 fits as -8388608, while 1.0 would be 8388608 and is clamped
    // to 8388607.
    const auto scaled = std::round (x * 8388608.0);
    return (std::int32_t) std::clamp (scaled, -8388608.0, 8388607.0);
}
} // namespace

void WavWriter::writeStereo24 (const std::string& path, const std::vector<double>& left,
                               const std::vector<double>& right, int sampleRate)
{
    if (left.size() != right.size())
        throw std::runtime_error ("channels differ in length: " + path);

    const int channels = 2, bytesPerSample = 3;
    const auto frames = (std::uint32_t) left.size();
    // Six bytes per frame is always even, so the chunk needs no RIFF pad byte.
    const auto dataBytes = frames * channels * bytesPerSample;

    std::vector<unsigned char> out;
    out.reserve (44 + dataBytes);
    putTag (out, "RIFF");
    // Counts what follows this field: the 44 header bytes less the first 8, plus the samples.
    put32 (out, 36 + dataBytes);
    putTag (out, "WAVE");
    putTag (out, "fmt ");
    put32 (out, 16);
    put16 (out, 1); // integer PCM
    put16 (out, channels);
    put32 (out, (std::uint32_t) sampleRate);
    put32 (out, (std::uint32_t) (sampleRate * channels * bytesPerSample));
    put16 (out, channels * bytesPerSample);
    put16 (out, bytesPerSample * 8);
    putTag (out, "data");
    put32 (out, dataBytes);

    for (std::uint32_t i = 0; i < frames; ++i)
    {
        for (auto value : {left[i], right[i]})
        {
            // The unsigned conversion keeps the two's complement bits, so -1 is stored as ff ff
            // ff.
            const auto s = (std::uint32_t) toInt24 (value);
            out.push_back ((unsigned char) (s & 0xff));
            out.push_back ((unsigned char) ((s >> 8) & 0xff));
            out.push_back ((unsigned char) ((s >> 16) & 0xff));
        }
    }

    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (reinterpret_cast<const char*> (out.data()), (std::streamsize) out.size());
    // Closing flushes the buffer, so the check below also catches a write that fails only then, as
    // well as a failed open.
    file.close();
    if (!file)
        throw std::runtime_error ("could not write " + path);
}
} // namespace irsynth
