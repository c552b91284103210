/*
 * Picks a diagnostic component by the processor's runtime type: the casts run in order, the first
 * match builds the view around that processor, and the caller owns the result. Installing
 * registers this function as the factory in zufx::ProcessorViews.
 */
#include "ui/ProcessorViews.h"

#include "convolution/Convolution2.h"
#include "dsp/Compressor.h"
#include "dsp/ProcessorViews.h"
#include "dsp/VolumeMeter.h"
#include "dsp/Waveshaper.h"
#include "ui/ConvolutionMonitors.h"
#include "ui/CurveViews.h"
#include "ui/VolumeMeterEditor.h"

namespace kelo::ui
{
std::unique_ptr<juce::Component> createProcessorView (zufx::Processor& processor)
{
    if (auto* compressor = dynamic_cast<zufx::Compressor*> (&processor))
        return std::make_unique<zufx::CompressorView> (*compressor);
    if (auto* waveshaper = dynamic_cast<zufx::Waveshaper*> (&processor))
        return std::make_unique<zufx::WaveshaperView> (*waveshaper);
    if (auto* meter = dynamic_cast<zufx::VolumeMeter*> (&processor))
        return std::make_unique<zufx::VolumeMeterEditor> (*meter);
    if (auto* reverb = dynamic_cast<zufx::Convolution2*> (&processor))
        return std::make_unique<zufx::Convolution2Monitor> (reverb);
    return nullptr;
}

void installProcessorViews()
{
    // A plain function is registered, so no object has to stay alive for it.
    zufx::ProcessorViews::setFactory (&createProcessorView);
}
} // namespace kelo::ui
