/*
 * Shows the current choice of a mode parameter and turns clicks into undoable changes of it. A
 * click runs stepMode or selectMode, which both go through changeMode; none of them touches the
 * widgets, because the display follows through parameterValueChanged. finishLayout has to run
 * after the widgets are placed, since it derives positions from them and registers the listener.
 * The static functions at the end do the arithmetic without using the object's state.
 */
#include "ui/ModeDisplay.h"

#include "plugin/UndoTransactionNames.h"
#include "ui/ModeIconAnimation.h"
#include "ui/ParameterChange.h"
#include "ui/SpriteCell.h"

ModeDisplay::ModeDisplay (juce::AudioParameterChoice* mode, const juce::Array<ModeInfo>& modes,
                          TargetedUndoManagerReference& undo)
    : modeParameter (mode)
    , modeList (modes)
    , undoManager (undo)
{
    prevModeButton.onClick = [this]
    { stepMode (-1); };
    nextModeButton.onClick = [this]
    { stepMode (1); };

    const int count = mode != nullptr ? mode->choices.size() : 0;
    for (int i = 0; i < count; ++i)
    {
        modeIcons.add (new SpriteComponent());
        modeLabels.add (new SpriteComponent());
        auto* selector = modeSelectors.add (new SpriteButton());
        selector->onClick = [this, i]
        { selectMode (i); };
    }
}

ModeDisplay::~ModeDisplay()
{
    // listening is set only when there is a parameter, so no null check is needed. The animations
    // are cancelled while the icons and labels still exist.
    if (listening)
        modeParameter->removeListener (this);
    ModeIconAnimation::cancel (modeIcons, modeLabels);
}

void ModeDisplay::finishLayout (juce::Component& parent, const juce::String& namePrefix)
{
    if (!modeIcons.isEmpty())
        iconHome = modeIcons[0]->getPosition();

    // The pictures stay where the layout put them; the click areas grow.
    prevModeButton.spriteBorder = juce::BorderSize<int> (25, 20, 25, 10);
    // The border equals the growth on each side, which keeps the arrow in place. Growth starts
    // from the current bounds, so run this once per layout.
    prevModeButton.setBounds (grownPrevModeButton (prevModeButton.getBounds()));
    nextModeButton.spriteBorder = juce::BorderSize<int> (25, 10, 25, 20);
    nextModeButton.setBounds (grownNextModeButton (nextModeButton.getBounds()));

    if (!modeSelectors.isEmpty())
    {
        auto* first = modeSelectors[0];
        // Worked out before the loop, because the loop replaces the first selector's own bounds.
        const auto row = selectorRow (first->getBounds(), modeSelectors.size());
        const int stackIndex = parent.getIndexOfChildComponent (first);
        for (int i = 0; i < modeSelectors.size(); ++i)
        {
            auto* selector = modeSelectors[i];
            if (i > 0)
            {
                selector->setName (namePrefix + "modeSelectors[" + juce::String (i) + "]");
                selector->setSprite (first->getSpriteName());
                selector->setVisible (true);
                // Inserting at the first selector's old index pushes the first one up, so the row
                // stays together in the stacking order with the first on top.
                parent.addChildComponent (selector, stackIndex);
            }
            selector->spriteBorder = juce::BorderSize<int> (3);
            selector->setBounds (row[(size_t) i]);
        }
    }

    updateModeDisplay (false);

    if (modeParameter != nullptr && !listening)
    {
        modeParameter->addListener (this);
        listening = true;
    }
}

void ModeDisplay::showActive (bool active, bool enabled)
{
    isActive = active;
    const int row = active ? 0 : 1;
    for (auto* arr : {&modeIcons, &modeLabels})
        for (auto* c : *arr)
            setSpriteCell (*c, 0, row);

    prevModeButton.setEnabled (enabled);
    nextModeButton.setEnabled (enabled);
    for (auto* selector : modeSelectors)
        selector->setEnabled (enabled);

    updateSelectors();
}

int ModeDisplay::currentMode() const
{
    return modeParameter != nullptr ? modeParameter->getIndex() : 0;
}

void ModeDisplay::updateModeDisplay (bool animate)
{
    const int choice = currentMode();
    // A mode's icon index need not equal its position in the list. The range test comes first
    // because getReference needs a valid index; a choice beyond the list gives -1.
    const int current = juce::isPositiveAndBelow (choice, modeList.size()) ? modeList.getReference (choice).iconIndex : -1;
    ModeIconAnimation::show (modeIcons, modeLabels, current, iconHome, animate);
    updateSelectors();
}

void ModeDisplay::updateSelectors()
{
    const int mode = currentMode();
    for (int i = 0; i < modeSelectors.size(); ++i)
    {
        auto* selector = modeSelectors[i];
        const auto rows = selectorRows (isActive, i == mode);
        bool changed = false;
        for (size_t cell = 0; cell < rows.size(); ++cell)
        {
            auto& frame = selector->stateFrames[cell];
            changed = changed || frame.row != rows[cell] || frame.column != 0;
            frame = {0, rows[cell]};
        }
        if (changed)
            selector->repaint();
    }
}

// The value passed in is ignored, as both branches lead to updateModeDisplay, which reads the
// parameter afresh.
void ModeDisplay::parameterValueChanged (int, float)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateModeDisplay (true);
    else
        pendingModeDisplay.raise (1);
}

