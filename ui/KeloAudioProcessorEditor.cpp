/*
 * Assembles the frame that product editors share and keeps it in step with the processor. The
 * constructor prepares size, look-and-feel and undo manager; runCreationSequence() later builds
 * the widgets and only then attaches listeners and the timer, which the destructor detaches before
 * members die. A bypass change ends in updateGlobalEnable(), directly or through
 * globalEnableReport, and lastBypassed filters out repeats. Layout text enters through
 * applyLayout(), and the table then reaches back into this class to find widgets by path and to
 * give them sprites, value editors and tooltips.
 */
#include "ui/KeloAudioProcessorEditor.h"

#include "plugin/SettingsFile.h"
#include "ui/EQCurveView.h"
#include "ui/GraphicsResource.h"
#include "ui/KeloSlider.h"
#include "ui/MessageThread.h"
#include "ui/SpriteComponentBase.h"

PresetManager& KeloAudioProcessorEditor::managerOf (KeloAudioProcessor& p)
{
    // init() makes the manager before any editor can be asked for.
    jassert (p.presetManager != nullptr);
    // The assertion is gone in release builds, so a caller must make sure the manager exists
    // before it builds an editor.
    return *p.presetManager;
}

// managerOf() runs in the initialiser list because presetName already needs the manager as a
// reference when it is constructed.
KeloAudioProcessorEditor::KeloAudioProcessorEditor (KeloAudioProcessor& processorToShow, int width, int height)
    : processor (processorToShow)
    , presetManager (&managerOf (processorToShow))
    , presetName (managerOf (processorToShow))
{
    focusLostTicks = 0;
    lastBypassed = false;
    setSize (width, height);
    setLookAndFeel (&lookAndFeel);
    // Virtual dispatch does not reach a derived class from a constructor. The qualified name makes
    // plain that a product's override of createUndoManager() has no effect here.
    KeloAudioProcessorEditor::createUndoManager();
    setWantsKeyboardFocus (true);
}

KeloAudioProcessorEditor::ArtRelease::~ArtRelease()
{
    // Asks for the store without creating it, so closing an editor after the store has gone does
    // not build a new one just to empty it.
    if (auto* store = GraphicsResource::getInstanceWithoutCreating())
        store->releaseUnheldImages();
}

KeloAudioProcessorEditor::~KeloAudioProcessorEditor()
{
    // The body cuts off timer, parameter, settings and undo callbacks first, as they all reach
    // into widgets that are destroyed once it ends.
    stopTimer();
    // lookAndFeel is a member and dies before the Component base does, so the component must drop
    // its pointer to it while both are alive.
    setLookAndFeel (nullptr);

    // Removing a listener that was never added does nothing, so this also holds for an editor
    // whose creation sequence never ran.
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);

    if (auto* settings = SettingsFile::getInstance())
        settings->removeChangeListener (this);

    undoManagerReference.removeChangeListener (this);

    // Animations hold the overlay; none may outlive it.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&bypassImage, false);
}

void KeloAudioProcessorEditor::runCreationSequence()
{
    // findBaseComponent() returns whatever the dialog pointers hold at that moment, so a dialog
    // named in a layout has to exist before the layout is applied.
    initPopups();
    initUI_pregen();
    initUI_gen();
    initHeader();
    // Forced, because lastBypassed starts as false: an editor opened on an active processor would
    // otherwise return early and never set its button rows.
    updateGlobalEnable (true);
    initCreditScreen();
    initUI_postgen();

    // Listeners come after all the building steps, since a callback arriving earlier could touch
    // widgets that are not set up yet.
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);

    if (auto* settings = SettingsFile::getInstance())
        settings->addChangeListener (this);

    startTimer (timerIntervalMs);
}

//==============================================================================
void KeloAudioProcessorEditor::mouseMove (const juce::MouseEvent&)
{
    juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
}

