#pragma once

#include "dsp/MessageThreadFlags.h"
#include "plugin/KeloAudioProcessor.h"
#include "plugin/PresetManager.h"
#include "plugin/TargetedUndoManagerReference.h"
#include "ui/ImageComponent.h"
#include "ui/KeloLookAndFeel.h"
#include "ui/LayoutTable.h"
#include "ui/PopUpModal.h"
#include "ui/PresetBrowser.h"
#include "ui/PresetName.h"
#include "ui/SavePresetDialog.h"
#include "ui/SpriteButton.h"
#include "ui/Tooltip.h"

#include <array>
#include <memory>

/** Base of every product editor: the frame they all share. It owns the header (logo,
    undo and redo, preset name with previous, next and save, tooltip switch, power),
    the credit screen with its size buttons, the preset browser and the save and delete
    dialogs, the bypass overlay, the editor's undo manager and its image tooltips.

    It is a plain component: the host sees the ResizableEditor around it, which runs
    runCreationSequence() once the editor sits inside it. The sequence fixes the order
    in which a product editor is assembled: pop-ups, the product's own set-up
    (initUI_pregen), its generated layout (initUI_gen), the header, the first bypass
    display, the credit screen, the product's finishing (initUI_postgen), and only then
    the parameter and settings listeners and the 16 ms focus watch.

    Every product's layout is a LayoutTable text applied through this class (applyLayout).
    The table reaches widgets by their member paths: the frame's own here, the product's
    through findComponent, which a product extends. */
