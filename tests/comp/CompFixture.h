#pragma once

#include "products/comp/KeloCompAudioProcessor.h"
#include "support/GraphTestSupport.h"
#include "support/ProcessorFixture.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kelotest
{
/** One initialised Kelo Comp processor per test, with host-like helpers. */
class CompFixture : public ProcessorFixture<KeloCompAudioProcessor>
{
protected:
    void selectMode (const juce::String& displayName) const
    {
        const auto index = comp->modeParameter->choices.indexOf (displayName);
        if (index < 0)
            throw std::runtime_error (("no mode " + displayName).toStdString());
        setHost ("mode", (float) index);
    }

    static bool isOn (juce::AudioProcessorParameter* p) { return p->getValue() >= 0.5f; }

    std::unique_ptr<KeloCompAudioProcessor>& comp = processor;
};
} // namespace kelotest
