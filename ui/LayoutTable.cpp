/*
 * Turns layout text into checked entries, then carries them out on an editor. parse goes line by
 * line: it takes the options out of the tokens, matches the keyword, checks the remaining fields
 * and expands repeats. apply resolves the member paths through the Target, since names can be
 * checked only against a real editor. Both report trouble through lineError, using the source line
 * kept in each entry. After a failed parse, apply has no entries and returns ok without touching
 * the editor.
 */
#include "ui/LayoutTable.h"

namespace
{
// Accepts an optional minus sign and one to six digits, so "-12" passes while "+12", "1.5" and
// "1000000" fail. The length limit keeps values far from int overflow. out is written only on
// success.
bool parseInt (const juce::String& token, int& out)
{
    auto t = token.trim();
    if (t.isEmpty())
        return false;
    auto digits = t.startsWithChar ('-') ? t.substring (1) : t;
    if (digits.isEmpty() || !digits.containsOnly ("0123456789") || digits.length() > 6)
        return false;
    out = t.getIntValue();
    return true;
}

// Neither pattern can match inside the other, so their order does not matter. With i = 2,
// "knob[{i}]" becomes "knob[2]" and "step{i+1}" becomes "step3".
juce::String substitute (const juce::String& s, int i)
{
    return s.replace ("{i+1}", juce::String (i + 1)).replace ("{i}", juce::String (i));
}

juce::Result lineError (int line, const juce::String& message)
{
    return juce::Result::fail ("layout line " + juce::String (line) + ": " + message);
}
} // namespace

juce::Result LayoutTable::parse (const juce::String& text)
{
    // Emptied before a line is read, while new entries gather in a local list, so each early
    // return below leaves the table empty rather than half filled.
    entries.clear();
    std::vector<Entry> parsed;

    auto lines = juce::StringArray::fromLines (text);
    for (int n = 0; n < lines.size(); ++n)
    {
        const int lineNumber = n + 1;
        auto line = lines[n].upToFirstOccurrenceOf ("#", false, false).trim();
        if (line.isEmpty())
            continue;

        juce::StringArray tokens;
        tokens.addTokens (line, " \t", "");
        tokens.removeEmptyStrings();

        // Trailing options, in any order.
        juce::String parent;
        int repeatFrom = 0, repeatTo = 0;
        bool repeated = false, lowerText = false;
        // Runs from the last token down so that a removal does not shift those still to be
        // visited, and stops before index 0, the keyword. The field counts below therefore leave
        // options out. If an option is given twice, the leftmost is handled last and wins.
        for (int t = tokens.size(); --t > 0;)
        {
            auto& tok = tokens.getReference (t);
            if (tok.startsWith ("in="))
                parent = tok.fromFirstOccurrenceOf ("=", false, false);
            else if (tok.startsWith ("for="))
            {
                auto range = tok.fromFirstOccurrenceOf ("=", false, false);
                // Both ends are included, so "for=0..3" gives four entries and "for=2..2" gives
                // one. A single number, a negative start or an end below the start is refused.
                if (!range.contains ("..") || !parseInt (range.upToFirstOccurrenceOf ("..", false, false), repeatFrom) || !parseInt (range.fromFirstOccurrenceOf ("..", false, false), repeatTo) || repeatTo < repeatFrom || repeatFrom < 0)
                    return lineError (lineNumber, "bad range '" + tok + "'");
                repeated = true;
            }
            else if (tok == "lowerText")
                lowerText = true;
            else
                continue;
            tokens.remove (t);
        }

        const auto keyword = tokens[0];
        const int fields = tokens.size() - 1;
        Entry e;
        e.line = lineNumber;
        e.parent = parent;
        e.lowerText = lowerText;

        // Reads count numbers, starting at token first, into e.bounds. With a count of 2 the width
        // and height stay 0.
        auto readRect = [&] (int first, int count) -> bool
        {
            int v[4] = {};
            for (int k = 0; k < count; ++k)
                if (!parseInt (tokens[first + k], v[k]))
                    return false;
            e.bounds = {v[0], v[1], v[2], v[3]};
            return true;
        };

        if (keyword == "widget")
        {
            // Four fields are path, sprite, x and y; six add width and height. Hence fields - 2
            // below is the count of numbers to read, 2 or 4.
            if (fields != 4 && fields != 6)
                return lineError (lineNumber, "widget needs a path, a sprite or '-', x, y and an optional size");
            e.kind = Kind::widget;
            e.path = tokens[1];
            e.sprite = tokens[2] == "-" ? juce::String() : tokens[2];
            e.hasSize = fields == 6;
            if (!readRect (3, fields - 2))
                return lineError (lineNumber, "widget '" + e.path + "' has a bad number");
            if (e.sprite.isEmpty() && !e.hasSize)
                return lineError (lineNumber, "widget '" + e.path + "' has neither a sprite nor a size");
            if (e.hasSize && (e.bounds.getWidth() < 0 || e.bounds.getHeight() < 0))
                return lineError (lineNumber, "widget '" + e.path + "' has a negative size");
        }
        else if (keyword == "rect")
        {
            if (fields != 5 || !readRect (2, 4))
                return lineError (lineNumber, "rect needs a path, x, y, width and height");
            e.kind = Kind::rectangle;
            e.path = tokens[1];
            e.hasSize = true;
        }
        else if (keyword == "valueEditor")
        {
            if (fields != 4 || !readRect (3, 2))
                return lineError (lineNumber, "valueEditor needs an owner, an image, x and y");
            e.kind = Kind::valueEditor;
            e.path = tokens[1];
            e.sprite = tokens[2];
        }
        else if (keyword == "tooltip")
        {
            if (fields < 4 || !readRect (2, 2))
                return lineError (lineNumber, "tooltip needs an image, x, y and at least one target");
            e.kind = Kind::tooltip;
            e.sprite = tokens[1];
            for (int t = 4; t < tokens.size(); ++t)
                e.targets.add (tokens[t]);
        }
        else if (keyword == "popup")
        {
            if (fields != 5 || !readRect (2, 4))
                return lineError (lineNumber, "popup needs a path and its content panel's x, y, width and height");
            e.kind = Kind::popup;
            e.path = tokens[1];
            e.hasSize = true;
        }
        else
        {
            return lineError (lineNumber, "unknown entry '" + keyword + "'");
        }

        // A widget may have in= and for=, a value editor lowerText, and the other kinds no option.
        // A misplaced option is reported instead of being dropped silently.
        const bool optionsFit = e.kind == Kind::widget        ? !lowerText
                                : e.kind == Kind::valueEditor ? !repeated && parent.isEmpty()
                                                              : !(repeated || lowerText || parent.isNotEmpty());
        if (!optionsFit)
            return lineError (lineNumber, "option not allowed on '" + keyword + "'");

        if (!repeated)
        {
            parsed.push_back (e);
            continue;
        }
        for (int i = repeatFrom; i <= repeatTo; ++i)
        {
            // Only path and sprite are substituted. The copies share the parent name as written
            // and the source line number for later error messages.
            auto copy = e;
            copy.path = substitute (e.path, i);
            copy.sprite = substitute (e.sprite, i);
            parsed.push_back (copy);
        }
    }

    entries = std::move (parsed);
    return juce::Result::ok();
}

