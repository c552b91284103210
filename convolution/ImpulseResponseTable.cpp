/*
 * Holds the constant table of recordings and two ways to read it: a search by resource name and a
 * list of the names. Both walk the same static array, so an index into the name list is also an
 * index into the rows.
 */
#include "convolution/ImpulseResponseTable.h"

namespace zufx
{
// Built on the first call and unchanged until the program ends, so references and pointers to rows
// stay valid. Pair k of a row sits at elements 2k and 2k+1. Factors below 1 carry negative rates
// and those above 1 positive ones: in the first row, factor 0.3 scales the sample one second in by
// exp(-3.308940), about 0.037, and factor 1.5 by exp(0.785528), about 2.19. No row lists factor 1.
// A new row also needs the array size raised here and in the header.
const std::array<ImpulseResponseTable::Row, 14>& ImpulseResponseTable::getRows()
{
    // clang-format off
    static const std::array<Row, 14> rows { {
        { "_09_KELO_IR_v2_wav", "09_KELO_IR_v2.wav", 4.285204,
          { 0.3, -3.308940, 0.5, -1.615743, 0.667, -0.899464, 0.75, -0.637947, 1.25, 0.448583, 1.5, 0.785528 } },
        { "_23_KELO_IR_v3_wav", "23_KELO_IR_v3.wav", 7.943391,
          { 0.3, -5.740501, 0.5, -2.265777, 0.667, -1.115509, 0.75, -0.725010, 1.25, 0.356346, 1.5, 0.592885 } },
        { "_17_KELO_IR_v2_wav", "17_KELO_IR_v2.wav", 6.027917,
          { 0.3, -3.942370, 0.5, -2.466454, 0.667, -1.485618, 0.75, -1.061559, 1.25, 0.707989, 1.5, 1.146836 } },
        { "_22_KELO_IR_v3_wav", "22_KELO_IR_v3.wav", 1.783627,
          { 0.3, -8.259549, 0.5, -5.031832, 0.667, -2.927392, 0.75, -1.889419, 1.25, 1.512628, 1.5, 3.115120 } },
        { "_19_KELO_IR_v2_wav", "19_KELO_IR_v2.wav", 2.157065,
          { 0.3, -31.638294, 0.5, -14.033724, 0.667, -6.763208, 0.75, -4.139791, 1.25, 2.154402, 1.5, 3.270370 } },
        { "_20_KELO_IR_v2_wav", "20_KELO_IR_v2.wav", 8.031318,
          { 0.3, -6.607122, 0.5, -2.347138, 0.667, -1.078475, 0.75, -0.697863, 1.25, 0.373465, 1.5, 0.618647 } },
        { "_10_KeloPro_IR_M7_B0R1_v1_wav", "10_KeloPro_IR_M7_B0R1_v1.wav", 6.582573,
          { 0.3, -10.297367, 0.5, -5.221367, 0.667, -2.162877, 0.75, -1.356291, 1.25, 0.571243, 1.5, 0.879554 } },
        { "_12_KeloPro_IR_M7_B0R3_v1_wav", "12_KeloPro_IR_M7_B0R3_v1.wav", 6.072562,
          { 0.3, -8.521530, 0.5, -3.438597, 0.667, -1.569513, 0.75, -1.005432, 1.25, 0.545956, 1.5, 0.875264 } },
        { "_14_KeloPro_IR_M7_B0R5_v1_wav", "14_KeloPro_IR_M7_B0R5_v1.wav", 3.584769,
          { 0.3, -6.068018, 0.5, -3.081799, 0.667, -1.625623, 0.75, -1.071413, 1.25, 0.718635, 1.5, 1.212408 } },
        { "_17_KeloPro_IR_M7_B0R8_v1_wav", "17_KeloPro_IR_M7_B0R8_v1.wav", 4.224678,
          { 0.3, -7.356926, 0.5, -4.804713, 0.667, -2.735741, 0.75, -1.845298, 1.25, 0.939382, 1.5, 1.541849 } },
        { "KeloPro_SPACE_IR_Ambiance__v1_wav", "KeloPro_SPACE_IR_Ambiance - v1.wav", 0.972081,
          { 0.3, -20.329835, 0.5, -20.000000, 0.667, -4.567714, 0.75, -2.932747, 1.25, 1.870316, 1.5, 3.201603 } },
        { "KeloPro_SPACE_IR_LargeRoom__v1_wav", "KeloPro_SPACE_IR_LargeRoom - v1.wav", 2.403823,
          { 0.3, -37.895330, 0.5, -3.372672, 0.667, -1.647340, 0.75, -1.107299, 1.25, 0.716202, 1.5, 1.222598 } },
        { "KeloPro_SPACE_IR_RetroChamber__v1_wav", "KeloPro_SPACE_IR_RetroChamber - v1.wav", 4.695515,
          { 0.3, -7.227744, 0.5, -4.867698, 0.667, -2.416196, 0.75, -1.409263, 1.25, 0.927490, 1.5, 1.475921 } },
        { "KeloPro_SPACE_IR_VintageHall__v1_wav", "KeloPro_SPACE_IR_VintageHall - v1.wav", 9.401338,
          { 0.3, -7.752965, 0.5, -2.575339, 0.667, -1.129415, 0.75, -0.756828, 1.25, 0.363825, 1.5, 0.572506 } },
    } };
    // clang-format on
    return rows;
}

// A linear search, which is enough for so few rows. The result points into the static table, so
// the caller must not delete it, and must expect null for an unknown name.
const ImpulseResponseTable::Row* ImpulseResponseTable::find (const juce::String& resourceName)
{
    for (const auto& row : getRows())
        if (resourceName == row.resourceName)
            return &row;
    return nullptr;
}

// Builds a new array on each call, with its own copies of the text, so the caller may change it
// without touching the table. Reordering the rows reorders this list too, and shifts any index
// kept from it.
juce::StringArray ImpulseResponseTable::getResourceNames()
{
    juce::StringArray names;
    for (const auto& row : getRows())
        names.add (row.resourceName);
    return names;
}
} // namespace zufx
