/*
 * Runs the shared check that saving, loading and saving again changes nothing.
 */
#include "products/ds/KeloDSAudioProcessor.h"
#include "support/StateFixedPoint.h"

TEST (KeloDSState, SaveLoadSaveIsAFixedPoint)
{
    kelotest::expectSaveLoadSaveIsAFixedPoint<KeloDSAudioProcessor>();
}
