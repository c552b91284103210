/*
 * Gives the methods juce::AudioProcessor requires their smallest answers, so a derived test
 * plug-in overrides only what it needs. The derived constructor passes the name and adds its
 * parameters; the stereo input and output are set up here.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A processor that only holds parameters: the LV2 tests' plug-ins add theirs (and a
    state where they read one back). Stereo in and out; it processes nothing. */
class StubProcessor : public juce::AudioProcessor
{
public:
    explicit StubProcessor (const juce::String& processorName)
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("In", juce::AudioChannelSet::stereo())
                                    .withOutput ("Out", juce::AudioChannelSet::stereo()))
        , name (processorName)
    {
    }

    const juce::String getName() const override { return name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    /* One rather than none, because some hosts cope badly with a plug-in that reports no programs. */
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    /* Writes nothing, and its counterpart below reads nothing, so a derived class that keeps its
       values overrides both. */
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    const juce::String name;
};
