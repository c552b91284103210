#include "convolution/OutputBlock.h"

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
}
} // namespace zuconv
