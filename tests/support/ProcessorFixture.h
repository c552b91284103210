#pragma once

#include "dsp/Processor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace kelotest
{
/** One initialised product processor per test (posted calls run after it is gone), with
    helpers that act as a host would and read the parameters of its graph's nodes. A
    product's fixture usually gives the processor its own name as well. */
template <typename Processor>
class ProcessorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<Processor>();
        processor->init();
    }

    void TearDown() override
    {
        processor.reset();
        pumpMessages (5);
    }

    Processor& processorUnderTest() { return *processor; }

    juce::RangedAudioParameter& host (const juce::String& id) const
    {
        auto* p = processor->valueTreeState->getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no host parameter " + id).toStdString());
        return *p;
    }

    /** Sets a host parameter to a plain value, with notification, as the host's
        automation would. */
    void setHost (const juce::String& id, float plainValue) const
    {
        auto& p = host (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    static juce::RangedAudioParameter& param (const zufx::Processor* node, const juce::String& id)
    {
        if (node == nullptr)
            throw std::runtime_error ("no node");
        auto* p = node->findParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id + " on " + node->getName()).toStdString());
        return *p;
    }

    static float plain (const zufx::Processor* node, const juce::String& id)
    {
        auto& p = param (node, id);
        return p.convertFrom0to1 (p.getValue());
    }

    std::unique_ptr<Processor> processor;
};
} // namespace kelotest
