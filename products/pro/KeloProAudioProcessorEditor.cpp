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
    for (int on_ = 0; on_ < 2; ++on_)
    {
        const auto& rows = on_ ? on : off;
        for (int pressed = 0; pressed < 2; ++pressed)
            for (int over = 0; over < 2; ++over)
                b.stateFrames[(size_t) SpriteButton::stateIndex (on_, false, pressed, over)] = {0, pressed ? rows[2] : over ? rows[1]
                                                                                                                            : rows[0]};
        b.stateFrames[(size_t) SpriteButton::stateIndex (on_, true, false, false)] = {0, rows[3]};
    }
    b.repaint();
}

void styleValueDisplay (DraggableParamValue& d, juce::Justification j)
{
    d.setJustification (j);
    const juce::uint32 colours[] = {0xbfc3f8ff, 0xd9c3f8ff, 0xffc3f8ff, 0x804a4d61};
    for (int i = 0; i < 4; ++i)
        d.stateColours[i] = juce::Colour (colours[i]);
    d.editor.setTextColour (juce::TextEditor::textColourId, valueEditorTextColour);
}

void setGainEditor (EditableParamValue& e, juce::RangedAudioParameter* p, TargetedUndoManagerReference* undo)
{
    e.applyFontToAllText (e.getFont().withHeight (14.0f).withExtraKerningFactor (0.0f));
    e.setControlParameter (p, undo);
    e.updateText();
    e.setSpaceBeforeLabel (true);
    e.setStateAlpha (EditableParamValue::normalState, SuiteEditorGeometry::gainFieldAlphaNormal);
    e.setStateAlpha (EditableParamValue::mouseOverState, 0.7f);
    e.setStateAlpha (EditableParamValue::focusedState, 0.8f);
    e.setStateAlpha (EditableParamValue::disabledState, SuiteEditorGeometry::gainFieldAlphaDisabled);
}

} // namespace

KeloProAudioProcessorEditor::KeloProAudioProcessorEditor (KeloProAudioProcessor& p)
    : KeloAudioProcessorEditor (p, designWidth, designHeight)
    , suite (p)
    , eqCurveSource (p.eqCurveParts())
    , eqCurveView (eqCurveSource, undoManagerReference)
    , eqFFTDisplayComponent (*p.tone.eqFFTDisplay)
{
}

KeloProAudioProcessorEditor::FooterShade::FooterShade()
{
    setName ("footerShade");
    setInterceptsMouseClicks (false, false);
}

void KeloProAudioProcessorEditor::FooterShade::paint (juce::Graphics& g)
{
    g.fillAll (SuiteEditorGeometry::footerShadeColour);
}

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
        const auto image = store->getImage (g, overlay.getImageName());
        if (image.isValid())
            g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, image.getHeight() - 1, image.getWidth(), 1);
    }
}

KeloProAudioProcessorEditor::~KeloProAudioProcessorEditor()
{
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
    return juce::isPositiveAndNotGreaterThan (panelIndex, 4) && panelIndex > 0 ? names[panelIndex - 1] : "";
}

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

