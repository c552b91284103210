/*
 * Builds the suite's editor in three steps that must run in order: initUI_pregen creates the four
 * module displays and binds the widgets to the host parameters, initUI_gen applies the layout
 * text, and initUI_postgen derives from the placed bounds whatever the layout cannot give
 * directly. Names are resolved by findComponent and findRectangle, which search the editor's own
 * members and its panels. The displays are numbered from 1 to 4, and that number links their
 * names, objects and controls. Bypass is shown by a shade over the footer and by a tail that
 * carries the overlay's fade down to it.
 */
#include "products/pro/KeloProAudioProcessorEditor.h"

#include "convolution/Convolution2.h"
#include "dsp/Compressor.h"
#include "dsp/IIRFilter.h"
#include "dsp/ParamMapper.h"
#include "fft/FFTDisplay.h"
#include "products/pro/KeloProEditorLayout.h"
#include "products/pro/SuiteEditorGeometry.h"
#include "ui/GraphicsResource.h"
#include "ui/PopUpModal.h"
#include "ui/Tooltip.h"
#include "ui/ValueEditor.h"

namespace
{
const juce::Colour valueEditorTextColour (0xffc3f8ff);

/** Rows for a toggle button's off and on states: normal, under the mouse, pressed, disabled. */
void setToggleCells (SpriteButton& b, std::array<int, 4> off, std::array<int, 4> on)
{
    // Fills each combination of on, pressed and mouse over. Pressed wins over mouse over: with the
    // off rows {4, 5, 6, 7} a pressed button shows row 6 wherever the mouse is, an unpressed one
    // row 5 under the mouse and row 4 otherwise. The column is 0 throughout.
    for (int on_ = 0; on_ < 2; ++on_)
    {
        const auto& rows = on_ ? on : off;
        for (int pressed = 0; pressed < 2; ++pressed)
            for (int over = 0; over < 2; ++over)
                b.stateFrames[(size_t) SpriteButton::stateIndex (on_, false, pressed, over)] = {0, pressed ? rows[2] : over ? rows[1]
                                                                                                                            : rows[0]};
        // A disabled button gets its row only for the state that is neither pressed nor under the
        // mouse.
        b.stateFrames[(size_t) SpriteButton::stateIndex (on_, true, false, false)] = {0, rows[3]};
    }
    b.repaint();
}

void styleValueDisplay (DraggableParamValue& d, juce::Justification j)
{
    d.setJustification (j);
    // Colours in ARGB order, one for each state. The first three are the same light blue at about
    // 75, 85 and 100 percent opacity, and the fourth is a darker tone at about half. The text
    // being edited uses the fully opaque blue.
    const juce::uint32 colours[] = {0xbfc3f8ff, 0xd9c3f8ff, 0xffc3f8ff, 0x804a4d61};
    for (int i = 0; i < 4; ++i)
        d.stateColours[i] = juce::Colour (colours[i]);
    d.editor.setTextColour (juce::TextEditor::textColourId, valueEditorTextColour);
}

void setGainEditor (EditableParamValue& e, juce::RangedAudioParameter* p, TargetedUndoManagerReference* undo)
{
    e.applyFontToAllText (e.getFont().withHeight (14.0f).withExtraKerningFactor (0.0f));
    // The parameter is attached before updateText, so that the field shows its value and not what
    // it held before.
    e.setControlParameter (p, undo);
    e.updateText();
    e.setSpaceBeforeLabel (true);
    e.setStateAlpha (EditableParamValue::normalState, SuiteEditorGeometry::gainFieldAlphaNormal);
    e.setStateAlpha (EditableParamValue::mouseOverState, 0.7f);
    e.setStateAlpha (EditableParamValue::focusedState, 0.8f);
    e.setStateAlpha (EditableParamValue::disabledState, SuiteEditorGeometry::gainFieldAlphaDisabled);
}

} // namespace

// The tone panel takes the analyser by reference, so the Tone module must already have one when an
// editor is made: the pointer is dereferenced here without a check.
KeloProAudioProcessorEditor::KeloProAudioProcessorEditor (KeloProAudioProcessor& p)
    : KeloAudioProcessorEditor (p, designWidth, designHeight)
    , suite (p)
    , tonePanel (p.eqCurveParts(), *p.getTone().getAnalyser(), undoManagerReference)
{
    // The meters and the gate slider belong to the editor; the panels are only told about them.
    dynamicsPanel.setCompMeter (compMeter);
    dynamicsPanel.setGateSlider (gateSlider);
    deEsserPanel.setMeter (deEssMeter);
}

