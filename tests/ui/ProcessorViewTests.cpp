/*
 * Checks the views that processors create for themselves and the curves those views draw. A hook
 * is installed first, then each processor's createView is asked for its component, whose concrete
 * class and default size are compared. The curve views are also built directly on a processor and
 * questioned through their mapping functions, with one rendered image to prove the layout.
 */
#include "UiTestSupport.h"
#include "dsp/Compressor.h"
#include "dsp/VolumeMeter.h"
#include "dsp/Waveshaper.h"
#include "ui/CurveViews.h"
#include "ui/KeloLookAndFeel.h"
#include "ui/ProcessorViews.h"
#include "ui/VolumeMeterEditor.h"

namespace
{
// Takes a value in the parameter's own units and normalises it. In JUCE setValue alone tells no
// listener, so the change message is sent by hand afterwards.
void setPlain (zufx::Processor& p, const char* id, float plain)
{
    auto* parameter = p.findParameter (id);
    const auto v = parameter->convertTo0to1 (plain);
    parameter->setValue (v);
    parameter->sendValueChangedMessageToListeners (v);
}
} // namespace

TEST (ProcessorViews, TheHookMakesEachProcessorsViewInTheUserInterfaceLayer)
{
    kelo::ui::installProcessorViews();
    zufx::Compressor compressor (0);
    zufx::Waveshaper waveshaper;
    zufx::VolumeMeter meter (zufx::VolumeMeter::levelMeter, {});

    auto curve = compressor.createView();
    ASSERT_NE (dynamic_cast<zufx::CompressorView*> (curve.get()), nullptr);
    EXPECT_EQ (curve->getBounds(), juce::Rectangle<int> (0, 0, 250, 250));
    auto shaper = waveshaper.createView();
    ASSERT_NE (dynamic_cast<zufx::WaveshaperView*> (shaper.get()), nullptr);
    EXPECT_EQ (shaper->getBounds(), juce::Rectangle<int> (0, 0, 200, 200));

    auto bars = meter.createView();
    ASSERT_NE (dynamic_cast<zufx::VolumeMeterEditor*> (bars.get()), nullptr);
    EXPECT_EQ (bars->getBounds(), juce::Rectangle<int> (0, 0, 200, 55));
    EXPECT_EQ (bars->getChildComponent (0)->getBounds(), juce::Rectangle<int> (0, 0, 200, 25));
    // The second bar starts at 25 + 5 = 30 and ends at 55, the editor's full height.
    EXPECT_EQ (bars->getChildComponent (1)->getBounds(), juce::Rectangle<int> (0, 30, 200, 25)) << "a 5-pixel gap";
    bars.reset(); // the editor goes before its processor
}

TEST (CurveViews, LabelsAndCurves)
{
    const juce::String infinity = juce::String ("-") + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
    const struct
    {
        juce::String minusInfinity;
        float db;
        const char* text;
    } labels[] = {{"", 0.0f, "+0.0 dB"}, {"", -80.0f, "-80.0 dB"}, {"", -120.0f, "-INF dB"}, {"", 6.26f, "+6.3 dB"}};
    // 6.26 shows the rounding to one decimal, and the sign is written for zero too.
    for (const auto& l : labels)
        EXPECT_EQ (zufx::decibelText (l.minusInfinity, l.db), l.text);
    EXPECT_EQ (zufx::decibelText (infinity, -100.0f), infinity + " dB");

    zufx::Compressor compressor (0);
    zufx::CompressorView view (compressor);
    for (float level : {0.001f, 0.1f, 1.0f})
        EXPECT_NEAR (view.outputFor (level), level, level * 1e-4f) << "unprocessed: the unity line";
    setPlain (compressor, zufx::Compressor::Ids::gain, 6.0f);
    // 6 dB is a factor of 10^(6/20), about 1.995, so 0.1 comes out near 0.1995.
    EXPECT_NEAR (view.outputFor (0.1f), 0.1f * std::pow (10.0f, 0.3f), 1e-4f);
    // Unlimited, 3.0 would give about 5.99; the result stops at 10^(12/20), which is +12 dB.
    EXPECT_EQ (view.outputFor (3.0f), 3.981072f) << "sticks to the top";
    EXPECT_EQ (zufx::CompressorView::positionOf (0.0001f), 0.0f);
    // The axis runs from -80 dB to +12 dB, 92 dB in all: 0.0001 is -80 dB and sits at 0, while 1.0
    // is 0 dB and sits 80 dB along.
    EXPECT_NEAR (zufx::CompressorView::positionOf (1.0f), 80.0f / 92.0f, 1e-4f);

    zufx::Waveshaper waveshaper;
    zufx::WaveshaperView shaper (waveshaper);
    const float s = 200.0f;
    for (int column : {0, 50, 100, 199})
        EXPECT_NEAR (shaper.curveY (column, s), s - (float) column, 1e-3f) << "\"Off\": the diagonal";

    // Width 300, height 200: a centred 200 square with background on each side.
    KeloLookAndFeel laf;
    view.setLookAndFeel (&laf);
    view.setSize (300, 200);
    const auto image = kelotest::renderAtScale (view);
    const auto background = laf.findColour (juce::ResizableWindow::backgroundColourId);
    EXPECT_EQ (image.getPixelAt (20, 100), background);
    EXPECT_EQ (image.getPixelAt (50, 100), juce::Colour (0xff808080)) << "the square's left edge";
    // laf was declared after view and is destroyed before it, so the view has to let go of it
    // here.
    view.setLookAndFeel (nullptr);
}
