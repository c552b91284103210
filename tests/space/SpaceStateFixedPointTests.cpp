/*
 * Runs the shared save-load-save state check on Kelo Space's processor type.
 */
#include "products/space/KeloSpaceAudioProcessor.h"
#include "support/StateFixedPoint.h"

TEST (KeloSpaceState, SaveLoadSaveIsAFixedPoint)
{
    kelotest::expectSaveLoadSaveIsAFixedPoint<KeloSpaceAudioProcessor>();
}
