#pragma once

#include <string>
#include <vector>

namespace irsynth
{
/** Writes two channels as a 24-bit PCM WAV file (RIFF, plain PCM format tag). */
class WavWriter
{
public:
    /** Samples are clipped to [-1, 1) and rounded; throws std::runtime_error when
        the file cannot be written. */
    static void writeStereo24 (const std::string& path, const std::vector<double>& left,
                               const std::vector<double>& right, int sampleRate);
};
} // namespace irsynth