class KeloAudioProcessorEditor : public juce::Component,
                                 public juce::AudioProcessorParameter::Listener,
                                 public juce::ChangeListener,
                                 public juce::Timer,
                                 protected LayoutTable::Target
{
public:
    static constexpr int timerIntervalMs = 16;
    static constexpr int focusLostTicksBeforeClosing = 10;
    static constexpr int bypassFadeMs = 100;
    static constexpr float backgroundDarkening = 0.4f;
    /** Opacity of a disabled sprite that has no greyed frame of its own. */
    static constexpr float greyedOpacity = 0.35f;
    static constexpr const char* versionText = "1.5.0";
    static constexpr const char* makerFolder = "Vesk Audio";
    static constexpr const char* userGuideFolder = "Kelo Pro";
    static constexpr const char* userGuideFileName = "Kelo Pro - User Guide.pdf";
    static constexpr const char* userGuideErrorTitle = "User guide could not be opened!";
    static constexpr const char* supportPage = "https://www.veskaudio.com/support";
    static constexpr const char* versionHistoryPage = "https://www.veskaudio.com/kelo-pro/version-history";
    static constexpr const char* infinitySign = "\xe2\x88\x9e";
    static constexpr const char* presetNotFound = "Preset not found";
    static constexpr int numUIScaleButtons = 5;

    KeloAudioProcessorEditor (KeloAudioProcessor& processor, int width, int height);
    ~KeloAudioProcessorEditor() override;

    /** Steps 3 to 12 of the creation sequence, run by the wrapper once it holds the editor. */
    void runCreationSequence();

    //==============================================================================
    void mouseMove (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    void timerCallback() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    virtual void createUndoManager();
    virtual void initUI_gen() = 0;
    virtual void initUI_pregen() = 0;
    virtual void initUI_postgen() = 0;
    virtual void initPopups();
    virtual void initCreditScreen();
    virtual void updateTooltipsEnabled();
    /** Products disable their controls here. */
    virtual void bypassStateChanged (bool bypassed) { juce::ignoreUnused (bypassed); }

    /** Shows the processor's global bypass; force also repeats an unchanged state. */
    void updateGlobalEnable (bool force);
    void updateUIScaleButtons();

    //==============================================================================
    /** Steps through the preset list (step -1 or +1, wrapping) as one undoable load. */
    void loadAdjacentPreset (int step);

    /** The power button's click: flips "globalEnable" outside the undo history. */
    void toggleGlobalEnable();

    void openPresetBrowser();
    void openSaveDialog();
    void openDeleteConfirmation (int presetId);
    void deletePreset (int presetId);
    void openUserGuide();

    /** The user guide's place: the machine-wide application support folder /
        "Vesk Audio" / "Kelo Pro" / "Kelo Pro - User Guide.pdf". */
    static juce::File getUserGuideFile();

    /** An image tooltip at a fixed place for the given targets, owned by the editor and
        added (hidden) as its child; it follows the tooltip switch. */
    Tooltip& addTooltip (const juce::String& imageName, juce::Point<int> position,
                         std::initializer_list<juce::Component*> targets);
    const juce::OwnedArray<Tooltip>& getTooltips() const noexcept { return tooltips; }

    /** The component a layout member path names, or nullptr (the layout and tests use it). */
    juce::Component* findComponent (const juce::String& path) override
    {
        return findBaseComponent (path);
    }

    TargetedUndoManager* getUndoManager() const noexcept { return undoManagerReference.getManager(); }
    KeloAudioProcessor& getProcessor() const noexcept { return processor; }
    bool isShowingBypassed() const noexcept { return lastBypassed; }
    std::int64_t getFocusLostTicks() const noexcept { return focusLostTicks; }

    //==============================================================================
    /** Lets the graphics store forget the art this editor showed. Declared first, so
        it goes last: once every widget of the editor has let go of its images. */
    struct ArtRelease
    {
        ~ArtRelease();
    } artRelease;

    TargetedUndoManagerReference undoManagerReference;
    KeloAudioProcessor& processor;
    KeloLookAndFeel lookAndFeel;
    PresetManager* presetManager = nullptr;

    ImageComponent backgroundImage;
    ImageComponent glareImage;
    ImageComponent bypassImage;
    SpriteButton pluginLogoButton;
    SpriteButton bypassButton;
    SpriteButton undoButton, redoButton;
    SpriteButton tooltipToggleButton;
    PresetName presetName;
    SpriteButton presetPrevButton, presetNextButton, presetSaveButton;

    std::unique_ptr<SavePresetDialog> savePresetDialog;
    std::unique_ptr<PresetBrowser> presetBrowser;
    std::unique_ptr<DialogBox> deletePresetDialog;

protected:
    juce::OwnedArray<Tooltip> tooltips;

    /** Runs a product's layout table; a table that does not fit the editor is a
        programming error (asserted, and reported in the result). */
    juce::Result applyLayout (const juce::String& tableText);

    // LayoutTable::Target
    juce::Component& getLayoutRoot() override
    {
        return *this;
    }
    juce::Rectangle<int>* findRectangle (const juce::String&) override
    {
        return nullptr;
    }
    void setSprite (juce::Component& widget, const juce::String& sprite) override;
    /** A slider's pop-up ("eqSlider[1]"), or a curve handle's ("eqCurveView.points[1]"). */
    bool addValueEditor (const juce::String& ownerPath, const juce::String& image, juce::Point<int> position,
                         bool lowerText) override;
    void addTooltip (const juce::String& image, juce::Point<int> position,
                     const juce::Array<juce::Component*>& targets) override;
    void setPopupContentBounds (juce::Component& popup, juce::Rectangle<int> content) override;

    /** The base's own widgets by their layout-table names ("presetName", "*presetBrowser",
        "uiScaleButtons[2]", ...), or nullptr: what every product's table shares. */
    juce::Component* findBaseComponent (const juce::String& path);
    /** The widget a table of (layout name, widget) pairs gives path, or nullptr. */
    static juce::Component* findNamed (const juce::String& path,
                                       std::initializer_list<std::pair<const char*, juce::Component*>> named);
    /** Splits a table path "name[index]"; false for anything else. */
    static bool splitIndex (const juce::String& path, juce::String& name, int& index);
    /** Gives a widget its sprite or image (the table's sprite column), whatever kind it is. */
    static void setWidgetSprite (juce::Component& widget, const juce::String& sprite);

public:
    juce::Component creditScreen;
    ImageComponent creditScreenBackground;
    SpriteButton creditCloseButton, creditPdfButton, creditSupportButton, creditUpdateButton;
    juce::Label creditVersionLabel;
    std::array<SpriteButton, numUIScaleButtons> uiScaleButtons;

private:
    void initHeader();
    void refreshUndoRedoButtons();
    static PresetManager& managerOf (KeloAudioProcessor& processor);

    std::int64_t focusLostTicks = 0;
    bool lastBypassed = false;

    // A globalEnable change on another thread (the audio thread among them) only raises
    // a flag; the display follows on the message thread, never after the editor is gone.
    zufx::MessageThreadFlags globalEnableReport{[this] (std::uint32_t)
                                                { updateGlobalEnable (false); }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeloAudioProcessorEditor)
};
