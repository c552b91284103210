#pragma once

#include "dsp/IIRFilter.h"

namespace zufx
{
/** The block path of an IIRFilter's cascade, kept apart from the filter's
    design and parameters: both channels in one pair of doubles, every sample
    through every section before the next, one kernel per section count so
    the compiler unrolls the cascade. The per-sample path stays inline in
    IIRFilter.h, where the tempo delay's feedback loop needs it. */
class IIRCascadeKernel
{
public:
    /** Runs the set's sections over n samples of both channels (in may be
        out) and leaves their states in transposed direct form II, tiny values
        snapped to zero. */
    static void run (IIRFilter::CoefficientSet& set, const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
};
} // namespace zufx
