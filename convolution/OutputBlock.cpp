#include "convolution/OutputBlock.h"

#include "fft/FFT.h"

#include <cstring>

namespace zuconv
{
void OutputBlock::init (int newSize, ImpulseResponse* response, int newSetIndex, bool keepOnlyHalf)
{
    size = newSize;
    keepsHalf = keepOnlyHalf;
    ir = response;
    setIndex = newSetIndex;
    active = true;
    left.grow (storageFor (newSize, keepOnlyHalf));
    right.grow (storageFor (newSize, keepOnlyHalf));
    written[0] = written[1] = false; // not cleared: see ConvolutionJob::accumulate
    spectral = false;
}

void OutputBlock::finishSpectra (AlignedBuffer& work) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
        finishChannel (ch, work);
}

void OutputBlock::finishChannel (int channel, AlignedBuffer& work) noexcept
{
    // Only the second half is ever played, so only it is scaled (or, with
    // nothing written, cleared).
    const auto n = (size_t) size;
    const auto half = n / 2;
    auto& buffer = channel == 0 ? left : right;
    if (!written[channel])
    {
        std::memset (buffer.data() + half, 0, half * sizeof (float));
        return;
    }
    inverseFFT (work, juce::findHighestSetBit ((juce::uint32) size), buffer, buffer);
    juce::FloatVectorOperations::multiply (buffer.data() + half, 1.0f / (float) n, (int) half);
}
} // namespace zuconv
