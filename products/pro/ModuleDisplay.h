#pragma once

#include "dsp/MessageThreadFlags.h"
#include "plugin/UIPropertiesSource.h"
#include "products/modules/ModulePanel.h"
#include "products/pro/ModulePanelState.h"
#include "ui/EditableParamValue.h"
#include "ui/ImageComponent.h"
#include "ui/ModeDisplay.h"
#include "ui/SpriteButton.h"
#include "ui/SpriteComponent.h"
#include "ui/SpriteSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

class KeloProAudioProcessorEditor;

/** One module's panel in the suite editor: header, enable and solo buttons, the mode
    display (the single-module editors' own), the glow, and the trim knob with its text
    field. It is not a component: the layout places its widgets
    as children of the editor. It follows "globalEnable", "solo" and the module's enable
    and mode parameters, and keeps the look and enablement of its own widgets and of the
    editor's controls of its module in step with them. Its buttons act through the
    editor's undo manager. */
class ModuleDisplay : public juce::AudioProcessorParameter::Listener,
                      public UIPropertiesSource
{
public:
    /** The editor's controls that belong to this module: its modules' panels, and the
        suite's own controls that go with it (disabled while it is off). */
    struct ModuleControls
    {
        juce::Array<ModulePanel*> panels;
        juce::Array<juce::Component*> others;
        juce::Component* screenOff = nullptr;
    };

    ModuleDisplay (KeloProAudioProcessorEditor& editor, int index, juce::AudioParameterBool* enable,
                   juce::AudioParameterChoice* mode, juce::AudioParameterFloat* trim);
    ~ModuleDisplay() override;

    /** After the layout: finishes the mode display and shows the first state. */
    void finishLayout();

    void updateActiveState();

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    // Button actions (message thread), each one undo step.
    void toggleEnable();
    void toggleSolo();

    int getIndex() const noexcept { return index; }
    ModulePanelState currentState() const;

    /** The widget a layout member name gives ("glow", "modeIcons[3]"), or nullptr. */
    juce::Component* findComponent (const juce::String& member);

    SpriteButton bypassButton, soloButton;
    SpriteComponent header;
    ImageComponent glow;
    ModeDisplay modes;
    SpriteKnob trimKnob;
    EditableParamValue trimEditor;

private:
    void changeWithUndo (juce::RangedAudioParameter& parameter, float newNormalised, const juce::String& transaction);

    KeloProAudioProcessorEditor& editor;
    const int index;
    juce::AudioParameterBool* const enableParameter;
    juce::AudioParameterFloat* const trimParameter;

    // Parameter callbacks from other threads only raise a flag; the work runs here later.
    zufx::MessageThreadFlags pendingUpdates{[this] (std::uint32_t)
                                            { updateActiveState(); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleDisplay)
};
