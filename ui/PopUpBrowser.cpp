/*
 * Lays out a scrolling column of titled groups, each stacking its entries under a heading. Adding,
 * clearing or resizing groups only marks the column as stale; one asynchronous pass then stacks
 * the groups and sets the height that the viewport scrolls over. The browser listens to its
 * content panel and to each group, and two flags keep the resulting resizes from queuing a second
 * pass or setting off another from within one.
 */
#include "ui/PopUpBrowser.h"

#include "dsp/CallAsyncSafe.h"
#include "ui/GraphicsResource.h"

namespace
{
// Draws one line, shortened with an ellipsis where needed. Callers give a baseline but drawText
// wants a box, so the top is the baseline less the ascent. The 14 pixels taken off are 7 on each
// side for a caller that passes x as 7: a width of 100 leaves 86 for text.
void drawCutText (juce::Graphics& g, const juce::String& text, int x, int baseline, int width)
{
    const auto font = g.getCurrentFont();
    const int available = width < 15 ? 0 : width - 14;
    const auto top = baseline - (int) font.getAscent();
    g.drawText (text, x, top, available, (int) std::ceil (font.getHeight()), juce::Justification::left, true);
}
} // namespace

PopUpBrowser::Item::Item (int itemId, const juce::String& itemText, bool canDelete)
    : id (itemId)
    , text (itemText)
    , deletable (canDelete)
{
    // A provisional width, replaced when a group takes the entry. This already calls resized(),
    // which has to cope with the button not existing yet.
    setSize (100, defaultHeight);
    if (deletable)
    {
        deleteButton = std::make_unique<SpriteButton>();
        deleteButton->setSprite ("trash-button");
        deleteButton->setTopLeftPosition (getWidth() - deleteButton->getWidth(), 1);
        // The entry hears the button's mouse events as well as its own, so the hover handling
        // keeps working while the pointer is on the button.
        deleteButton->addMouseListener (this, false);
        deleteButton->onClick = [this]
        {
            if (onDelete)
                onDelete();
        };
        addChildComponent (*deleteButton);
    }
}

void PopUpBrowser::Item::mouseEnter (const juce::MouseEvent&)
{
    if (deleteButton != nullptr)
        deleteButton->setVisible (true);
    repaint();
}

void PopUpBrowser::Item::mouseExit (const juce::MouseEvent&)
{
    // Moving onto the delete button exits the entry and enters the button, which the entry hears too.
    if (deleteButton != nullptr)
        deleteButton->setVisible (isMouseOver (true));
    repaint();
}

void PopUpBrowser::Item::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the delete button arrive here too, through the listener; without this test,
    // deleting an entry would also select it.
    if (e.eventComponent == this && onClick)
        onClick();
    repaint();
}

void PopUpBrowser::Item::mouseUp (const juce::MouseEvent&)
{
    // Ending a drag can change what highlightAlpha() returns, since it counts dragging as
    // hovering.
    repaint();
}

void PopUpBrowser::Item::resized()
{
    if (deleteButton != nullptr)
        deleteButton->setTopLeftPosition (getWidth() - deleteButton->getWidth(), 1);
}

juce::uint8 PopUpBrowser::Item::highlightAlpha() const
{
    // Hovered or selected gives 0x33 (51 of 255, 20%); both together give 0x59 (89, about 35%), so
    // the selected entry still reacts to the pointer.
    const bool hovered = isMouseOverOrDragging (true);
    if (hovered && selected)
        return 0x59;
    return hovered || selected ? 0x33 : 0;
}

void PopUpBrowser::Item::paint (juce::Graphics& g)
{
    if (const auto alpha = highlightAlpha(); alpha != 0)
    {
        g.setColour (juce::Colour (lineColour).withAlpha (alpha));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    }
    g.setFont (GraphicsResource::getInstance()->getFont (GraphicsResource::regular).withHeight (14.0f));
    g.setColour (juce::Colour (lineColour));
    drawCutText (g, text, 7, getHeight() - 10, getWidth());
}

//==============================================================================
PopUpBrowser::GroupItem::GroupItem (const juce::String& groupName, bool)
    : name (groupName)
{
    // The heading is the group's whole height while it is empty, and addItems stacks from that
    // height down.
    setSize (100, headingHeight);
}

PopUpBrowser::GroupItem::~GroupItem()
{
    // Detached last first, each by its index: a child deleted while attached looks itself
    // up among all its siblings, which for thousands of presets is a long wait.
    removeAllChildren();
    items.clear();
}

void PopUpBrowser::GroupItem::addItem (Item* item)
{
    addItems ({item});
}

