#include "products/ds/KeloDSAudioProcessorEditor.h"

#include "products/ds/KeloDSEditorLayout.h"
#include "ui/GraphicsResource.h"

#include <cmath>
#include <limits>

namespace
{
// The unit label's typeface: the interface's SemiBold.
constexpr int unitTypeface = 1;

/** Typed kHz: the leading number ("7", "7.5 kHz"); NaN, which the field refuses, for text
    without one ("kHz", "-inf") or one too large for a float. */
float typedFrequency (const juce::String& text)
{
    const auto number = text.trim().initialSectionContainingOnly ("+-0123456789.eE");
    if (!number.containsAnyOf ("0123456789"))
        return std::numeric_limits<float>::quiet_NaN();
    const double value = number.getDoubleValue();
    return std::abs (value) <= (double) std::numeric_limits<float>::max() ? (float) value
                                                                          : std::numeric_limits<float>::quiet_NaN();
}
} // namespace

KeloDSAudioProcessorEditor::KeloDSAudioProcessorEditor (KeloDSAudioProcessor& p)
    : IndividualAudioProcessorEditor (p, designWidth, designHeight)
    , productProcessor (p)
{
    deEsserPanel.setMeter (deEssMeter);
}

KeloDSAudioProcessorEditor::~KeloDSAudioProcessorEditor() = default;

//==============================================================================
void KeloDSAudioProcessorEditor::initUI_pregen()
{
    // The reduced base has nothing to bind before the layout.
    auto& p = productProcessor;
    auto* undo = &undoManagerReference;

    deEsserPanel.bind (p.deEsserAmountParameter, p.deEsserFreqParameter, undo);

    deEssMeter.setMeter (p.getDeEsser().getMeter(), 0);
    deEssMeter.repaint();

    auto& d = deEsserPanel.deEssFreqValue;
    styleFramedValueDisplay (d);
    d.showLabel = d.spaceBeforeLabel = true;
    d.editor.setShowLabel (true);
    d.editor.setSpaceBeforeLabel (true);
    if (auto* store = GraphicsResource::getInstance())
        d.labelFont = store->getFont (unitTypeface).withHeight (9.0f);
    d.editor.textToValueFunction = typedFrequency;
    d.editor.updateText();
    d.repaint();
}

void KeloDSAudioProcessorEditor::initUI_gen()
{
    applyLayout (KeloDSEditorLayout::getText());
}

void KeloDSAudioProcessorEditor::initUI_postgen()
{
    // The right-justified value and unit keep clear of the display's right edge; the
    // typing field lies over the drawn text.
    auto& d = deEsserPanel.deEssFreqValue;
    const int w = juce::jmax (0, d.getWidth() - 9);
    const int h = juce::jmax (0, d.getHeight() - 1);
    d.setTextArea ({0, 1, w, h}); // the typing field: 2 pixels wider
    d.repaint();
}

void KeloDSAudioProcessorEditor::bypassStateChanged (bool bypassed)
{
    IndividualAudioProcessorEditor::bypassStateChanged (bypassed);

    // Column 1 of "dyn-knob" is the bypassed look; the disabled look stays unset.
    deEsserPanel.showOn (!bypassed);
}

//==============================================================================
juce::Component* KeloDSAudioProcessorEditor::findProductComponent (const juce::String& path)
{
    return deEsserPanel.findComponent (path);
}
