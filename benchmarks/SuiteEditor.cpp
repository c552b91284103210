// Kelo Pro's editor: how long opening it takes (construction, the whole creation
// sequence and a first paint at 100 %, as a host showing it would), how much of one
// core it takes while it sits idle (its meters' and the spectrum's timers running; and
// as an upper bound, repainting all of it into an image at 60 Hz), and whether the audio thread's cost
// changes while it is open; the resident memory it adds at 1x and 2x, and how long
// a knob's repaint takes while it turns through positions never drawn before (its
// frames are decoded as they are first shown). Goals: opening under 300 ms, idle
// under 2 % of a core, the audio cost unchanged, memory under 40 MB at 1x and
// 120 MB at 2x, no knob repaint near a 60 Hz frame (16 ms).

#include "ChildFigures.h"
#include "products/pro/KeloProAudioProcessor.h"
#include "ui/GraphicsResource.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

#include <unistd.h>

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 512;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

std::unique_ptr<KeloProAudioProcessor> makeSuite()
{
    auto pro = std::make_unique<KeloProAudioProcessor>();
    pro->init();
    pro->setPlayConfigDetails (2, 2, fs, blockSize);
    pro->prepareToPlay (fs, blockSize);
    return pro;
}

void paintOnce (juce::Component& c, juce::Image& target)
{
    juce::Graphics g (target);
    c.paintEntireComponent (g, false);
}

void BM_OpenEditor (benchmark::State& state)
{
    auto pro = makeSuite();
    juce::Image frame (juce::Image::ARGB, 1094, 700, true);
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (pro->createEditor());
        paintOnce (*editor, frame);
        pro->editorBeingDeleted (editor.get());
        editor.reset();
    }
}
BENCHMARK (BM_OpenEditor)->Unit (benchmark::kMillisecond)->Iterations (10);

// The resident memory an open editor adds, painted once at the given scale. The art is
// decoded once per process and scale, so each scale is measured in its own process:
// run with --benchmark_filter=BM_EditorMemory/scale:1 (or :2) for a clean figure.
void BM_EditorMemory (benchmark::State& state)
{
    const auto scale = (int) state.range (0);
    auto pro = makeSuite();
    juce::Image frame (juce::Image::ARGB, 1094 * scale, 700 * scale, true);
    double added = 0.0, art = 0.0;
    for (auto _ : state)
    {
        const auto before = residentMegabytes();
        std::unique_ptr<juce::AudioProcessorEditor> editor (pro->createEditor());
        {
            juce::Graphics g (frame);
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            editor->paintEntireComponent (g, false);
        }
        added = residentMegabytes() - before;
        art = (double) GraphicsResource::getInstance()->getDecodedBytes() / (1024.0 * 1024.0);
        pro->editorBeingDeleted (editor.get());
        editor.reset();
    }
    state.counters["addedMB"] = added;
    state.counters["artMB"] = art; // the decoded art the open editor held
}
BENCHMARK (BM_EditorMemory)->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->Iterations (1);

// The largest knob of the editor turned through all its positions, a step at a time,
// each step repainting the knob's part of the editor as a host would. Each scale runs
// in its own process so that no frame was decoded before.
void BM_TurnKnob (benchmark::State& state)
{
    const auto scale = (int) state.range (0);
    auto pro = makeSuite();
    std::unique_ptr<juce::AudioProcessorEditor> editor (pro->createEditor());
    juce::Slider* knob = nullptr;
    std::function<void (juce::Component&)> findLargest = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (!child->isVisible())
                continue;
            if (auto* slider = dynamic_cast<juce::Slider*> (child);
                slider != nullptr && (knob == nullptr || slider->getWidth() * slider->getHeight() > knob->getWidth() * knob->getHeight()))
                knob = slider;
            findLargest (*child);
        }
    };
    juce::Image frame (juce::Image::ARGB, 1094 * scale, 700 * scale, true);
    const auto paintArea = [&] (juce::Rectangle<int> area)
    {
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        g.reduceClipRegion (area);
        editor->paintEntireComponent (g, false);
    };
    findLargest (*editor);
    paintArea (editor->getLocalBounds());
    if (knob == nullptr)
    {
        state.SkipWithError ("no knob");
        return;
    }

    const auto area = editor->getLocalArea (knob, knob->getLocalBounds());
    double worst = 0.0, total = 0.0;
    int steps = 0;
    for (auto _ : state)
    {
        for (int position = 0; position < 128; ++position)
        {
            knob->setValue (knob->proportionOfLengthToValue (position / 127.0), juce::sendNotificationSync);
            const double start = processCpuSeconds();
            paintArea (area);
            const double ms = (processCpuSeconds() - start) * 1000.0;
            worst = std::max (worst, ms);
            total += ms;
            ++steps;
        }
    }
    state.counters["worstStepMs"] = worst;
    state.counters["meanStepMs"] = total / juce::jmax (1, steps);
    pro->editorBeingDeleted (editor.get());
}
BENCHMARK (BM_TurnKnob)->ArgName ("scale")->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->Iterations (1);

void BM_IdleEditor (benchmark::State& state)
{
    auto pro = makeSuite();
    // Argument -1: the processor alone, the baseline the editor's share is read against.
    std::unique_ptr<juce::AudioProcessorEditor> editor (state.range (0) >= 0 ? pro->createEditor() : nullptr);
    juce::Image frame (juce::Image::ARGB, 1094, 700, true);
    auto* mm = juce::MessageManager::getInstance();
    for (auto _ : state)
    {
        const double wall0 = juce::Time::getMillisecondCounterHiRes();
        const double cpu0 = processCpuSeconds();
        // Two seconds of idle time: the editor's own timers, and with the argument 1 a
        // repaint of the whole editor at 60 Hz (more than a host redraws: only the
        // changed parts of a shown editor are painted).
        for (int tick = 0; tick < 120; ++tick)
        {
            mm->runDispatchLoopUntil (16);
            if (state.range (0) > 0)
                paintOnce (*editor, frame);
        }
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) * 0.001;
        state.counters["core%"] = 100.0 * (processCpuSeconds() - cpu0) / wall;
    }
    if (editor != nullptr)
        pro->editorBeingDeleted (editor.get());
}
BENCHMARK (BM_IdleEditor)->ArgName ("fullRepaint")->Arg (-1)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (1);

void BM_ProcessBlock (benchmark::State& state)
{
    auto pro = makeSuite();
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (state.range (0) != 0)
        editor.reset (pro->createEditor());
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i));
        pro->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    if (editor != nullptr)
        pro->editorBeingDeleted (editor.get());
}
BENCHMARK (BM_ProcessBlock)->ArgName ("editorOpen")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
