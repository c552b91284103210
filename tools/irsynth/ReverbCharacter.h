#pragma once

#include <string>
#include <vector>

namespace irsynth
{
/** What makes one impulse response sound the way its name says: the file's
    format and decay time, the early reflections, the tail's spectrum at its
    onset and how much faster its highs decay than its mids. */
struct ReverbCharacter
{
    const char* fileName;
    double decayTime; // T60 in seconds, at mid frequencies (500 Hz to 1 kHz)
    int sampleRate;
    int frames;

    // Early part
    double preDelayMs;        // where the diffuse tail starts
    double buildUpMs;         // the tail's rise time to full density
    int reflections;          // discrete early reflections
    double firstReflectionMs; // arrival of the first one
    double reflectionSpanMs;  // time over which they arrive
    double reflectionLevel;   // first reflection's peak, relative to the tail's RMS at full density
    double reflectionBlurMs;  // width of each reflection; wider is duller
    bool regularReflections;  // evenly spaced taps instead of a room's irregular pattern

    // The tail's spectrum at its onset
    double lowCutHz;
    double highCutHz;
    double tiltDbPerOctave; // above 1 kHz, against equal energy per octave
    double resonanceDepth;  // a few broad peaks in the low mids (a chamber's box), 0 for none

    // Frequency-dependent decay: T60(f) = T60 * bass(f) / (1 + k * octaves above dampingHz)
    double dampingHz;
    double dampingPerOctave;
    double bassRatio; // T60 multiplier reached at 63 Hz and below (from 1 at 250 Hz)

    double channelCorrelation; // of the two tails; 0 is fully decorrelated
};

/** The fourteen responses the reverb embeds, in the reverb's table order. */
const std::vector<ReverbCharacter>& reverbCharacters();

/** The character of a file name, or nullptr. */
const ReverbCharacter* findReverbCharacter (const std::string& fileName);
} // namespace irsynth