// Entries before a failing one stay applied; nothing is rolled back. The root needs its size
// beforehand, because pop-ups copy it.
juce::Result LayoutTable::apply (Target& target) const
{
    auto& root = target.getLayoutRoot();

    auto missing = [] (const Entry& e, const juce::String& what)
    { return lineError (e.line, "the editor has no " + what); };

    for (const auto& e : entries)
    {
        switch (e.kind)
        {
            case Kind::widget:
            {
                auto* widget = target.findComponent (e.path);
                if (widget == nullptr)
                    return missing (e, "widget '" + e.path + "'");
                auto* parent = e.parent.isEmpty() ? &root : target.findComponent (e.parent);
                if (parent == nullptr)
                    return missing (e, "parent '" + e.parent + "'");

                widget->setName (e.path);
                // The sprite comes first because it sizes the widget, and the branch without a
                // table size reads that size back. A size in the table replaces the sprite's.
                if (e.sprite.isNotEmpty())
                    target.setSprite (*widget, e.sprite);
                if (e.hasSize)
                    widget->setBounds (e.bounds);
                else
                    widget->setBounds (e.bounds.getX(), e.bounds.getY(), widget->getWidth(), widget->getHeight());
                widget->setVisible (true);
                // The index -1 puts the child in front of its siblings, so later lines cover
                // earlier ones.
                parent->addChildComponent (widget, -1);
                break;
            }
            case Kind::rectangle:
            {
                auto* rect = target.findRectangle (e.path);
                if (rect == nullptr)
                    return missing (e, "rectangle '" + e.path + "'");
                *rect = e.bounds;
                break;
            }
            case Kind::valueEditor:
                if (!target.addValueEditor (e.path, e.sprite, e.bounds.getPosition(), e.lowerText))
                    return missing (e, "value editor owner '" + e.path + "'");
                break;
            case Kind::tooltip:
            {
                juce::Array<juce::Component*> targets;
                for (const auto& path : e.targets)
                {
                    // For "knobs[*]" the last three characters are dropped, then "knobs[0]",
                    // "knobs[1]" and so on are looked up until one is missing. A gap in the
                    // numbering ends the search, and findComponent has to return nullptr past the
                    // last element for the loop to finish.
                    if (path.endsWith ("[*]"))
                    {
                        const auto stem = path.dropLastCharacters (3);
                        const auto before = targets.size();
                        for (int i = 0;; ++i)
                        {
                            auto* c = target.findComponent (stem + "[" + juce::String (i) + "]");
                            if (c == nullptr)
                                break;
                            targets.add (c);
                        }
                        // The list may already hold targets from earlier paths, so its growth
                        // shows whether this pattern matched something.
                        if (targets.size() == before)
                            return missing (e, "tooltip target '" + path + "'");
                        continue;
                    }
                    auto* c = target.findComponent (path);
                    if (c == nullptr)
                        return missing (e, "tooltip target '" + path + "'");
                    targets.add (c);
                }
                target.addTooltip (e.sprite, e.bounds.getPosition(), targets);
                break;
            }
            case Kind::popup:
            {
                auto* popup = target.findComponent (e.path);
                if (popup == nullptr)
                    return missing (e, "pop-up '" + e.path + "'");
                popup->setName (e.path);
                popup->setBounds (root.getLocalBounds());
                target.setPopupContentBounds (*popup, e.bounds);
                // Unlike a widget, the pop-up is not made visible here; addChildComponent leaves
                // its visibility as it was.
                root.addChildComponent (popup, -1);
                break;
            }
        }
    }
    return juce::Result::ok();
}
