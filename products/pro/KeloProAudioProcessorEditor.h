#pragma once

#include "products/modules/DeEsserPanel.h"
#include "products/modules/DynamicsPanel.h"
#include "products/modules/GainPanel.h"
#include "products/modules/SfxPanel.h"
#include "products/modules/SpacePanel.h"
#include "products/modules/TonePanel.h"
#include "products/pro/KeloProAudioProcessor.h"
#include "products/pro/ModuleDisplay.h"
#include "ui/DraggableParamValue.h"
#include "ui/EQCurveView.h"
#include "ui/EditableParamValue.h"
#include "ui/FFTDisplayComponent.h"
#include "ui/ImageComponent.h"
#include "ui/KeloAudioProcessorEditor.h"
#include "ui/SimpleVolumeMeter.h"
#include "ui/SliderWithMeter.h"
#include "ui/SpriteButton.h"
#include "ui/SpriteParamToggleButton.h"
#include "ui/SpriteSlider.h"
#include "ui/SpriteVolumeMeter.h"
#include "ui/ValueEditor.h"

#include <array>
#include <memory>

/** The suite's editor: the four module panels side by side above the footer with the
    input and output gains, every control of the suite bound to its parameter, meter or
    display, on the shared editor frame. Its layout is the data in KeloProEditorLayout,
    applied by LayoutTable; this class binds the controls before it (initUI_pregen) and
    finishes what needs the positions after it (initUI_postgen). */
class KeloProAudioProcessorEditor : public KeloAudioProcessorEditor
{
public:
    static constexpr int designWidth = 1094;
    static constexpr int designHeight = 700;

    explicit KeloProAudioProcessorEditor (KeloProAudioProcessor& processor);
    ~KeloProAudioProcessorEditor() override;

    void initUI_pregen() override;
    void initUI_gen() override;
    void initUI_postgen() override;
    void bypassStateChanged (bool bypassed) override;

    KeloProAudioProcessor& getSuiteProcessor() const noexcept { return suite; }
    /** The editor's controls that the panel with this index (1 to 4) enables and greys out. */
    ModuleDisplay::ModuleControls getModuleControls (int panelIndex);
    /** "dynDisplay", "toneDisplay", "spaceDisplay" or "sfxDisplay". */
    static juce::String getPanelMemberName (int panelIndex);
    ModuleDisplay* getPanel (int panelIndex) const;

    /** The component a layout member path names, or nullptr (also for tests). */
    juce::Component* findComponent (const juce::String& path) override;

    //==============================================================================
    KeloProAudioProcessor& suite;

    std::unique_ptr<ModuleDisplay> dynDisplay, toneDisplay, spaceDisplay, sfxDisplay;

    DynamicsPanel dynamicsPanel;
    DeEsserPanel deEsserPanel;
    // The suite's own kinds of the Dynamics and de-esser panels' meters and gate.
    SimpleVolumeMeter compMeter, deEssMeter;
    SliderWithMeter gateSlider;
    ImageComponent dynScreenModOff;

    TonePanel tonePanel;
    ImageComponent toneScreenModOff;

    SpacePanel spacePanel;
    ImageComponent spaceScreenModOff;

    SfxPanel sfxPanel;
    SpriteParamToggleButton spaceRouteButton, filterRouteButton;

    GainPanel gains;

    /** While the suite is bypassed, darkens the footer's face (its captions and meter
        wells are part of the background picture) under the footer's widgets, as the
        bypass overlay darkens the panels above it. */
    struct FooterShade : juce::Component
    {
        FooterShade();
        void paint (juce::Graphics& g) override;
    } footerShade;

    /** The bypass overlay ends a little above the footer, through the captions and the
        handles at the panels' foot; this strip carries the overlay's own bottom row down
        to the footer and fades with it. */
    struct BypassTail : juce::Component
    {
        explicit BypassTail (const ImageComponent& overlayToExtend);
        void paint (juce::Graphics& g) override;
        const ImageComponent& overlay;
    } bypassTail{bypassImage};

private:
    juce::Rectangle<int>* findRectangle (const juce::String& path) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloProAudioProcessorEditor)
};
