#pragma once

#include "ui/PopUpModal.h"

/** A pop-up with a scrollable list of named groups of selectable entries, each
    entry optionally with a delete button; the base of the preset browser.
    Changes to the list are laid out once, later, however many there were. */
class PopUpBrowser : public PopUpModal,
                     public juce::ComponentListener
{
public:
    static constexpr int groupX = 12, scrollBarThickness = 12, viewportMargin = 5;
    static constexpr juce::uint32 lineColour = 0xffa3a6b5;

    class Item : public juce::Component
    {
    public:
        static constexpr int defaultHeight = 30;

        Item (int id, const juce::String& text, bool deletable);

        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

        /** The highlight's opacity byte, or 0 for none. */
        juce::uint8 highlightAlpha() const;

        const int id;
        const juce::String text;
        const bool deletable;
        bool selected = false;
        std::function<void()> onClick, onDelete;
        std::unique_ptr<SpriteButton> deleteButton;
    };

    class GroupItem : public juce::Component
    {
    public:
        static constexpr int headingHeight = 50;

        GroupItem (const juce::String& name, bool collapsible);
        ~GroupItem() override;

        void addItem (Item* item);
        void addItems (const std::vector<Item*>& newItems); // owned from here on
        void paint (juce::Graphics& g) override;
        void resized() override;

        const juce::String name;
        std::vector<std::unique_ptr<Item>> items;

    private:
        int itemsWidth = -1; // the width the items were laid out at
    };

    PopUpBrowser();
    ~PopUpBrowser() override;

    void addGroup (GroupItem* group);
    void clearGroups();
    void setGroupItemsNeedPositioning();
    bool isPositioningPending() const noexcept { return positioningPending; }

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    int topMargin = 0;
    juce::Viewport viewport;
    juce::Component listContent;
    std::vector<std::unique_ptr<GroupItem>> groups;

private:
    void positionGroups();

    bool positioningInProgress = false;
    bool positioningPending = false;
};
