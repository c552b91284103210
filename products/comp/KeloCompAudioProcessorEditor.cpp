#include "products/comp/KeloCompAudioProcessorEditor.h"

#include "dsp/Compressor.h"
#include "products/comp/KeloCompEditorLayout.h"
#include "ui/OutputGainText.h"
#include "ui/ValueEditor.h"

KeloCompAudioProcessorEditor::KeloCompAudioProcessorEditor (KeloCompAudioProcessor& p)
    : IndividualAudioProcessorEditor (p, designWidth, designHeight)
    , productProcessor (p)
{
    dynamicsPanel.setCompMeter (compMeter);
    dynamicsPanel.setGateMeter (gateMeter);
    dynamicsPanel.setGateSlider (gateSlider);
}

KeloCompAudioProcessorEditor::~KeloCompAudioProcessorEditor() = default;

SliderTrack KeloCompAudioProcessorEditor::gateSliderTrack (int w) noexcept
{
    const int v = (w - 32) / 2; // truncates toward zero, as the design's figures do
    return {{0, v - w + 271, w, w}, {0, 7 - v}};
}

//==============================================================================
void KeloCompAudioProcessorEditor::initUI_pregen()
{
    IndividualAudioProcessorEditor::initUI_pregen();

    auto& p = productProcessor;
    auto* undo = &undoManagerReference;

    dynamicsPanel.bind (p.compParameter, p.compColorParameter, undo);

    compMeter.setMeter (p.getDynamics().getMeter (DynamicsModule::Meter::gainReduction), 0);
    compMeter.repaint();
    gateMeter.setMeter (p.getDynamics().getMeter (DynamicsModule::Meter::gate), 0);
    gateMeter.repaint();

    gateSlider.setControlParameter (p.gateParameter, undo);

    auto& d = dynamicsPanel.compColorValue;
    d.editor.updateText();
    styleFramedValueDisplay (d);
    d.repaint();
}

void KeloCompAudioProcessorEditor::initUI_gen()
{
    applyLayout (KeloCompEditorLayout::getText());

    // The large pop-up's field sits lower than the table's "lowerText" would put it.
    if (auto* ve = gateSlider.getValueEditor())
        ve->editor.setBounds (ve->editor.getBounds().translated (0, gateFieldDrop));
}

void KeloCompAudioProcessorEditor::initUI_postgen()
{
    IndividualAudioProcessorEditor::initUI_postgen();

    // The gate pop-up moves "dyn_gate" but shows, and takes typed, gate thresholds in dB.
    auto& p = productProcessor;
    const auto threshold = p.getDynamics().gateThresholdShown();
    if (auto* ve = gateSlider.getValueEditor(); ve != nullptr && threshold.parameter != nullptr)
    {
        auto& field = ve->editor;
        field.setShowLabel (false); // the text function's figure only, "-40.0" or "-∞"
        field.setMappedParameter (threshold.mapper, threshold.parameter);
        field.valueToTextFunction = [] (float v, int maximumLength)
        { return OutputGainText::outputGainToText (v, maximumLength); };
        field.textToValueFunction = [] (const juce::String& text)
        { return OutputGainText::outputGainFromText (text); };
        field.updateText();
    }

    const auto track = gateSliderTrack (gateSlider.getWidth());
    gateSlider.setTrack (track.start, track.end);
    // Its sheet has no greyed look: it fades with the greyed controls instead.
    gateSlider.disabledOpacity = greyedOpacity;

    auto& d = dynamicsPanel.compColorValue;
    const int w = juce::jmax (d.getWidth(), 16);
    d.setTextArea ({0, 0, w - 16, d.getHeight()}); // the typing field: 2 pixels wider
    d.repaint();
}

void KeloCompAudioProcessorEditor::bypassStateChanged (bool bypassed)
{
    IndividualAudioProcessorEditor::bypassStateChanged (bypassed);

    // The second line of "dyn-knob" is the bypassed look; the disabled look stays unset.
    dynamicsPanel.showOn (!bypassed);
}

//==============================================================================
juce::Component* KeloCompAudioProcessorEditor::findProductComponent (const juce::String& path)
{
    return dynamicsPanel.findComponent (path);
}
