#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace zuconv
{
class ConvolutionEngine;

/** Diagnostic tile of one convolution engine: repaints every 60 ms and draws
    only the window background; it reads nothing of the engine. */
class ConvolutionEngineMonitor : public juce::Component,
                                 public juce::Timer
{
public:
    static constexpr int refreshMs = 60;

    explicit ConvolutionEngineMonitor (ConvolutionEngine* engineToWatch);
    ~ConvolutionEngineMonitor() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void timerCallback() override { repaint(); }

private:
    ConvolutionEngine* engine;
};
} // namespace zuconv

namespace zufx
{
class Convolution2;

/** The convolution reverb's diagnostic view: one row per engine with its
    weight ("%.2f") and its monitor, dimmed to 0.25 while the engine is idle. */
class Convolution2Monitor : public juce::Component,
                            public juce::Timer
{
public:
    static constexpr int numRows = 7;
    static constexpr int refreshMs = 33;

    explicit Convolution2Monitor (Convolution2* reverb);
    ~Convolution2Monitor() override;

    void resized() override;
    void timerCallback() override;

    juce::Label& getLabel (int row) { return labels[(size_t) row]; }
    zuconv::ConvolutionEngineMonitor& getMonitor (int row) { return *monitors[(size_t) row]; }

private:
    Convolution2* processor;
    std::array<std::unique_ptr<zuconv::ConvolutionEngineMonitor>, numRows> monitors;
    std::array<juce::Label, numRows> labels;
};
} // namespace zufx
