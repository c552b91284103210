/*
 * Runs the shared save-load-save check on the Kelo Pro processor.
 */
#include "products/pro/KeloProAudioProcessor.h"
#include "support/StateFixedPoint.h"

TEST (KeloProState, SaveLoadSaveIsAFixedPoint)
{
    kelotest::expectSaveLoadSaveIsAFixedPoint<KeloProAudioProcessor>();
}
