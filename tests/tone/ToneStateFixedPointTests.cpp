/*
 * Runs the shared save, load and save again check on KeloToneAudioProcessor.
 */
#include "products/tone/KeloToneAudioProcessor.h"
#include "support/StateFixedPoint.h"

TEST (KeloToneState, SaveLoadSaveIsAFixedPoint)
{
    kelotest::expectSaveLoadSaveIsAFixedPoint<KeloToneAudioProcessor>();
}
