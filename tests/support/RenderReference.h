#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace kelotest
{
/** A deliverable's output for the stored settings against a stored rendering: a
    change that means to keep the sound must keep it within 1e-6. The processor
    (initialised, not yet prepared) is prepared at 48 kHz with 512-sample
    blocks, its host parameters set to the plain values given, and fed one
    second of a voice-like signal (a tone swinging by 30 dB at 3 Hz, with
    noise). The rendering is compared with tests/<name>.f32, interleaved
    little-endian 32-bit floats; KELO_WRITE_RENDER_REFERENCE=1 writes it anew.
    Failures are reported as test failures. */
void expectRenderMatchesReference (juce::AudioProcessor& processor,
                                   const std::vector<std::pair<const char*, float>>& plainSettings,
                                   const juce::String& name);
} // namespace kelotest
