/*
 * Builds and initialises a new processor before each test body and destroys it afterwards. Host
 * parameters are reached by id and set in plain units, while node parameters are found on the node
 * itself. A missing id or null node throws, so GoogleTest fails that one test instead of the code
 * dereferencing null.
 */
#pragma once

#include "products/comp/KeloCompAudioProcessor.h"
#include "support/GraphTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace kelotest
{
/** One initialised Kelo Comp processor per test, with host-like helpers. */
class CompFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        comp = std::make_unique<KeloCompAudioProcessor>();
        comp->init();
    }

    void TearDown() override
    {
        comp.reset();
        // Runs after the processor is gone, so messages it left queued are handled within this
        // test and not during the next one.
        pumpMessages (5);
    }

    juce::RangedAudioParameter& host (const juce::String& id) const
    {
        auto* p = comp->valueTreeState->getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no host parameter " + id).toStdString());
        return *p;
    }

    void setHost (const juce::String& id, float plainValue) const
    {
        auto& p = host (id);
        // The host call takes a 0 to 1 value, so the plain value goes through the parameter's own
        // range first.
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    void selectMode (const juce::String& displayName) const
    {
        const auto index = comp->modeParameter->choices.indexOf (displayName);
        if (index < 0)
            throw std::runtime_error (("no mode " + displayName).toStdString());
        // The parameter's plain value is the choice index, so "VOX BUS" is set as 4.
        setHost ("mode", (float) index);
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

    static bool isOn (juce::AudioProcessorParameter* p) { return p->getValue() >= 0.5f; }

    std::unique_ptr<KeloCompAudioProcessor> comp;
};
} // namespace kelotest