KeloProAudioProcessorEditor::FooterShade::FooterShade()
{
    setName ("footerShade");
    // Lies over the footer's controls, so clicks have to pass through it.
    setInterceptsMouseClicks (false, false);
}

void KeloProAudioProcessorEditor::FooterShade::paint (juce::Graphics& g)
{
    g.fillAll (SuiteEditorGeometry::footerShadeColour);
}

// Keeps a reference to the overlay and asks for its image name at each paint, so a later change of
// image is followed. The overlay must outlive the tail.
KeloProAudioProcessorEditor::BypassTail::BypassTail (const ImageComponent& overlayToExtend)
    : overlay (overlayToExtend)
{
    setName ("bypassTail");
    setInterceptsMouseClicks (false, false);
}

void KeloProAudioProcessorEditor::BypassTail::paint (juce::Graphics& g)
{
    if (auto* store = GraphicsResource::getInstance())
    {
        // Stretches the overlay's last pixel row over the whole area, which continues the picture
        // downwards without a seam. For an image of 100 by 50 pixels the source is the single row
        // at y 49, 100 pixels wide. Without a graphics store or a valid image nothing is drawn.
        const auto image = store->getImage (g, overlay.getImageName());
        if (image.isValid())
            g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, image.getHeight() - 1, image.getWidth(), 1);
    }
}

KeloProAudioProcessorEditor::~KeloProAudioProcessorEditor()
{
    // A fade may still be running. It is cancelled first, without jumping to its final position,
    // so that the animator drops the component before it is destroyed.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&bypassTail, false);

    // The widgets go first (members, in reverse order); the panels follow, last first.
    sfxDisplay.reset();
    spaceDisplay.reset();
    toneDisplay.reset();
    dynDisplay.reset();
}

juce::String KeloProAudioProcessorEditor::getPanelMemberName (int panelIndex)
{
    static const char* names[] = {"dynDisplay", "toneDisplay", "spaceDisplay", "sfxDisplay"};
    // JUCE's range check also accepts 0, so the second test is needed: index 0 would otherwise
    // read before the array. Index 1 gives "dynDisplay", and anything outside 1 to 4 an empty
    // string.
    return juce::isPositiveAndNotGreaterThan (panelIndex, 4) && panelIndex > 0 ? names[panelIndex - 1] : "";
}

// Null for an index outside 1 to 4, and for a valid one as long as initUI_pregen has not created
// the display.
ModuleDisplay* KeloProAudioProcessorEditor::getPanel (int panelIndex) const
{
    switch (panelIndex)
    {
        case 1:
            return dynDisplay.get();
        case 2:
            return toneDisplay.get();
        case 3:
            return spaceDisplay.get();
        case 4:
            return sfxDisplay.get();
        default:
            return nullptr;
    }
}

// Tells which panels and loose widgets belong to a module's display. Dynamics has two panels
// because the de-esser sits with it. SFX has no screen-off picture but takes the two routing
// buttons instead. Fields not set here keep their defaults, as do all of them for an unknown
// index.
ModuleDisplay::ModuleControls KeloProAudioProcessorEditor::getModuleControls (int panelIndex)
{
    ModuleDisplay::ModuleControls c;
    switch (panelIndex)
    {
        case 1:
            c.panels = {&dynamicsPanel, &deEsserPanel};
            c.screenOff = &dynScreenModOff;
            break;
        case 2:
            c.panels = {&tonePanel};
            c.screenOff = &toneScreenModOff;
            break;
        case 3:
            c.panels = {&spacePanel};
            c.screenOff = &spaceScreenModOff;
            break;
        case 4:
            c.panels = {&sfxPanel};
            c.others = {&spaceRouteButton, &filterRouteButton};
            break;
        default:
            break;
    }
    return c;
}

