// Runs the allocation probe's self-check in a build of the probe that may have one entry
// point switched off (KELO_ALLOCPROBE_UNCOUNTED) and compares what it names with argv[1].
#include "tools/allocprobe/AllocationProbe.h"

#include <cstdio>
#include <string>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s EXPECTED-UNCOUNTED\n", argv[0]);
        return 2;
    }
    const auto uncounted = kelo::allocprobe::uncountedAllocations();
    if (uncounted != argv[1])
    {
        std::printf ("FAIL: the self-check names \"%s\" uncounted, expected \"%s\"\n", uncounted.c_str(), argv[1]);
        return 1;
    }
    std::printf ("the self-check names \"%s\" uncounted, as expected\n", uncounted.c_str());
    return 0;
}
