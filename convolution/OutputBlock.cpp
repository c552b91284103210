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

void OutputBlock::finishSpectra (int order, AlignedBuffer& work) noexcept
{
    // Only the second half is ever played, so only it is scaled (or, with
    // nothing written, cleared).
    const auto n = (size_t) size;
    const float scale = 1.0f / (float) n;
    const auto half = n / 2;
    AlignedBuffer* const outputs[] = {&left, &right};
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& buffer = *outputs[ch];
        if (!written[ch])
        {
            std::memset (buffer.data() + half, 0, half * sizeof (float));
            continue;
        }
        inverseFFT (work, order + 1, buffer, buffer);
        juce::FloatVectorOperations::multiply (buffer.data() + half, scale, (int) half);
    }
}
} // namespace zuconv