//==============================================================================
void KeloProAudioProcessorEditor::initUI_pregen()
{
    auto* undo = &undoManagerReference;
    const auto& s = suite.getHostParameters();

    // The numbers must agree with getPanel, getPanelMemberName and getModuleControls, which use
    // the same 1 to 4.
    dynDisplay = std::make_unique<ModuleDisplay> (*this, 1, s.dynEnableParam, s.dynModeParam, s.dynTrimParam);
    toneDisplay = std::make_unique<ModuleDisplay> (*this, 2, s.toneEnableParam, s.toneModeParam, s.toneTrimParam);
    spaceDisplay = std::make_unique<ModuleDisplay> (*this, 3, s.spaceEnableParam, s.spaceModeParam, s.spaceTrimParam);
    sfxDisplay = std::make_unique<ModuleDisplay> (*this, 4, s.sfxEnableParam, s.sfxModeParam, s.sfxTrimParam);

    dynamicsPanel.bind (s.dynCompParam, s.dynCompColorParam, undo);
    compMeter.setMeter (suite.getDynamics().getMeter (DynamicsModule::Meter::gainReduction));
    compMeter.direction = SimpleVolumeMeter::fromTop;
    compMeter.repaint();

    deEsserPanel.bind (s.deesserAmountParam, s.deesserFreqParam, undo);
    deEssMeter.setMeter (suite.getDeEsser().getMeter());
    deEssMeter.direction = SimpleVolumeMeter::fromTop;
    deEssMeter.repaint();

    gateSlider.setMeter (suite.getDynamics().getMeter (DynamicsModule::Meter::gate), 0);
    gateSlider.repaint();
    gateSlider.setControlParameter (s.dynGateParam, undo);

    styleValueDisplay (dynamicsPanel.compColorValue, juce::Justification::centredRight);

    auto& frequency = deEsserPanel.deEssFreqValue;
    styleValueDisplay (frequency, juce::Justification::centredRight);
    // The label is switched on twice, for the display and for the text field that replaces it
    // while editing, so that the unit does not vanish when the user starts to type. The field's
    // text is rebuilt after both settings.
    frequency.showLabel = true;
    frequency.spaceBeforeLabel = true;
    frequency.editor.setShowLabel (true);
    frequency.editor.setSpaceBeforeLabel (true);
    frequency.editor.updateText();
    frequency.repaint();
    if (auto* store = GraphicsResource::getInstance())
        frequency.labelFont = store->getFont (1).withHeight (9.0f);

    // The order is that of TonePanel::Parameters: band gains, air amount, air mode, then high-pass
    // before low-pass. The two filters have the same type here, so swapping them would still
    // compile and only cross the sliders.
    tonePanel.bind ({{s.toneLowParam, s.toneMidParam, s.toneHighParam}, s.toneExciterGainParam, s.airModeParam, s.toneHpfParam, s.toneLpfParam},
                    undo);
    auto& fftButton = tonePanel.eqFFTDisplayButton;
    setToggleCells (fftButton, {3, 4, 5, 3}, {0, 1, 2, 0});
    fftButton.setClickingTogglesState (true);
    // Starts switched on, silently and before the callback is set, so nothing runs during the
    // setup.
    fftButton.setToggleState (true, juce::dontSendNotification);
    // JUCE calls this for mouse over and press as well as for a toggle. Reading the toggle state
    // each time makes the extra calls harmless, since setting the same visibility again changes
    // nothing.
    fftButton.onStateChange = [this]
    { tonePanel.eqFFTDisplayView.setVisible (tonePanel.eqFFTDisplayButton.getToggleState()); };

    spacePanel.bind ({s.spaceReverbLevelParam, s.spaceDelayLevelParam, s.delayModeParam, s.reverbDuckParam, s.delayDuckParam,
                      s.reverbDecayTimeParam, s.delayRateParam, s.spaceToneParam},
                     suite.getSpace(), undo);
    setToggleCells (spacePanel.delayModeButton, {4, 5, 6, 7}, {0, 1, 2, 3});
    styleValueDisplay (spacePanel.reverbDuckValue, juce::Justification::centredRight);
    styleValueDisplay (spacePanel.delayDuckValue, juce::Justification::centredRight);
    styleValueDisplay (spacePanel.reverbTimeValue, juce::Justification::centredRight);
    styleValueDisplay (spacePanel.delayTimeValue, juce::Justification::centred);

    sfxPanel.bind (s.sfxControlParam, s.enhanceParam, undo);

    spaceRouteButton.setControlParameter (s.spacePostParam, undo);
    filterRouteButton.setControlParameter (s.toneLpfHpfPositionParam, undo);
    // These sheets have two rows for each state, normal and pressed: 0 and 1 when off, 2 and 3
    // when on. Mouse over and disabled repeat the normal row, and the disabled look comes from the
    // opacity set in initUI_postgen.
    setToggleCells (spaceRouteButton, {0, 0, 1, 0}, {2, 2, 3, 2});
    setToggleCells (filterRouteButton, {0, 0, 1, 0}, {2, 2, 3, 2});

    gains.bind (s.inputGainParam, s.outputGainParam, suite.getInputMeter(), suite.getOutputMeter(), undo);
    setGainEditor (gains.inputGainEditor, s.inputGainParam, undo);
    setGainEditor (gains.outputGainEditor, s.outputGainParam, undo);

    for (int channel = 0; channel < 2; ++channel)
    {
        gains.inputMeter[(size_t) channel].repaint();
        gains.outputMeter[(size_t) channel].repaint();
    }
}

