#pragma once

#include "plugin/PresetChangeListener.h"
#include "plugin/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The header label with the current preset's name (its label, PresetInfo::getLabel), followed by " *" while the preset
    is modified; clicking it opens the preset browser. It keeps no state of its own and
    repaints on every change the preset manager reports. */
class PresetName : public juce::Component,
                   public PresetChangeListener
{
public:
    explicit PresetName (PresetManager& manager);
    ~PresetName() override;

    std::function<void()> onClick;

    static constexpr int fontIndex = 4;
    static constexpr float fontHeight = 16.0f;
    static constexpr float textX = 12.0f;
    static constexpr int rightMargin = 32;
    static constexpr const char* modifiedMark = " *";

    /** The glyphs paint draws: the name on one line, cut with an ellipsis 32 pixels
        before the right edge, then " *" when modified. */
    juce::GlyphArrangement layOutText() const;

    /** The label to lay out in maxWidth: a label that shows the bytes of its name's U+FFFD
        and does not fit keeps those bytes, which tell twins apart, and loses the middle
        ("Dup\u2026 (ED A0 80)", or "D\u2026A0 80)" when even that is too wide); any other
        label whole, for the curtailing above. */
    static juce::String fitLabel (const PresetInfo& preset, const juce::Font& font, float maxWidth);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

    void currentPresetChanged (PresetInfo) override { repaint(); }
    void presetModifiedChanged (bool) override { repaint(); }
    void presetListChanged() override { repaint(); }

private:
    PresetManager& presetManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetName)
};
