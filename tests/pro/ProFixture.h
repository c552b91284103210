#pragma once

#include "products/pro/KeloProAudioProcessor.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace kelotest
{
/** One initialised suite processor per test, with helpers that act as a host
    would (set a host parameter with notification) and read processor parameters. */
class ProFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pro = std::make_unique<KeloProAudioProcessor>();
        pro->init();
    }

    void TearDown() override
    {
        pro.reset();
        pumpMessages (5);
    }

    juce::RangedAudioParameter& host (const juce::String& id) const
    {
        auto* p = pro->valueTreeState->getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no host parameter " + id).toStdString());
        return *p;
    }

    /** Sets a host parameter to a plain value, as the host's automation would. */
    void setHost (const juce::String& id, float plainValue) const
    {
        auto& p = host (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    float hostPlain (const juce::String& id) const
    {
        auto& p = host (id);
        return p.convertFrom0to1 (p.getValue());
    }

    static juce::RangedAudioParameter& param (zufx::Processor* node, const juce::String& id)
    {
        if (node == nullptr)
            throw std::runtime_error ("no node");
        auto* p = node->findParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id + " on " + node->getName()).toStdString());
        return *p;
    }

    static float plain (zufx::Processor* node, const juce::String& id)
    {
        auto& p = param (node, id);
        return p.convertFrom0to1 (p.getValue());
    }

    static bool isOn (zufx::Processor* node, const juce::String& id)
    {
        return param (node, id).getValue() >= 0.5f;
    }

    std::unique_ptr<KeloProAudioProcessor> pro;
};
} // namespace kelotest
