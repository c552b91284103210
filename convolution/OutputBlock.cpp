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
    left.clear ((size_t) newSize);
    right.clear ((size_t) newSize);
}
} // namespace zuconv
