/*
 * Drives the live editor as a user and a host would and checks what each action leaves in the
 * widgets, the host parameters and the undo history. Mouse gestures go straight to a component's
 * handlers, parameter changes go through the processor, and the tests then read back the widgets'
 * state. Some updates are posted rather than made at once, so the tests that depend on them
 * deliver pending work or pump messages before they look. The spectrum's tests also run audio
 * through the processor and poll the display by hand.
 */
#include "ToneEditorFixture.h"

#include "dsp/IIRFilter.h"
#include "fft/FFTEngine_pffft_Setups.h"
#include "plugin/TargetedUndoManager.h"
#include "support/PendingWork.h"
#include "ui/ValueEditor.h"

#include <thread>

// What Kelo Tone's editor adds to the single-module base: the shared filter track, the
// curve's points, the analyser button, the air glow and the bypassed look.
using namespace kelotest;

namespace
{
class ToneEditor : public ToneEditorFixture
{
protected:
    static constexpr int trackY = 550; // the filter sliders' row, in the editor

    // Asks one slider whether it claims a point of the editor, whatever lies on top of it;
    // getComponentAt gives the winner instead. The bounds are tested first because hitTest is
    // about the shape within them.
    bool hits (SpriteLinearSlider& s, int x, int y)
    {
        const auto p = s.getLocalPoint (&editor(), juce::Point<int> (x, y));
        return s.getLocalBounds().contains (p) && s.hitTest (p.x, p.y);
    }

    /** Drags a handle of the curve by an offset, as the mouse would. */
    void dragHandle (int handle, juce::Point<float> offset)
    {
        auto& view = editor().tonePanel.eqCurveView;
        // Read once before the press: the handle moves during the drag, so the later positions are
        // measured from where it started.
        const auto from = view.getHandlePositions()[(size_t) handle];
        view.mouseDown (mouseAt (view, from));
        view.mouseDrag (mouseAt (view, from + offset * 0.5f));
        view.mouseDrag (mouseAt (view, from + offset));
        view.mouseUp (mouseAt (view, from + offset));
    }
};
} // namespace

TEST_F (ToneEditor, TheFilterTrackGivesAClickToTheThumbUnderIt)
{
    auto& ed = editor();
    // Walks the pixels where the two sliders' bounds overlap and keeps the first x of each kind.
    // -1 means none was found, so a result is asserted before it serves as a coordinate.
    auto scan = [&] (int& both, int& onlyHpf, int& neither)
    {
        both = onlyHpf = neither = -1;
        for (int x = ed.tonePanel.lpfSlider.getX(); x < ed.tonePanel.hpfSlider.getRight(); ++x)
        {
            const bool h = hits (ed.tonePanel.hpfSlider, x, trackY), l = hits (ed.tonePanel.lpfSlider, x, trackY);
            if (h && l && both < 0)
                both = x;
            if (h && !l && onlyHpf < 0)
                onlyHpf = x;
            if (!h && !l && neither < 0)
                neither = x;
        }
    };

    // As the processor keeps them (half an octave apart), the high-pass thumb lies inside
    // the low-pass slider's bounds and still takes its clicks; the bare track takes none.
    setNormalised ("tone_hpf", 0.5f);
    setNormalised ("tone_lpf", 0.52f);
    int both = -1, onlyHpf = -1, neither = -1;
    scan (both, onlyHpf, neither);
    ASSERT_GE (onlyHpf, 0);
    ASSERT_GE (neither, 0);
    EXPECT_EQ (ed.getComponentAt (onlyHpf, trackY), &ed.tonePanel.hpfSlider);
    auto* elsewhere = ed.getComponentAt (neither, trackY);
    EXPECT_NE (elsewhere, &ed.tonePanel.lpfSlider);
    EXPECT_NE (elsewhere, &ed.tonePanel.hpfSlider);

    // Thumbs drawn over each other (set on the sliders alone): the low-pass, on top, wins.
    ed.tonePanel.hpfSlider.setValue (ed.tonePanel.hpfSlider.proportionOfLengthToValue (0.5), juce::dontSendNotification);
    // Without notification the host parameters stay put, so the processor has no change to answer
    // by moving the thumbs apart.
    ed.tonePanel.lpfSlider.setValue (ed.tonePanel.lpfSlider.proportionOfLengthToValue (0.45), juce::dontSendNotification);
    scan (both, onlyHpf, neither);
    ASSERT_GE (both, 0) << "the thumbs do not overlap";
    EXPECT_EQ (ed.getComponentAt (both, trackY), &ed.tonePanel.lpfSlider);

    // The click on the overlap drags the low-pass only.
    const float hpf = host ("tone_hpf").getValue(), lpf = host ("tone_lpf").getValue();
    auto& s = ed.tonePanel.lpfSlider;
    // Two pixels in from the first shared column, to press inside the overlap rather than on its
    // edge.
    const auto at = s.getLocalPoint (&ed, juce::Point<float> ((float) both + 2.0f, (float) trackY));
    s.mouseDown (mouseAt (s, at));
    s.mouseDrag (mouseAt (s, at + juce::Point<float> (60.0f, 0.0f)));
    s.mouseUp (mouseAt (s, at + juce::Point<float> (60.0f, 0.0f)));
    EXPECT_NE (host ("tone_lpf").getValue(), lpf);
    EXPECT_FLOAT_EQ (host ("tone_hpf").getValue(), hpf);
}

