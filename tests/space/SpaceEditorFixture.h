#pragma once

#include "SpaceFixture.h"

#include "products/space/KeloSpaceAudioProcessorEditor.h"
#include "support/ProductEditorTestSupport.h"

namespace kelotest
{
/** Kelo Space with its real editor, in-process and headless, over the embedded art. */
using SpaceEditorFixture = ProductEditorFixture<SpaceFixture, KeloSpaceAudioProcessorEditor>;
} // namespace kelotest