void ModeDisplay::changeMode (int target, const char* transactionPrefix)
{
    if (modeParameter == nullptr)
        return;
    modeParameter->beginChangeGesture();
    // target is a choice index, while the parameter takes 0 to 1: with five choices, index 2
    // becomes 0.5. The gesture calls around the change must stay paired.
    kelo::ui::changeParameter (*modeParameter, modeParameter->convertTo0to1 ((float) target), &undoManager,
                               UndoTransactionNames::named (transactionPrefix, modeParameter->getName (1024)));
    modeParameter->endChangeGesture();
}

// Only the sign of direction counts, and 0 acts as a step forward.
void ModeDisplay::stepMode (int direction)
{
    if (modeParameter == nullptr)
        return;
    const int n = modeParameter->choices.size();
    const int c = currentMode();
    if (direction < 0)
        changeMode (previousMode (c, n), UndoTransactionNames::previousModeChange);
    else
        changeMode (nextMode (c, n), UndoTransactionNames::nextModeChange);
}

void ModeDisplay::selectMode (int choice)
{
    changeMode (choice, UndoTransactionNames::modeSelectorChange);
}

juce::Component* ModeDisplay::findComponent (const juce::String& member)
{
    const auto name = member.trimCharactersAtStart ("*");
    if (name == "prevModeButton")
        return &prevModeButton;
    if (name == "nextModeButton")
        return &nextModeButton;

    // The index is what stands between the first "[" and the last "]": "modeIcons[3]" gives "3",
    // while "a[1][2]" gives "1][2" and fails the digit test.
    const auto indexText = name.fromFirstOccurrenceOf ("[", false, false).upToLastOccurrenceOf ("]", false, false);
    if (!name.endsWith ("]") || indexText.isEmpty() || !indexText.containsOnly ("0123456789"))
        return nullptr;
    const auto arrayName = name.upToFirstOccurrenceOf ("[", false, false);
    const int i = indexText.getIntValue();
    // OwnedArray returns nullptr for an index past its end, so a caller counting up from 0 can
    // tell where the array stops.
    if (arrayName == "modeIcons")
        return modeIcons[i];
    if (arrayName == "modeLabels")
        return modeLabels[i];
    if (arrayName == "modeSelectors")
        return modeSelectors[i];
    return nullptr;
}

//==============================================================================
int ModeDisplay::previousMode (int current, int count) noexcept
{
    // Adding count before subtracting 1 keeps the left side of % from going negative at mode 0:
    // with 5 modes, (0 + 5 - 1) % 5 = 4. A count of 0 returns 0 instead of dividing by zero.
    return count > 0 ? ((current % count) + count - 1) % count : 0;
}

int ModeDisplay::nextMode (int current, int count) noexcept
{
    return count > 0 ? (current + 1) % count : 0;
}

std::array<int, SpriteButton::numStates> ModeDisplay::selectorRows (bool active, bool isCurrentMode) noexcept
{
    std::array<int, SpriteButton::numStates> rows{};
    for (size_t cell = 0; cell < rows.size(); ++cell)
    {
        // Bit 1 of the cell number means pressed, bit 0 hovered, and pressed wins. For another
        // mode's selector while active, cells 0 to 3 give rows 1, 2, 3 and 3.
        const bool down = (cell & 2) != 0, over = (cell & 1) != 0;
        if (!active)
            rows[cell] = isCurrentMode ? selectorCurrentInactive : selectorOtherInactive;
        else if (isCurrentMode)
            rows[cell] = selectorCurrent;
        else
            rows[cell] = down ? selectorOtherDown : over ? selectorOtherOver
                                                         : selectorOther;
    }
    return rows;
}

juce::Rectangle<int> ModeDisplay::grownPrevModeButton (juce::Rectangle<int> r) noexcept
{
    // A 20 by 20 arrow at (100, 50) becomes a 50 by 70 area at (80, 25). The sprite border in
    // finishLayout has to change together with these numbers.
    return {r.getX() - 20, r.getY() - 25, r.getWidth() + 30, r.getHeight() + 50};
}

juce::Rectangle<int> ModeDisplay::grownNextModeButton (juce::Rectangle<int> r) noexcept
{
    return {r.getX() - 10, r.getY() - 25, r.getWidth() + 30, r.getHeight() + 50};
}

std::vector<juce::Rectangle<int>> ModeDisplay::selectorRow (juce::Rectangle<int> first, int count)
{
    std::vector<juce::Rectangle<int>> row;
    if (count <= 0)
        return row;
    // Integer halves truncate toward zero, as the design's figures do.
    const int w = first.getWidth();
    // Takes the first selector's centre minus half the row. With x = 100, w = 10 and three
    // selectors, the row is 10 + 16 * 2 = 42 wide, so x0 = 105 - 21 = 84 and they start at 84, 100
    // and 116.
    const int x0 = first.getX() + w / 2 - (w + (w + selectorGap) * (count - 1)) / 2;
    // Growing by 3 on both sides uses up the gap of 6, so neighbouring click areas touch without
    // overlapping.
    for (int i = 0; i < count; ++i)
        row.push_back (juce::Rectangle<int> (x0 + i * (w + selectorGap), first.getY(), w, first.getHeight()).expanded (3));
    return row;
}