ModuleDisplay::ModuleControls KeloProAudioProcessorEditor::getModuleControls (int panelIndex)
{
    ModuleDisplay::ModuleControls c;
    switch (panelIndex)
    {
        case 1:
            c.knobsAndSliders = {&compKnob, &deEssKnob};
            c.others = {&compColorValue, &deEssFreqValue, &gateSlider};
            c.screenOff = &dynScreenModOff;
            break;
        case 2:
            c.knobsAndSliders = {&eqSlider[0], &eqSlider[1], &eqSlider[2], &airSlider, &hpfSlider, &lpfSlider};
            c.others = {&eqFFTDisplayComponent, &eqFFTDisplayButton, &airModeButton};
            c.screenOff = &toneScreenModOff;
            break;
        case 3:
            c.knobsAndSliders = {&reverbKnob, &delayKnob, &spaceColorSlider};
            c.others = {&reverbDuckValue, &delayDuckValue, &reverbTimeValue, &delayTimeValue, &delayModeButton};
            c.screenOff = &spaceScreenModOff;
            break;
        case 4:
            c.knobsAndSliders = {&sfxKnob, &enhanceKnob};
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
    auto& s = suite;

    dynDisplay = std::make_unique<ModuleDisplay> (*this, 1, s.dynEnableParam, s.dynModeParam, s.dynTrimParam);
    toneDisplay = std::make_unique<ModuleDisplay> (*this, 2, s.toneEnableParam, s.toneModeParam, s.toneTrimParam);
    spaceDisplay = std::make_unique<ModuleDisplay> (*this, 3, s.spaceEnableParam, s.spaceModeParam, s.spaceTrimParam);
    sfxDisplay = std::make_unique<ModuleDisplay> (*this, 4, s.sfxEnableParam, s.sfxModeParam, s.sfxTrimParam);

    compKnob.setControlParameter (s.dynCompParam, undo);
    compMeter.setMeter (s.dynamics.compMeter);
    compMeter.direction = SimpleVolumeMeter::fromTop;
    compMeter.repaint();

    deEssKnob.setControlParameter (s.deesserAmountParam, undo);
    deEssMeter.setMeter (s.deEsser.deEsserMeter);
    deEssMeter.direction = SimpleVolumeMeter::fromTop;
    deEssMeter.repaint();

    gateSlider.setMeter (s.dynamics.gateMeter, 0);
    gateSlider.repaint();
    gateSlider.setControlParameter (s.dynGateParam, undo);

    compColorValue.setControlParameter (s.dynCompColorParam, undo);
    styleValueDisplay (compColorValue, juce::Justification::centredRight);

    deEssFreqValue.setControlParameter (s.deesserFreqParam, undo);
    styleValueDisplay (deEssFreqValue, juce::Justification::centredRight);
    deEssFreqValue.showLabel = true;
    deEssFreqValue.spaceBeforeLabel = true;
    deEssFreqValue.editor.setShowLabel (true);
    deEssFreqValue.editor.setSpaceBeforeLabel (true);
    deEssFreqValue.editor.updateText();
    deEssFreqValue.repaint();
    if (auto* store = GraphicsResource::getInstance())
        deEssFreqValue.labelFont = store->getFont (1).withHeight (9.0f);

    eqSlider[0].setControlParameter (s.toneLowParam, undo);
    eqSlider[1].setControlParameter (s.toneMidParam, undo);
    eqSlider[2].setControlParameter (s.toneHighParam, undo);

    setToggleCells (eqFFTDisplayButton, {3, 4, 5, 3}, {0, 1, 2, 0});
    eqFFTDisplayButton.setClickingTogglesState (true);
    eqFFTDisplayButton.setToggleState (true, juce::dontSendNotification);
    eqFFTDisplayButton.onStateChange = [this]
    { eqFFTDisplayComponent.setVisible (eqFFTDisplayButton.getToggleState()); };

    airSlider.setControlParameter (s.toneExciterGainParam, undo);
    hpfSlider.setControlParameter (s.toneHpfParam, undo);
    lpfSlider.setControlParameter (s.toneLpfParam, undo);
    airModeButton.setControlParameter (s.airModeParam, undo);

    reverbKnob.setControlParameter (s.spaceReverbLevelParam, undo);
    delayKnob.setControlParameter (s.spaceDelayLevelParam, undo);

    delayModeButton.setControlParameter (s.delayModeParam, undo);
    setToggleCells (delayModeButton, {4, 5, 6, 7}, {0, 1, 2, 3});

    reverbDuckValue.setControlParameter (s.reverbDuckParam, undo);
    delayDuckValue.setControlParameter (s.delayDuckParam, undo);
    styleValueDisplay (reverbDuckValue, juce::Justification::centredRight);
    styleValueDisplay (delayDuckValue, juce::Justification::centredRight);

    reverbTimeValue.setControlParameter (s.reverbDecayTimeParam, undo);
    if (s.space.convolutionReverb != nullptr)
        reverbTimeValue.setMappedParameter (s.space.reverbDecayTimeParamMapper,
                                            s.space.convolutionReverb->findParameter ("decayTimeDisplay"));
    styleValueDisplay (reverbTimeValue, juce::Justification::centredRight);

    delayTimeValue.setControlParameter (s.delayRateParam, undo);
    styleValueDisplay (delayTimeValue, juce::Justification::centred);

    spaceColorSlider.setControlParameter (s.spaceToneParam, undo);

    auto* spaceNodes = &s.space;
    const std::pair<std::array<SpriteVolumeMeter, 2>*, zufx::VolumeMeter*> spaceMeters[] = {
        {&reverbInMeter, spaceNodes->reverbInMeter},
        {&reverbDuckMeter, spaceNodes->reverbDuckMeter},
        {&reverbOutMeter, spaceNodes->reverbOutMeter},
        {&delayInMeter, spaceNodes->delayInMeter},
        {&delayDuckMeter, spaceNodes->delayDuckMeter},
        {&delayOutMeter, spaceNodes->delayOutMeter},
    };
    for (auto& [pair, node] : spaceMeters)
        for (int channel = 0; channel < 2; ++channel)
        {
            (*pair)[(size_t) channel].setMeter (node, channel);
            (*pair)[(size_t) channel].repaint();
        }

    sfxKnob.setControlParameter (s.sfxControlParam, undo);
    enhanceKnob.setControlParameter (s.enhanceParam, undo);

    spaceRouteButton.setControlParameter (s.spacePostParam, undo);
    filterRouteButton.setControlParameter (s.toneLpfHpfPositionParam, undo);
    setToggleCells (spaceRouteButton, {0, 0, 1, 0}, {2, 2, 3, 2});
    setToggleCells (filterRouteButton, {0, 0, 1, 0}, {2, 2, 3, 2});

    inputKnob.setControlParameter (s.inputGainParam, undo);
    outputKnob.setControlParameter (s.outputGainParam, undo);
    setGainEditor (inputGainEditor, s.inputGainParam, undo);
    setGainEditor (outputGainEditor, s.outputGainParam, undo);

    for (int channel = 0; channel < 2; ++channel)
    {
        inputMeter[(size_t) channel].setMeter (s.inputMeter, channel);
        outputMeter[(size_t) channel].setMeter (s.outputMeter, channel);
        inputMeter[(size_t) channel].repaint();
        outputMeter[(size_t) channel].repaint();
    }
}

void KeloProAudioProcessorEditor::initUI_gen()
{
    applyLayout (KeloProEditorLayout::getText());
}

void KeloProAudioProcessorEditor::initUI_postgen()
{
    using namespace SuiteEditorGeometry;

    for (auto* panel : {dynDisplay.get(), toneDisplay.get(), spaceDisplay.get(), sfxDisplay.get()})
        panel->finishLayout();

    // Gate slider: its parts came in editor coordinates.
    {
        const auto g = gateGeometry (gateSlider.getBounds(), gateSlider.meterBounds, gateSlider.thumb.getBounds(),
                                     gateSlider.thumbMaxPlaceholder.getBounds());
        gateSlider.meterBounds = g.meterBounds;
        if (gateSlider.thumb.frameColumn != 0 || gateSlider.thumb.frameRow != 2)
        {
            gateSlider.thumb.frameColumn = 0;
            gateSlider.thumb.frameRow = 2;
            gateSlider.thumb.repaint();
        }
        gateSlider.thumb.setBounds (g.thumb);
        gateSlider.thumbYAtZero = g.thumbYAtZero;
        gateSlider.thumbYAtOne = g.thumbYAtOne;
        gateSlider.removeChildComponent (&gateSlider.thumbMaxPlaceholder);
        gateSlider.setTrack (g.track.start, g.track.end);
        gateSlider.updateFrame();
    }

    if (auto* ve = gateSlider.getValueEditor())
    {
        auto& field = ve->editor;
        if (auto* expander = suite.dynamics.gateExpander)
            field.setMappedParameter (suite.dynamics.gateParamMapper, expander->findParameter ("threshold"));
        field.valueToTextFunction = [] (float v, int)
        { return gateThresholdToText (v); };
        field.textToValueFunction = [] (const juce::String& t)
        { return gateThresholdFromText (t); };
        field.updateText();
    }

    eqCurveView.setReferenceArea (eqCurveViewReferencePoints);
    // The curve view shows the band sliders' value editors while a point is held.
    for (size_t handle = 0; handle < 3; ++handle)
        eqCurveView.gainSliderValueEditors[handle] = eqSlider[handle].getValueEditor();

    // Spectrum: the curve view's place, directly behind it.
    eqFFTDisplayComponent.setBounds (eqCurveView.getBounds());
    if (auto* analyser = suite.tone.eqFFTDisplay)
    {
        const juce::ScopedLock sl (analyser->getLock());
        analyser->setDisplayArea (eqCurveView.getFrequencyRange(), (float) eqCurveView.getWidth(), (float) eqCurveView.getHeight());
        analyser->reset();
    }
    eqFFTDisplayComponent.setVisible (eqFFTDisplayButton.getToggleState());
    addChildComponent (eqFFTDisplayComponent, getIndexOfChildComponent (&eqCurveView));

    auto mapValueEditor = [] (KeloSlider& slider, zufx::ParamMapper* mapper, zufx::Processor* filter)
    {
        if (auto* ve = slider.getValueEditor(); ve != nullptr && filter != nullptr)
        {
            ve->editor.setMappedParameter (mapper, filter->findParameter ("cutoff"));
            ve->editor.updateText();
        }
    };
    mapValueEditor (hpfSlider, suite.toneFilters.toneHPFParamMapper, suite.toneFilters.tonePreHPF);
    const auto filterTrack = filterSliderTrack (hpfSlider.getHeight());
    hpfSlider.setTrack (filterTrack.start, filterTrack.end);
    mapValueEditor (lpfSlider, suite.toneFilters.toneLPFParamMapper, suite.toneFilters.tonePreLPF);
    const auto lowPassTrack = filterSliderTrack (lpfSlider.getHeight());
    lpfSlider.setTrack (lowPassTrack.start, lowPassTrack.end);
    lpfSlider.inverted = true;
    lpfSlider.updateFrame();

    const auto colourTrack = spaceColorSliderTrack (spaceColorSlider.getHeight());
    spaceColorSlider.setTrack (colourTrack.start, colourTrack.end);

    compColorValue.setTextArea (textArea (compColorValue.getBounds(), 0, 12));
    deEssFreqValue.setTextArea (textArea (deEssFreqValue.getBounds(), 0, 9));
    reverbDuckValue.setTextArea (textArea (reverbDuckValue.getBounds(), 0, 10));
    delayDuckValue.setTextArea (textArea (delayDuckValue.getBounds(), 0, 10));
    reverbTimeValue.setTextArea (textArea (reverbTimeValue.getBounds(), 0, 21));
    delayTimeValue.setTextArea (textArea (delayTimeValue.getBounds(), 30, 30));

    delayModeButton.spriteBorder = juce::BorderSize<int> (6);
    delayModeButton.setBounds (delayModeButton.getBounds().expanded (6));

    for (auto* slider : {&eqSlider[0], &eqSlider[1], &eqSlider[2], &airSlider})
    {
        const auto t = verticalSliderTrack (slider->getWidth());
        slider->setTrack (t.start, t.end);
    }

    setToggleCells (airModeButton, {0, 0, 0, 0}, {1, 1, 1, 1});
    updateAirGlow();
    // Their sheets have no greyed frame: they fade with the greyed controls instead.
    airModeButton.disabledOpacity = greyedOpacity;
    gateSlider.thumb.disabledOpacity = greyedOpacity;

    // Right above the background picture, below every widget of the footer.
    footerShade.setBounds (footerFace);
    addChildComponent (footerShade, 1);
    footerShade.setVisible (!inputKnob.isEnabled());

    // Right above the overlay, from its foot to the footer.
    bypassTail.setBounds (0, bypassImage.getBottom(), getWidth(), juce::jmax (0, footerFace.getY() - bypassImage.getBottom()));
    addChildComponent (bypassTail, getIndexOfChildComponent (&bypassImage) + 1);
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&bypassTail, false);
    bypassTail.setAlpha (1.0f);
    bypassTail.setVisible (!inputKnob.isEnabled());
}