TEST_F (ToneEditor, DraggingACurvePointIsOneUndoStepAlsoWhileBypassed)
{
    for (bool bypassed : {false, true})
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "active");
        bypass (bypassed);
        auto& ed = editor();
        auto& undo = *ed.getUndoManager();
        // Clears anything the bypass switch may have recorded, so that the history afterwards
        // holds the drag alone.
        undo.clearUndoHistory();
        EXPECT_TRUE (ed.tonePanel.eqCurveView.isEnabled());

        const float frequency = host ("tone_mid_freq").getValue(), gain = host ("tone_mid").getValue();
        // 20 pixels right and 15 up, since y grows downwards. At 30 pixels per unit of the
        // frequency knob and 19 per 6 dB, that is two thirds of a unit and about 4.7 dB.
        dragHandle (1, {20.0f, -15.0f});
        EXPECT_GT (host ("tone_mid_freq").getValue(), frequency);
        EXPECT_GT (host ("tone_mid").getValue(), gain);

        ASSERT_TRUE (undo.canUndo());
        undo.undo();
        EXPECT_FLOAT_EQ (host ("tone_mid_freq").getValue(), frequency);
        EXPECT_FLOAT_EQ (host ("tone_mid").getValue(), gain);
        // An empty history after one undo proves that frequency and gain shared a single step.
        EXPECT_FALSE (undo.canUndo());
    }
}

TEST_F (ToneEditor, HoldingAPointShowsItsPopUpAndItsBandsGainPopUp)
{
    auto& ed = editor();
    auto& view = ed.tonePanel.eqCurveView;
    const auto at = view.getHandlePositions()[2];
    view.mouseDown (mouseAt (view, at));
    EXPECT_TRUE (view.points[2].valueEditor->isVisible());
    EXPECT_TRUE (ed.tonePanel.eqSlider[2].getValueEditor()->isVisible());
    EXPECT_FALSE (ed.tonePanel.eqSlider[0].getValueEditor()->isVisible());
    view.mouseUp (mouseAt (view, at));
}

TEST_F (ToneEditor, AnalyserButtonShowsAndHidesTheSpectrum)
{
    auto& ed = editor();
    auto& b = ed.tonePanel.eqFFTDisplayButton;

    // Cell (8 on + 4 disabled + 2 down + over) -> row; 3, 7 and 11 keep the button's own.
    const int rows[] = {3, 4, 5, 2, 3, 4, 5, 2, 0, 1, 2, 2, 0, 1, 2};
    // Rows 0 to 2 are on and 3 to 5 off, each as normal, over, down. Cell 9 is 8 + 1, on and
    // hovered, so row 1; cell 5 is 4 + 1, off, disabled and hovered, and uses row 4 like the
    // enabled cell 1.
    for (size_t cell = 0; cell < 15; ++cell)
        EXPECT_EQ (b.stateFrames[cell].row, rows[cell]) << cell;

    EXPECT_TRUE (b.getToggleState());
    EXPECT_TRUE (ed.tonePanel.eqFFTDisplayView.isVisible());
    for (bool shown : {false, true})
    {
        // triggerClick posts the click instead of making it, so nothing has changed until the
        // pending work is delivered.
        b.triggerClick();
        deliverPendingWork();
        EXPECT_EQ (b.getToggleState(), shown);
        EXPECT_EQ (ed.tonePanel.eqFFTDisplayView.isVisible(), shown);
        EXPECT_TRUE (ed.tonePanel.eqCurveView.isVisible());
    }
    // Editor state only: nothing for the host or the undo history.
    EXPECT_FALSE (ed.getUndoManager()->canUndo());
}