void KeloProAudioProcessorEditor::initUI_gen()
{
    applyLayout (KeloProEditorLayout::getText());
}

void KeloProAudioProcessorEditor::initUI_postgen()
{
    using namespace SuiteEditorGeometry;

    // The displays are used without a null check, so initUI_pregen must have run.
    for (auto* panel : {dynDisplay.get(), toneDisplay.get(), spaceDisplay.get(), sfxDisplay.get()})
        panel->finishLayout();

    // Gate slider: its parts came in editor coordinates.
    {
        // Reads the placed rectangles and then overwrites meterBounds and the thumb's bounds with
        // the converted ones. A second run without a fresh layout would convert values that are
        // already converted.
        const auto g = gateGeometry (gateSlider.getBounds(), gateSlider.meterBounds, gateSlider.thumb.getBounds(),
                                     gateSlider.thumbMaxPlaceholder.getBounds());
        gateSlider.meterBounds = g.meterBounds;
        // Picks the thumb's picture in column 0, row 2, and repaints only if it was showing
        // another.
        if (gateSlider.thumb.frameColumn != 0 || gateSlider.thumb.frameRow != 2)
        {
            gateSlider.thumb.frameColumn = 0;
            gateSlider.thumb.frameRow = 2;
            gateSlider.thumb.repaint();
        }
        gateSlider.thumb.setBounds (g.thumb);
        gateSlider.thumbYAtZero = g.thumbYAtZero;
        gateSlider.thumbYAtOne = g.thumbYAtOne;
        // The placeholder only marks where the thumb stands at one end of its travel. Its bounds
        // went into the geometry above, so it can leave the slider now.
        gateSlider.removeChildComponent (&gateSlider.thumbMaxPlaceholder);
        gateSlider.setTrack (g.track.start, g.track.end);
        gateSlider.updateFrame();
    }

    if (auto* ve = gateSlider.getValueEditor())
    {
        auto& field = ve->editor;
        // The field shows the threshold through the gate's mapper rather than the raw knob value.
        // Without such a parameter it keeps the one bound before.
        if (const auto threshold = suite.getDynamics().gateThresholdShown(); threshold.parameter != nullptr)
            field.setMappedParameter (threshold.mapper, threshold.parameter);
        field.valueToTextFunction = [] (float v, int)
        { return gateThresholdToText (v); };
        field.textToValueFunction = [] (const juce::String& t)
        { return gateThresholdFromText (t); };
        // Comes last, so that the text is made with the mapping and the conversion just set.
        field.updateText();
    }

    tonePanel.finishLayout (*this, suite.getToneFilters(), filterSliderTrack);

    // The track depends on the slider's height, which is known only once the layout is applied.
    const auto colourTrack = spaceColorSliderTrack (spacePanel.spaceColorSlider.getHeight());
    spacePanel.spaceColorSlider.setTrack (colourTrack.start, colourTrack.end);

    auto& colour = dynamicsPanel.compColorValue;
    // The text areas are derived from the placed bounds as well, so they too have to wait for the
    // layout.
    colour.setTextArea (textArea (colour.getBounds(), 0, 12));
    auto& frequency = deEsserPanel.deEssFreqValue;
    frequency.setTextArea (textArea (frequency.getBounds(), 0, 9));
    for (auto* value : {&spacePanel.reverbDuckValue, &spacePanel.delayDuckValue})
        value->setTextArea (textArea (value->getBounds(), 0, 10));
    spacePanel.reverbTimeValue.setTextArea (textArea (spacePanel.reverbTimeValue.getBounds(), 0, 21));
    spacePanel.delayTimeValue.setTextArea (textArea (spacePanel.delayTimeValue.getBounds(), 30, 30));
    spacePanel.finishLayout();

    // Their sheets have no greyed frame: they fade with the greyed controls instead.
    for (SpriteButton* b : {(SpriteButton*) &spaceRouteButton, (SpriteButton*) &filterRouteButton})
        b->disabledOpacity = greyedOpacity;
    gateSlider.thumb.disabledOpacity = greyedOpacity;

    // Right above the background picture, below every widget of the footer.
    footerShade.setBounds (footerFace);
    // Added hidden at position 1 in the stacking order. The visibility then follows the input
    // knob, which is disabled while the plug-in is bypassed, so a bypass set before the layout
    // still shows.
    addChildComponent (footerShade, 1);
    footerShade.setVisible (!gains.inputKnob.isEnabled());

    // Right above the overlay, from its foot to the footer.
    bypassTail.setBounds (0, bypassImage.getBottom(), getWidth(), juce::jmax (0, footerFace.getY() - bypassImage.getBottom()));
    // The index is looked up at this moment because adding the shade has moved the children above
    // it. The height is kept from going negative: an overlay ending at y 500 above a footer at 540
    // leaves a tail of 40 pixels, and one ending at 560 leaves none.
    addChildComponent (bypassTail, getIndexOfChildComponent (&bypassImage) + 1);
    // Ends any fade begun earlier and shows the tail at full strength, since the layout is no
    // change of bypass.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&bypassTail, false);
    bypassTail.setAlpha (1.0f);
    bypassTail.setVisible (!gains.inputKnob.isEnabled());
}

