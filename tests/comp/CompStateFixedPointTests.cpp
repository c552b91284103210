/*
 * Runs the shared save, load and save check on this processor.
 */
#include "products/comp/KeloCompAudioProcessor.h"
#include "support/StateFixedPoint.h"

TEST (KeloCompState, SaveLoadSaveIsAFixedPoint)
{
    kelotest::expectSaveLoadSaveIsAFixedPoint<KeloCompAudioProcessor>();
}