void KeloAudioProcessorEditor::paint (juce::Graphics& g)
{
    // A visible background picture takes the place of the plain fill.
    if (backgroundImage.isVisible())
        return;

    const auto base = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    // Divides each channel by 1.4 and truncates: 50 becomes 35.7 and then 35. Alpha is passed on
    // unchanged.
    const auto darken = [] (juce::uint8 c)
    { return (juce::uint8) (int) ((float) c * (1.0f / (1.0f + backgroundDarkening))); };
    g.fillAll (juce::Colour (darken (base.getRed()), darken (base.getGreen()), darken (base.getBlue()), base.getAlpha()));
}

void KeloAudioProcessorEditor::timerCallback()
{
    // Walks up from the focused component, so focus in any child, however deep, counts as focus in
    // the editor and restarts the count.
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
    {
        if (c == this)
        {
            focusLostTicks = 0;
            return;
        }
    }

    // The test uses the count before the increment. With a limit of 10 the browser closes on the
    // eleventh tick in a row without focus, about 176 ms at 16 ms a tick.
    const auto previous = focusLostTicks++;

    if (previous >= focusLostTicksBeforeClosing && presetBrowser != nullptr && presetBrowser->isVisible())
        presetBrowser->setVisible (false);
}

void KeloAudioProcessorEditor::parameterValueChanged (int parameterIndex, float)
{
    // The editor listens to every parameter, so all but the global enable are dropped here by
    // index.
    if (processor.globalEnableParameter == nullptr || parameterIndex != processor.globalEnableParameter->getParameterIndex())
        return;

    // Widgets may only be touched on the message thread. The new value need not travel with the
    // flag, because updateGlobalEnable() reads the parameter again and so shows its current state.
    if (kelo::ui::isMessageThread())
        updateGlobalEnable (false);
    else
        globalEnableReport.raise (1);
}

void KeloAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The null test on the second branch matters: a null source would otherwise match a settings
    // instance that is null too.
    if (source == &undoManagerReference)
        refreshUndoRedoButtons();
    else if (source != nullptr && source == SettingsFile::getInstance())
        updateUIScaleButtons();
}

void KeloAudioProcessorEditor::createUndoManager()
{
    undoManagerReference.setManager (new TargetedUndoManager (&processor), true);
}

//==============================================================================
void KeloAudioProcessorEditor::updateGlobalEnable (bool force)
{
    const juce::AudioProcessorParameter* enable = processor.globalEnableParameter;
    // A processor without the parameter counts as active. A value of exactly 0.5 is active as
    // well; only values below it are bypassed.
    const bool bypassed = enable != nullptr && enable->getValue() < 0.5f;

    if (!force && bypassed == lastBypassed)
        return;

    // Stored before bypassStateChanged() is called, so isShowingBypassed() already gives the new
    // state inside a product's override.
    lastBypassed = bypassed;
    auto& animator = juce::Desktop::getInstance().getAnimator();

    if (!bypassed)
    {
        // A fade-in still running would bring the overlay back over an active editor.
        animator.cancelAnimation (&bypassImage, false);
        // The overlay becomes transparent but stays visible, which is why the bypassed branch
        // tests its alpha as well as its visibility.
        bypassImage.setAlpha (0.0f);
        pluginLogoButton.setBaseRow (0);
        bypassButton.setBaseRow (3);
    }
    else
    {
        // An overlay that is already opaque is left alone, so a forced repeat does not fade it in
        // a second time.
        if (!bypassImage.isVisible() || !juce::approximatelyEqual (bypassImage.getAlpha(), 1.0f))
        {
            animator.cancelAnimation (&bypassImage, false);
            // The animator starts from the component's current alpha, so it is set to zero before
            // the overlay is shown. The target bounds are the present ones, so only the alpha
            // moves.
            bypassImage.setAlpha (0.0f);
            bypassImage.setVisible (true);
            animator.animateComponent (&bypassImage, bypassImage.getBounds(), 1.0f, bypassFadeMs, false, 1.0, 0.0);
        }

        pluginLogoButton.setBaseRow (3);
        bypassButton.setBaseRow (0);
    }

    bypassStateChanged (lastBypassed);
}