TEST_F (ToneEditor, AirGlowFollowsTheAmountInTheCurrentMode)
{
    auto& ed = editor();
    struct Case
    {
        int mode; // 0 "Modern", 1 "Vintage"
        float amount;
        // 0.8 times the amount, in either mode.
        float opacity;
    };
    const Case cases[] = {
        {0, 1.0f, 0.8f},
        {0, 0.5f, 0.4f},
        {0, 0.0f, 0.0f},
        {1, 0.0f, 0.0f},
        {1, 0.5f, 0.4f},
        {1, 1.0f, 0.8f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " " + juce::String (c.amount));
        setNormalised ("airMode", (float) c.mode);
        setNormalised ("tone_exciter_gain", c.amount);
        auto& shown = c.mode == 1 ? ed.tonePanel.airGlowVintage : ed.tonePanel.airGlow;
        auto& hidden = c.mode == 1 ? ed.tonePanel.airGlow : ed.tonePanel.airGlowVintage;
        EXPECT_TRUE (shown.isVisible());
        EXPECT_FALSE (hidden.isVisible());
        // Alpha is kept in 8 bits, so half a step of 1/255 is allowed.
        EXPECT_NEAR (shown.getAlpha(), c.opacity, 0.5 / 255.0);
        EXPECT_EQ (ed.tonePanel.airModeButton.getToggleState(), c.mode == 1);
        for (bool down : {false, true})
            for (bool over : {false, true})
                EXPECT_EQ (ed.tonePanel.airModeButton.cellFor (c.mode == 1, false, down, over).row, c.mode);
    }
    EXPECT_EQ (TonePanel::airGlowAlpha (1.0f), 204); // stored transparency 51
    // A NaN amount must give an invisible glow; converting NaN straight to an integer is undefined
    // in C++.
    EXPECT_EQ (TonePanel::airGlowAlpha (std::nanf ("")), 0);
}

TEST_F (ToneEditor, AirChangesFromAnotherThreadReachTheGlowOnlyThroughTheMessageThread)
{
    auto& ed = editor();
    setNormalised ("tone_exciter_gain", 0.0f);
    std::thread automation ([this]
                            { setNormalised ("tone_exciter_gain", 1.0f); });
    automation.join();
    // The write is complete after the join, yet no messages have been pumped since, so an
    // unchanged alpha shows that the other thread did not touch the component.
    EXPECT_FLOAT_EQ (ed.tonePanel.airGlow.getAlpha(), 0.0f);
    EXPECT_TRUE (pumpUntil ([&]
                            { return std::abs (ed.tonePanel.airGlow.getAlpha() - 0.8f) < 0.01f; }));

    // Closed before the posted update runs: nothing happens.
    std::thread late ([this]
                      { setNormalised ("tone_exciter_gain", 0.3f); });
    late.join();
    // The editor goes while the update may still be queued, and the pump then runs whatever is
    // left. The reference ed must not be used from here on.
    wrapper.reset();
    pumpMessages (100);
}

TEST_F (ToneEditor, BypassGreysOutTheSlidersAndButtonsButNotTheCurve)
{
    auto& ed = editor();
    SpriteSlider* sliders[] = {&ed.tonePanel.eqSlider[0], &ed.tonePanel.eqSlider[1], &ed.tonePanel.eqSlider[2], &ed.tonePanel.airSlider, &ed.tonePanel.hpfSlider, &ed.tonePanel.lpfSlider};
    juce::Component* buttons[] = {&ed.tonePanel.eqFFTDisplayView, &ed.tonePanel.eqFFTDisplayButton, &ed.tonePanel.airModeButton};
    // Bypassed first and active last, so the second pass also proves that the greying is taken
    // back.
    for (bool bypassed : {true, false})
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "active");
        bypass (bypassed);
        for (auto* s : sliders)
        {
            EXPECT_EQ (s->currentLook(), bypassed ? 1 : 0) << s->getName();
            EXPECT_EQ (s->lookOver, bypassed ? 1 : 0) << s->getName();
            EXPECT_EQ (s->isEnabled(), !bypassed) << s->getName();
        }
        for (auto* c : buttons)
            EXPECT_EQ (c->isEnabled(), !bypassed) << c->getName();
        // Their sheets have no greyed frame: they fade rather than stay lit.
        for (juce::Component* c : {(juce::Component*) &ed.tonePanel.eqFFTDisplayButton, (juce::Component*) &ed.tonePanel.airModeButton})
        {
            if (bypassed)
                EXPECT_LT (strongestAlpha (*c), 0.5f) << c->getName();
            else
                EXPECT_GT (strongestAlpha (*c), 0.9f) << c->getName();
        }
        // The curve must stay usable, as its points can be dragged in bypass.
        EXPECT_TRUE (ed.tonePanel.eqCurveView.isEnabled());
    }
}