//==============================================================================
void KeloProAudioProcessorEditor::updateAirGlow()
{
    auto* gain = suite.toneExciterGainParam;
    const float amount = gain->convertTo0to1 (gain->get());
    const bool vintage = suite.airModeParam->getIndex() == 1;

    airGlow.setVisible (!vintage);
    airGlowVintage.setVisible (vintage);
    auto& shown = vintage ? airGlowVintage : airGlow;
    const int alpha = SuiteEditorGeometry::airGlowAlpha (amount);
    if (juce::roundToInt (shown.getAlpha() * 255.0f) != alpha)
        shown.setAlpha ((float) alpha / 255.0f);
}

void KeloProAudioProcessorEditor::parameterValueChanged (int parameterIndex, float newValue)
{
    KeloAudioProcessorEditor::parameterValueChanged (parameterIndex, newValue);

    if (parameterIndex != suite.toneExciterGainParam->getParameterIndex() && parameterIndex != suite.airModeParam->getParameterIndex())
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateAirGlow();
    else
        pendingAirGlow.raise (1);
}

void KeloProAudioProcessorEditor::bypassStateChanged (bool bypassed)
{
    for (auto* knob : {&inputKnob, &outputKnob})
    {
        knob->setLook (bypassed ? 1 : 0);
        knob->setEnabled (!bypassed);
    }
    inputGainEditor.setEnabled (!bypassed);
    outputGainEditor.setEnabled (!bypassed);
    footerShade.setVisible (bypassed);

    // The tail follows the overlay's fade (before the layout it is not placed yet).
    auto& animator = juce::Desktop::getInstance().getAnimator();
    animator.cancelAnimation (&bypassTail, false);
    bypassTail.setAlpha (bypassed && bypassTail.getParentComponent() != nullptr ? 0.0f : 1.0f);
    bypassTail.setVisible (bypassed);
    if (bypassed && bypassTail.getParentComponent() != nullptr)
        animator.animateComponent (&bypassTail, bypassTail.getBounds(), 1.0f, bypassFadeMs, false, 1.0, 0.0);
}

