#pragma once

#include "products/pro/KeloProAudioProcessor.h"
#include "support/ProcessorFixture.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace kelotest
{
/** One initialised suite processor per test, with helpers that act as a host
    would (set a host parameter with notification) and read processor parameters. */
class ProFixture : public ProcessorFixture<KeloProAudioProcessor>
{
protected:
    float hostPlain (const juce::String& id) const
    {
        auto& p = host (id);
        return p.convertFrom0to1 (p.getValue());
    }

    static bool isOn (const zufx::Processor* node, const juce::String& id)
    {
        return param (node, id).getValue() >= 0.5f;
    }

    std::unique_ptr<KeloProAudioProcessor>& pro = processor;
};
} // namespace kelotest
