#include "plugin/ResourceTable.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstring>

namespace kelotest
{
// What Kelo Pro carries: its presets, the reverb's responses, 202 images at 1x and
// 2x (a PNG each, or a frame pack for a sheet of several frames) with the art
// manifest that gives their grids, the five interface fonts and their two fallbacks.
TEST (ProResourceTable, HoldsThePresetsImpulseResponsesImagesAndFonts)
{
    EXPECT_STREQ (KeloDeliverable::name, "Kelo Pro");

    int presets = 0, responses = 0, fonts = 0, fallbackFonts = 0, images = 0, manifests = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String file (BinaryData::resourceFileNames[i]);
        int size = 0;
        EXPECT_NE (BinaryData::getNamedResource (BinaryData::namedResourceList[i], size), nullptr) << file;
        EXPECT_GT (size, 0) << file;
        presets += file.endsWith (".xml") ? 1 : 0;
        responses += file.endsWith (".wav") ? 1 : 0;
        fonts += file.endsWith (".otf") ? 1 : 0;
        fallbackFonts += file.endsWith (".ttf") ? 1 : 0;
        images += file.endsWith (".png") || file.endsWith (".frames") ? 1 : 0;
        manifests += file == "art-manifest.json" ? 1 : 0;
    }
    EXPECT_EQ (presets, 46);
    EXPECT_EQ (responses, 14);
    EXPECT_EQ (fonts, 5);
    EXPECT_EQ (fallbackFonts, 2);
    EXPECT_EQ (images, 404);
    EXPECT_EQ (manifests, 1);
    EXPECT_EQ (BinaryData::namedResourceListSize, presets + responses + fonts + fallbackFonts + images + manifests);

    int size = 0;
    const auto* optoFet = BinaryData::getNamedResource ("Optofet_xml", size);
    ASSERT_NE (optoFet, nullptr);
    EXPECT_EQ (size, 5121);
    EXPECT_EQ (std::strncmp (optoFet, "<?xml", 5), 0);
    EXPECT_EQ (BinaryData::getNamedResource ("Opto-fet.xml", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_NE (BinaryData::getNamedResource ("KeloPro_SPACE_IR_LargeRoom__v1_wav", size), nullptr);
    EXPECT_NE (BinaryData::getNamedResource ("_09_KELO_IR_v2_wav", size), nullptr);
    EXPECT_NE (BinaryData::getNamedResource ("dynknob2x_frames", size), nullptr);
    EXPECT_NE (BinaryData::getNamedResource ("background2x_png", size), nullptr);
    EXPECT_NE (BinaryData::getNamedResource ("artmanifest_json", size), nullptr);
}
} // namespace kelotest
