#include "ReverbCharacter.h"

namespace irsynth
{
const std::vector<ReverbCharacter>& reverbCharacters()
{
    // clang-format off
    static const std::vector<ReverbCharacter> table {
        // file                                      T60       rate   frames   pre  build  n  first  span  level  blur  regular  lowcut highcut tilt  reson  damp   k     bass  corr
        // Dark hall: late, sparse reflections, a warm tail whose highs die early.
        { "09_KELO_IR_v2.wav",                      4.285204, 48000, 115502,  22.0, 60.0,  9,  9.0,  70.0, 2.5, 0.35, false,  40.0,  6000.0, -3.0, 0.0, 1500.0, 1.00, 1.15, 0.15 },
        // Plate: no reflections, dense at once, bright, thin in the bass.
        { "23_KELO_IR_v3.wav",                      7.943391, 48000, 229376,   1.0,  4.0,  0,  0.0,   0.0, 0.0, 0.00, false, 160.0, 16000.0,  0.0, 0.0, 5000.0, 0.35, 1.00, 0.05 },
        // Digital: a regular, crisp tap pattern into a flat, bright tail.
        { "17_KELO_IR_v2.wav",                      6.027917, 48000, 115207,  15.0, 30.0, 12,  6.0,  60.0, 1.8, 0.05, true,   60.0, 18000.0,  0.0, 0.0, 6000.0, 0.30, 1.00, 0.00 },
        // Room: close, dense reflections, short rise.
        { "22_KELO_IR_v3.wav",                      1.783627, 48000,  65536,   7.0, 12.0, 10,  2.0,  22.0, 3.0, 0.15, false,  80.0, 12000.0, -1.5, 0.0, 3000.0, 0.50, 1.00, 0.20 },
        // Short plate: as the plate, shorter and brighter still.
        { "19_KELO_IR_v2.wav",                      2.157065, 48000,  60805,   0.5,  3.0,  0,  0.0,   0.0, 0.0, 0.00, false, 200.0, 16000.0,  0.0, 0.0, 6000.0, 0.40, 1.00, 0.05 },
        // Very long, smooth and wide: slow swell, hardly any reflections.
        { "20_KELO_IR_v2.wav",                      8.031318, 48000, 240464,  30.0, 120.0, 4, 12.0,  40.0, 1.2, 0.40, false,  50.0, 10000.0, -2.0, 0.0, 2500.0, 0.45, 1.10, 0.00 },
        // Vibrant hall: present upper mids, wide.
        { "10_KeloPro_IR_M7_B0R1_v1.wav",           6.582573, 48000, 165471,  18.0, 40.0,  8,  8.0,  50.0, 2.0, 0.10, false, 100.0, 16000.0,  1.0, 0.0, 4000.0, 0.35, 1.00, 0.00 },
        // Bright hall: late reflections over a long span, open top end.
        { "12_KeloPro_IR_M7_B0R3_v1.wav",           6.072562, 48000, 147280,  24.0, 55.0, 10, 10.0,  75.0, 2.2, 0.12, false,  70.0, 18000.0,  0.0, 0.0, 5000.0, 0.30, 1.05, 0.10 },
        // Chamber: many close reflections, boxy low mids.
        { "14_KeloPro_IR_M7_B0R5_v1.wav",           3.584769, 48000, 106016,  10.0, 20.0, 12,  4.0,  35.0, 2.5, 0.20, false,  90.0, 11000.0, -1.0, 0.8, 3000.0, 0.50, 1.00, 0.25 },
        // Crystal: thin, airy, glassy taps.
        { "17_KeloPro_IR_M7_B0R8_v1.wav",           4.224678, 48000, 138688,  12.0, 25.0,  8,  5.0,  40.0, 1.6, 0.04, true,  250.0, 20000.0,  2.0, 0.0, 8000.0, 0.20, 1.00, 0.00 },
        // Ambiance: mostly early reflections, a short, quiet tail.
        { "KeloPro_SPACE_IR_Ambiance - v1.wav",     0.972081, 48000,  39337,   3.0,  6.0, 24,  1.5,  40.0, 3.5, 0.15, false, 120.0, 14000.0, -1.0, 0.0, 3500.0, 0.50, 1.00, 0.30 },
        // Large room: reflections spread wider than the room, darker tail.
        { "KeloPro_SPACE_IR_LargeRoom - v1.wav",    2.403823, 48000,  78911,  12.0, 25.0, 14,  4.0,  45.0, 2.8, 0.20, false,  60.0, 12000.0, -1.5, 0.0, 2500.0, 0.60, 1.00, 0.20 },
        // Retro chamber: band-limited and coloured, like an old echo chamber.
        { "KeloPro_SPACE_IR_RetroChamber - v1.wav", 4.695515, 48000, 109676,   9.0, 18.0, 10,  4.0,  30.0, 2.2, 0.30, false, 180.0,  6500.0, -2.0, 1.2, 2500.0, 0.60, 1.00, 0.30 },
        // Vintage hall: huge and dark, long pre-delay and swell.
        { "KeloPro_SPACE_IR_VintageHall - v1.wav",  9.401338, 44100, 198608,  35.0, 90.0, 10, 14.0, 100.0, 2.0, 0.35, false,  40.0,  8000.0, -2.5, 0.0, 2000.0, 0.60, 1.20, 0.10 },
    };
    // clang-format on
    return table;
}

const ReverbCharacter* findReverbCharacter (const std::string& fileName)
{
    for (const auto& c : reverbCharacters())
        if (fileName == c.fileName)
            return &c;
    return nullptr;
}
} // namespace irsynth
