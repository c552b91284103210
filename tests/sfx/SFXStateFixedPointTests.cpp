/*
 * Hands the SFX processor type to the shared save-load-save state check.
 */
#include "products/sfx/KeloSFXAudioProcessor.h"
#include "support/StateFixedPoint.h"

TEST (KeloSFXState, SaveLoadSaveIsAFixedPoint)
{
    kelotest::expectSaveLoadSaveIsAFixedPoint<KeloSFXAudioProcessor>();
}