// Brings existing tooltips in line with the switch; those added later read its state in
// addTooltip().
void KeloAudioProcessorEditor::updateTooltipsEnabled()
{
    const bool on = tooltipToggleButton.getToggleState();
    tooltipToggleButton.setBaseRow (on ? 0 : 3);

    for (auto* tooltip : tooltips)
        tooltip->setEnabled (on);
}

Tooltip& KeloAudioProcessorEditor::addTooltip (const juce::String& imageName, juce::Point<int> position,
                                               std::initializer_list<juce::Component*> targets)
{
    // The array owns the tooltip, and adding it as a child transfers nothing. The returned
    // reference survives growth of the array, which stores pointers.
    auto* tooltip = tooltips.add (std::make_unique<Tooltip>());
    tooltip->setImage (imageName);
    tooltip->setTopLeftPosition (position);

    for (auto* target : targets)
        tooltip->addTarget (target);

    tooltip->setEnabled (tooltipToggleButton.getToggleState());
    addChildComponent (tooltip);
    return *tooltip;
}

juce::Component* KeloAudioProcessorEditor::findBaseComponent (const juce::String& path)
{
    if (path == "*presetBrowser")
        return presetBrowser.get();
    if (path == "*savePresetDialog")
        return savePresetDialog.get();
    if (path == "*deletePresetDialog")
        return deletePresetDialog.get();

    // These strings are the only link between layout text and the frame's members, so a renamed
    // widget needs its entry and the tables changed together.
    if (auto* named = findNamed (path, {
                                           {"backgroundImage", &backgroundImage},
                                           {"glareImage", &glareImage},
                                           {"bypassImage", &bypassImage},
                                           {"pluginLogoButton", &pluginLogoButton},
                                           {"bypassButton", &bypassButton},
                                           {"undoButton", &undoButton},
                                           {"redoButton", &redoButton},
                                           {"tooltipToggleButton", &tooltipToggleButton},
                                           {"presetName", &presetName},
                                           {"presetPrevButton", &presetPrevButton},
                                           {"presetNextButton", &presetNextButton},
                                           {"presetSaveButton", &presetSaveButton},
                                           {"creditScreen", &creditScreen},
                                           {"creditScreenBackground", &creditScreenBackground},
                                           {"creditCloseButton", &creditCloseButton},
                                           {"creditPdfButton", &creditPdfButton},
                                           {"creditSupportButton", &creditSupportButton},
                                           {"creditUpdateButton", &creditUpdateButton},
                                           {"creditVersionLabel", &creditVersionLabel},
                                       }))
        return named;

    juce::String arrayName;
    int i = 0;
    // "uiScaleButtons[2]" splits into the array name and 2. An index equal to the array's size
    // gives nullptr.
    if (splitIndex (path, arrayName, i) && arrayName == "uiScaleButtons")
        return juce::isPositiveAndBelow (i, (int) uiScaleButtons.size()) ? &uiScaleButtons[(size_t) i] : nullptr;
    return nullptr;
}

juce::Component* KeloAudioProcessorEditor::findNamed (const juce::String& path,
                                                      std::initializer_list<std::pair<const char*, juce::Component*>> named)
{
    // The comparison is by text, not by pointer, and the first match wins.
    for (const auto& [name, component] : named)
        if (path == name)
            return component;
    return nullptr;
}

