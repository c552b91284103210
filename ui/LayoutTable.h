#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** An editor's layout as data: the ordered list of widget blocks, data rectangles, value
    editors, tooltips and pop-ups that a product editor's layout step applies once. Every
    product keeps its table as text and runs it through this one interpreter, so the
    design's numbers stay one readable list and the order of the lines is the stacking
    order of the editor's children.

    One entry per line, fields separated by white space, "#" starts a comment:

        widget <path> <sprite or -> <x> <y> [<w> <h>] [in=<parent path>] [for=<a>..<b>]
        rect <path> <x> <y> <w> <h>
        valueEditor <owner path> <image> <x> <y> [lowerText]
        tooltip <image> <x> <y> <target path>...
        popup <path> <content x> <content y> <content w> <content h>

    A sprite widget takes its size from its sprite; a widget without one ("-") needs its
    width and height. "for=a..b" repeats a line for i = a to b, replacing "{i}" by i and
    "{i+1}" by i + 1 in its path and sprite. A target path ending in "[*]" stands for
    every element "[0]", "[1]", ... that the editor can find. */
class LayoutTable
{
public:
    enum class Kind
    {
        widget,
        rectangle,
        valueEditor,
        tooltip,
        popup
    };

    struct Entry
    {
        Kind kind = Kind::widget;
        juce::String path;           // member path; the owner's for a value editor
        juce::String sprite;         // sprite or image name; empty for none
        juce::String parent;         // empty: the editor
        juce::Rectangle<int> bounds; // x, y always; size when the table gives one
        bool hasSize = false;
        bool lowerText = false;    // value editor: text field 3 pixels down
        juce::StringArray targets; // tooltip targets
        int line = 0;
    };

    /** What the interpreter needs of the editor it lays out. */
    class Target
    {
    public:
        virtual ~Target() = default;

        /** The editor (parent of every widget unless a line names another, and the size of
            the pop-ups). */
        virtual juce::Component& getLayoutRoot() = 0;
        /** The component reached by a member path, or nullptr. */
        virtual juce::Component* findComponent (const juce::String& path) = 0;
        /** A data rectangle reached by a member path, or nullptr. */
        virtual juce::Rectangle<int>* findRectangle (const juce::String& path) = 0;
        /** Gives a widget its sprite or image, which sizes it to one frame. */
        virtual void setSprite (juce::Component& widget, const juce::String& sprite) = 0;
        /** Creates the value editor of the owner at a position; false when there is no such owner. */
        virtual bool addValueEditor (const juce::String& ownerPath, const juce::String& image,
                                     juce::Point<int> position, bool lowerText) = 0;
        /** Creates an image tooltip at a position for the given targets. */
        virtual void addTooltip (const juce::String& image, juce::Point<int> position,
                                 const juce::Array<juce::Component*>& targets) = 0;
        /** Places a pop-up's content panel (the pop-up itself covers the editor). */
        virtual void setPopupContentBounds (juce::Component& popup, juce::Rectangle<int> content) = 0;
    };

    LayoutTable() = default;

    /** Reads a table; on failure the table is left empty and the result names the line. */
    juce::Result parse (const juce::String& text);

    /** Runs every entry in order. Stops at the first path that the target cannot find and
        reports it, so a table and an editor that have drifted apart fail loudly. */
    juce::Result apply (Target& target) const;

    const std::vector<Entry>& getEntries() const noexcept { return entries; }

private:
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutTable)
};