//==============================================================================
juce::Component* KeloProAudioProcessorEditor::findComponent (const juce::String& path)
{
    // Panel members: "dynDisplay->glow", "*spaceDisplay->modeIcons[13]".
    if (path.contains ("->"))
    {
        const auto owner = path.upToFirstOccurrenceOf ("->", false, false).trimCharactersAtStart ("*");
        for (int p = 1; p <= 4; ++p)
            if (owner == getPanelMemberName (p))
                if (auto* panel = getPanel (p))
                    return panel->findComponent (path.fromFirstOccurrenceOf ("->", false, false));
        return nullptr;
    }

    if (auto* base = findBaseComponent (path))
        return base;
    if (path == "gateSlider.thumb")
        return &gateSlider.thumb;
    if (path == "gateSlider.thumbMaxPlaceholder")
        return &gateSlider.thumbMaxPlaceholder;

    if (auto* named = findNamed (path, {
                                           {"compKnob", &compKnob},
                                           {"deEssKnob", &deEssKnob},
                                           {"compMeter", &compMeter},
                                           {"deEssMeter", &deEssMeter},
                                           {"gateSlider", &gateSlider},
                                           {"compColorValue", &compColorValue},
                                           {"deEssFreqValue", &deEssFreqValue},
                                           {"dynScreenModOff", &dynScreenModOff},
                                           {"airSlider", &airSlider},
                                           {"lpfSlider", &lpfSlider},
                                           {"hpfSlider", &hpfSlider},
                                           {"eqCurveView", &eqCurveView},
                                           {"eqFFTDisplayButton", &eqFFTDisplayButton},
                                           {"airGlow", &airGlow},
                                           {"airGlowVintage", &airGlowVintage},
                                           {"toneScreenModOff", &toneScreenModOff},
                                           {"airModeButton", &airModeButton},
                                           {"reverbKnob", &reverbKnob},
                                           {"delayKnob", &delayKnob},
                                           {"spaceColorSlider", &spaceColorSlider},
                                           {"delayModeButton", &delayModeButton},
                                           {"reverbDuckValue", &reverbDuckValue},
                                           {"delayDuckValue", &delayDuckValue},
                                           {"reverbTimeValue", &reverbTimeValue},
                                           {"delayTimeValue", &delayTimeValue},
                                           {"spaceScreenModOff", &spaceScreenModOff},
                                           {"sfxKnob", &sfxKnob},
                                           {"enhanceKnob", &enhanceKnob},
                                           {"spaceRouteButton", &spaceRouteButton},
                                           {"filterRouteButton", &filterRouteButton},
                                           {"inputKnob", &inputKnob},
                                           {"outputKnob", &outputKnob},
                                           {"inputGainEditor", &inputGainEditor},
                                           {"outputGainEditor", &outputGainEditor},
                                       }))
        return named;

    // Arrays: "eqSlider[2]", "inputMeter[1]".
    juce::String arrayName;
    int index = 0;
    if (!splitIndex (path, arrayName, index))
        return nullptr;
    const auto i = (size_t) index;

    if (arrayName == "eqSlider")
        return i < eqSlider.size() ? &eqSlider[i] : nullptr;
    const std::pair<const char*, std::array<SpriteVolumeMeter, 2>*> meters[] = {
        {"reverbInMeter", &reverbInMeter},
        {"reverbDuckMeter", &reverbDuckMeter},
        {"reverbOutMeter", &reverbOutMeter},
        {"delayInMeter", &delayInMeter},
        {"delayDuckMeter", &delayDuckMeter},
        {"delayOutMeter", &delayOutMeter},
        {"inputMeter", &inputMeter},
        {"outputMeter", &outputMeter},
    };
    for (auto& [name, pair] : meters)
        if (arrayName == name)
            return i < pair->size() ? &(*pair)[i] : nullptr;
    return nullptr;
}

juce::Rectangle<int>* KeloProAudioProcessorEditor::findRectangle (const juce::String& path)
{
    if (path == "gateSlider.meterBounds")
        return &gateSlider.meterBounds;
    if (path == "eqCurveViewReferencePoints")
        return &eqCurveViewReferencePoints;
    return nullptr;
}