// "eqCurveView.points[1]" gives "eqCurveView.points" and 1. The outputs stay untouched when the
// result is false.
bool KeloAudioProcessorEditor::splitIndex (const juce::String& path, juce::String& name, int& index)
{
    if (!path.endsWith ("]") || !path.contains ("["))
        return false;
    const auto indexText = path.fromFirstOccurrenceOf ("[", false, false).dropLastCharacters (1);
    // Digits only rules out "a[-1]" and also "a[1][2]", whose index text would be "1][2". Six
    // digits at most keep the number well inside int.
    if (indexText.isEmpty() || !indexText.containsOnly ("0123456789") || indexText.length() > 6)
        return false;
    name = path.upToFirstOccurrenceOf ("[", false, false);
    index = indexText.getIntValue();
    return true;
}

void KeloAudioProcessorEditor::setWidgetSprite (juce::Component& widget, const juce::String& sprite)
{
    // The order decides for a widget that is more than one of these kinds: the first match takes
    // the sprite.
    if (auto* button = dynamic_cast<SpriteButton*> (&widget))
        button->setSprite (sprite);
    else if (auto* framed = dynamic_cast<SpriteComponentBase*> (&widget))
        framed->setSprite (sprite);
    else if (auto* image = dynamic_cast<ImageComponent*> (&widget))
        image->setImage (sprite);
    else
        jassertfalse; // the table gives a sprite to a widget that draws none
}

//==============================================================================
juce::Result KeloAudioProcessorEditor::applyLayout (const juce::String& tableText)
{
    LayoutTable table;
    // A parse failure skips apply(), so the caller gets the first error and no widget is touched.
    auto result = table.parse (tableText);
    if (result.wasOk())
        result = table.apply (*this);
    // The table and the members are written together; a drift is a programming error.
    jassert (result.wasOk());
    return result;
}

void KeloAudioProcessorEditor::setSprite (juce::Component& widget, const juce::String& sprite)
{
    setWidgetSprite (widget, sprite);
}

bool KeloAudioProcessorEditor::addValueEditor (const juce::String& ownerPath, const juce::String& image,
                                               juce::Point<int> position, bool lowerText)
{
    ValueEditor* added = nullptr;
    // A path that finds nothing casts to nullptr as well, and so falls through to the curve handle
    // form.
    if (auto* slider = dynamic_cast<KeloSlider*> (findComponent (ownerPath)))
    {
        slider->addValueEditor (position.x, position.y, image);
        added = slider->getValueEditor();
    }
    else
    {
        static constexpr const char* pointsMember = ".points";
        juce::String name;
        int handle = 0;
        // For "eqCurveView.points[1]" the owner is "eqCurveView" and the handle 1. Without
        // ".points" the owner is the whole path, and the name comparison below then fails.
        const auto owner = ownerPath.upToFirstOccurrenceOf (pointsMember, false, false);
        auto* view = dynamic_cast<EQCurveView*> (findComponent (owner));
        if (view != nullptr && splitIndex (ownerPath, name, handle) && name == owner + pointsMember && juce::isPositiveAndBelow (handle, EQCurveView::numHandles))
            added = view->points[(size_t) handle].addValueEditor (position, image);
    }
    if (added == nullptr)
        return false;
    // Moves the text field alone by 3 pixels; the pop-up keeps its position.
    if (lowerText)
        added->editor.setBounds (added->editor.getBounds().translated (0, 3));
    return true;
}

void KeloAudioProcessorEditor::addTooltip (const juce::String& image, juce::Point<int> position,
                                           const juce::Array<juce::Component*>& targets)
{
    // The empty braces choose the initializer_list overload, so this is no recursion. The targets
    // follow one by one, as an Array cannot become an initializer_list.
    auto& tooltip = addTooltip (image, position, {});
    for (auto* t : targets)
        tooltip.addTarget (t);
}

void KeloAudioProcessorEditor::setPopupContentBounds (juce::Component& popup, juce::Rectangle<int> content)
{
    // Any other kind of component is left as it is, without an error.
    if (auto* modal = dynamic_cast<PopUpModal*> (&popup))
        modal->content.setBounds (content);
}
