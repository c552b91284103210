#include "convolution/OutputBlock.h"

namespace zuconv
{
void OutputBlock::init (int newSize, ImpulseResponse* response, int newSetIndex)
{
    size = newSize;
    ir = response;
    setIndex = newSetIndex;
    active = true;
    left.grow ((size_t) newSize);
    right.grow ((size_t) newSize);
    written[0] = written[1] = false; // not cleared: see ConvolutionJob::accumulate
}
} // namespace zuconv