//==============================================================================
void KeloProAudioProcessorEditor::bypassStateChanged (bool bypassed)
{
    gains.showOn (!bypassed);
    footerShade.setVisible (bypassed);

    // The tail follows the overlay's fade (before the layout it is not placed yet).
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // Stops a fade still running from an earlier switch, which would otherwise go on changing the
    // opacity set next.
    animator.cancelAnimation (&bypassTail, false);
    // A tail that is about to fade in starts out transparent. In the other cases it is opaque:
    // when bypass ends it is simply hidden, and before the layout no fade is started that could
    // bring it up from 0.
    bypassTail.setAlpha (bypassed && bypassTail.getParentComponent() != nullptr ? 0.0f : 1.0f);
    bypassTail.setVisible (bypassed);
    // The target bounds are the present ones, so only the opacity moves, up to 1 over
    // bypassFadeMs. The speeds 1 and 0 make the fade start fast and slow down to its end.
    if (bypassed && bypassTail.getParentComponent() != nullptr)
        animator.animateComponent (&bypassTail, bypassTail.getBounds(), 1.0f, bypassFadeMs, false, 1.0, 0.0);
}

//==============================================================================
juce::Component* KeloProAudioProcessorEditor::findComponent (const juce::String& path)
{
    // Panel members: "dynDisplay->glow", "*spaceDisplay->modeIcons[13]".
    if (path.contains ("->"))
    {
        // Splits at the first arrow and drops a leading star: "*spaceDisplay->modeIcons[13]" gives
        // the owner "spaceDisplay", and that display is asked for "modeIcons[13]".
        const auto owner = path.upToFirstOccurrenceOf ("->", false, false).trimCharactersAtStart ("*");
        for (int p = 1; p <= 4; ++p)
            if (owner == getPanelMemberName (p))
                if (auto* panel = getPanel (p))
                    return panel->findComponent (path.fromFirstOccurrenceOf ("->", false, false));
        // An unknown owner, or a display not created yet, ends the search here; a path with an
        // arrow is not tried against the editor's own names.
        return nullptr;
    }

    // The order decides when a name occurs twice: the base editor's widgets come first, then the
    // panels in the order listed, then the names below.
    if (auto* base = findBaseComponent (path))
        return base;
    // The casts give the list one element type, since the panels are of different classes.
    for (auto* panel : {(ModulePanel*) &gains, (ModulePanel*) &dynamicsPanel, (ModulePanel*) &deEsserPanel, (ModulePanel*) &tonePanel,
                        (ModulePanel*) &spacePanel, (ModulePanel*) &sfxPanel})
        if (auto* widget = panel->findComponent (path))
            return widget;
    if (path == "gateSlider.thumb")
        return &gateSlider.thumb;
    if (path == "gateSlider.thumbMaxPlaceholder")
        return &gateSlider.thumbMaxPlaceholder;

    return findNamed (path, {
                                {"dynScreenModOff", &dynScreenModOff},
                                {"toneScreenModOff", &toneScreenModOff},
                                {"spaceScreenModOff", &spaceScreenModOff},
                                {"spaceRouteButton", &spaceRouteButton},
                                {"filterRouteButton", &filterRouteButton},
                            });
}

// Resolves the rectangles that the layout fills in without a component of their own. Names other
// than the gate meter's are left to the tone panel, which answers nullptr for those it does not
// know.
juce::Rectangle<int>* KeloProAudioProcessorEditor::findRectangle (const juce::String& path)
{
    if (path == "gateSlider.meterBounds")
        return &gateSlider.meterBounds;
    return tonePanel.findRectangle (path);
}