TEST_F (ToneEditor, FilterPopUpsShowTheCutoffInHertz)
{
    auto& ed = editor();
    struct Case
    {
        KeloSlider* slider;
        const char* id;
        const zufx::IIRFilter* filter;
    };
    for (const auto& c : {Case{&ed.tonePanel.lpfSlider, "tone_lpf", tone->getToneFilters().nodes().tonePreLPF}, Case{&ed.tonePanel.hpfSlider, "tone_hpf", tone->getToneFilters().nodes().tonePreHPF}})
    {
        SCOPED_TRACE (c.id);
        auto& field = c.slider->getValueEditor()->editor;
        auto* cutoff = c.filter->findParameter ("cutoff");
        ASSERT_NE (cutoff, nullptr);
        setNormalised (c.id, 0.3f);
        deliverPendingWork();
        const auto shown = field.getText();
        EXPECT_TRUE (shown.contains ("Hz") || shown.contains ("k")) << shown;
        // The field must show the filter's cutoff, not the host parameter's own text for the knob.
        EXPECT_NE (shown, host (c.id).getCurrentValueAsText());
        setNormalised (c.id, 0.35f);
        deliverPendingWork();
        EXPECT_NE (field.getText(), shown);
    }
}

TEST_F (ToneEditor, AFrequencyTypedIntoTheLowPassPopUpSetsItsKnobInOneStep)
{
    auto& ed = editor();
    auto& undo = *ed.getUndoManager();
    undo.clearUndoHistory();
    auto& cutoff = *tone->getToneFilters().nodes().tonePreLPF->findParameter ("cutoff");
    const float before = host ("tone_lpf").getValue();

    auto& field = ed.tonePanel.lpfSlider.getValueEditor()->editor;
    field.setText ("8000");
    field.commitText();
    deliverPendingWork();
    // The typed text is a frequency while the knob has a scale of its own, so the check reads the
    // filter's cutoff, within 1 % of 8000 Hz.
    EXPECT_NEAR (cutoff.convertFrom0to1 (cutoff.getValue()), 8000.0f, 80.0f);
    EXPECT_NE (host ("tone_lpf").getValue(), before);

    ASSERT_TRUE (undo.canUndo());
    undo.undo();
    EXPECT_FLOAT_EQ (host ("tone_lpf").getValue(), before);
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (ToneEditor, OpensAndClosesRepeatedlyAndFollowsTheUiScale)
{
    expectEveryUiScale (420, 625);
}

namespace
{
/** Runs blocks of a sine through the processor, as a host plays it. */
void play (KeloToneAudioProcessor& p, int blocks, double frequency)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Kept between calls so that the wave goes on without a jump, even when the next call changes
    // the frequency.
    static double phase = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto v = (float) (0.3 * std::sin (phase));
            // The rate is fixed, so callers must prepare the processor at 48000 Hz; a 1000 Hz
            // period is then 48 samples.
            phase += juce::MathConstants<double>::twoPi * frequency / 48000.0;
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, v);
        }
        p.processBlock (buffer, midi);
    }
}
} // namespace

TEST_F (ToneEditor, SpectrumMovesWithASignalPlaying)
{
    auto& ed = editor();
    tone->prepareToPlay (48000.0, 512);
    // The first instance plans the analyser's transforms on a thread of their own.
    zuconv::FFTEngine_pffft_Setups::waitForBackgroundCreation();
    // Takes up what is already waiting, so that the later rise of the frame count comes from the
    // audio played next.
    ed.tonePanel.eqFFTDisplayView.poll();
    const auto before = ed.tonePanel.eqFFTDisplayView.getLastFrameCount();

    play (*tone, 40, 1000.0);
    ed.tonePanel.eqFFTDisplayView.poll();
    EXPECT_GT (ed.tonePanel.eqFFTDisplayView.getLastFrameCount(), before);
    const auto low = ed.tonePanel.eqFFTDisplayView.readPoints();
    ASSERT_FALSE (low.isEmpty());

    play (*tone, 40, 8000.0);
    ed.tonePanel.eqFFTDisplayView.poll();
    const auto high = ed.tonePanel.eqFFTDisplayView.readPoints();
    ASSERT_EQ (high.size(), low.size());
    bool moved = false;
    for (int i = 0; i < low.size(); ++i)
        moved = moved || std::abs (low[i].y - high[i].y) > 1.0f;
    EXPECT_TRUE (moved);
    tone->releaseResources();
}

// Pictures of the editor (headless) for a look by eye, with a signal in the spectrum:
// 100 % and bypassed, under the test folder.
TEST_F (ToneEditor, Pictures)
{
    auto& ed = editor();
    tone->prepareToPlay (48000.0, 512);
    // An amount of 0.6 gives the air glow an opacity of 0.48, so it shows in the pictures.
    setNormalised ("tone_exciter_gain", 0.6f);
    play (*tone, 60, 220.0);
    ed.tonePanel.eqFFTDisplayView.poll();
    savePictures ("tone");
    tone->releaseResources();
}

TEST_F (ToneEditor, EveryValueFieldTakesBackTheTextItShows)
{
    // Formatting and parsing must agree, or committing an untouched field could alter its value.
    kelotest::expectEveryFieldTakesItsOwnText (editor());
}
