/*
 * Shows the state of a convolution reverb's engines on two independent timers. The parent view
 * polls each engine's level gain and turns it into a label text and the opacity of that row's
 * tile, while every tile repaints itself. The reverb must be non-null and outlive the view, which
 * keeps a plain pointer to it.
 */
#include "ui/ConvolutionMonitors.h"

#include "convolution/Convolution2.h"

namespace zuconv
{
ConvolutionEngineMonitor::ConvolutionEngineMonitor (ConvolutionEngine* engineToWatch)
    : engine (engineToWatch)
{
    juce::ignoreUnused (engine);
    startTimer (refreshMs);
}

ConvolutionEngineMonitor::~ConvolutionEngineMonitor()
{
    stopTimer();
}

void ConvolutionEngineMonitor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}
} // namespace zuconv

namespace zufx
{
static_assert (Convolution2Monitor::numRows == Convolution2::numLevels, "one row per engine");

Convolution2Monitor::Convolution2Monitor (Convolution2* reverb)
    : processor (reverb)
{
    for (int i = 0; i < numRows; ++i)
    {
        monitors[(size_t) i] = std::make_unique<zuconv::ConvolutionEngineMonitor> (&processor->getEngine (i));
        addAndMakeVisible (*monitors[(size_t) i]);
        labels[(size_t) i].setBorderSize ({});
        addAndMakeVisible (labels[(size_t) i]);
    }
    // setSize calls resized() at once, which dereferences every monitor, so it must follow the
    // loop.
    setSize (200, 200);
    startTimer (refreshMs);
}

Convolution2Monitor::~Convolution2Monitor()
{
    // Stopped here because the callback uses labels and monitors, which are destroyed before the
    // Timer base.
    stopTimer();
}

void Convolution2Monitor::resized()
{
    // Integer division: a height of 200 gives rows of 28 px and leaves 4 px empty at the bottom.
    const int rowHeight = getHeight() / numRows;
    const int labelWidth = juce::jmin (getWidth(), 30);
    int y = 0;
    for (int i = 0; i < numRows; ++i)
    {
        const int h = juce::jmin (rowHeight, getHeight() - y);
        labels[(size_t) i].setBounds (0, y, labelWidth, h);
        monitors[(size_t) i]->setBounds (labelWidth, y, getWidth() - labelWidth, h);
        y += h;
    }
}

void Convolution2Monitor::timerCallback()
{
    for (int i = 0; i < numRows; ++i)
    {
        const float weight = processor->getLevelGain (i);
        labels[(size_t) i].setText (juce::String::formatted ("%.2f", (double) weight), juce::dontSendNotification);
        // The test uses the unrounded weight, so 0.004 reads "0.00" yet stays fully opaque.
        monitors[(size_t) i]->setAlpha (weight > 0.0f ? 1.0f : 0.25f);
    }
}
} // namespace zufx