void PopUpBrowser::GroupItem::addItems (const std::vector<Item*>& newItems)
{
    // Each item below the last, and the group grown once: every resize of the group
    // tells each of its items, so growing it per item costs the square of their number.
    itemsWidth = getWidth();
    // Starting from the present height puts a later batch below the earlier ones: two entries of
    // 30 in an empty group go to y 50 and 80, and the group ends 110 high.
    auto height = getHeight();

    for (auto* item : newItems)
    {
        items.emplace_back (item);
        addAndMakeVisible (item);
        item->setBounds (0, height, getWidth(), item->getHeight());
        height += item->getHeight();
    }

    // The width stays the same, so resized() returns early; a browser listening to the group sees
    // the new height and queues a pass.
    setBounds (getX(), getY(), getWidth(), height);
}

void PopUpBrowser::GroupItem::resized()
{
    // The group grows with every item added; only a new width concerns the items.
    if (getWidth() == itemsWidth)
        return;

    itemsWidth = getWidth();

    for (auto& item : items)
        item->setBounds (item->getX(), item->getY(), getWidth(), item->getHeight());
}

void PopUpBrowser::GroupItem::paint (juce::Graphics& g)
{
    g.setFont (GraphicsResource::getInstance()->getFont (GraphicsResource::bold).withHeight (14.0f));
    g.setColour (juce::Colours::white);
    drawCutText (g, name, 7, 31, getWidth());
    // The line is inset by 6 pixels on each side, so a group 12 wide or narrower has no room for
    // one.
    if (getWidth() >= 13)
    {
        g.setColour (juce::Colour (lineColour));
        g.fillRect (6, 39, getWidth() - 12, 1);
    }
}

//==============================================================================
PopUpBrowser::PopUpBrowser()
{
    // Passing false leaves ownership with the browser, as listContent is a member.
    viewport.setViewedComponent (&listContent, false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (lineColour));
    content.addAndMakeVisible (viewport);
    content.addComponentListener (this);
}

PopUpBrowser::~PopUpBrowser()
{
    content.removeComponentListener (this);
    for (auto& group : groups)
        group->removeComponentListener (this);
    while (!groups.empty())
        groups.pop_back();
    // listContent is declared after the viewport and so is destroyed before it; the viewport lets
    // go of it first.
    viewport.setViewedComponent (nullptr, false);
}

// Takes ownership of the group and listens to it, so that entries added later also lead to a new
// layout.
void PopUpBrowser::addGroup (GroupItem* group)
{
    groups.emplace_back (group);
    listContent.addAndMakeVisible (group);
    group->addComponentListener (this);
    setGroupItemsNeedPositioning();
}

void PopUpBrowser::clearGroups()
{
    while (!groups.empty())
    {
        groups.back()->removeComponentListener (this);
        groups.pop_back();
    }
    setGroupItemsNeedPositioning();
}

void PopUpBrowser::setGroupItemsNeedPositioning()
{
    // A pass already queued will see this change too, so filling the list with many groups costs
    // one layout.
    if (positioningPending)
        return;
    positioningPending = true;
    callAsyncSafeComponent (this, [] (PopUpBrowser* browser)
                            { browser->positionGroups(); });
}

// Stacks the groups from topMargin down: with a margin of 0, groups 110 and 80 high go to y 0 and
// 110 and the list becomes 190 high. A new width leaves a group's height alone, so the height read
// after setBounds is the one to add.
void PopUpBrowser::positionGroups()
{
    // The setBounds calls below report back to componentMovedOrResized, which ignores them while
    // this flag is set. The former value is put back at the end, so a nested call would not clear
    // the flag for an outer one.
    const bool wasInProgress = positioningInProgress;
    positioningInProgress = true;
    positioningPending = false;
    int y = topMargin;
    for (auto& group : groups)
    {
        group->setBounds (groupX, y, listContent.getWidth() - groupX, group->getHeight());
        y += group->getHeight();
    }
    listContent.setBounds (listContent.getX(), listContent.getY(), listContent.getWidth(), y);
    positioningInProgress = wasInProgress;
}

void PopUpBrowser::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (&component == &content && wasResized)
    {
        // The margin applies above and below: a panel 300 high gets a viewport 290 high at y 5.
        // The clamps keep a tiny panel from giving negative sizes.
        viewport.setBounds (0, viewportMargin, juce::jmax (content.getWidth(), 0),
                            juce::jmax (content.getHeight() - 2 * viewportMargin, 0));
        listContent.setBounds (listContent.getX(), listContent.getY(),
                               viewport.getWidth() - viewport.getScrollBarThickness(), listContent.getHeight());
        return;
    }
    // A group that merely moved changes nobody else's place; one that was resized outside a pass
    // does.
    if (wasResized && !positioningInProgress)
        setGroupItemsNeedPositioning();
}
