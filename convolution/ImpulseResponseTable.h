#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace zufx
{
/** The fixed description of the fourteen embedded impulse responses: resource
    name, file name, decay time of the recording and the six decay variants
    (decay factor and envelope rate per second). The order is the order in
    which the graph builders hand the names to the reverb. */
class ImpulseResponseTable
{
public:
    static constexpr int numVariants = 6;

    struct Row
    {
        const char* resourceName;
        const char* fileName;
        double baseDecayTime;
        std::array<double, 2 * numVariants> factorRatePairs; // factor, rate, factor, rate, ...
    };

    static const std::array<Row, 14>& getRows();

    /** The row of a resource name (exact, case-sensitive), or nullptr. */
    static const Row* find (const juce::String& resourceName);

    /** The resource names in table order. */
    static juce::StringArray getResourceNames();
};
} // namespace zufx
