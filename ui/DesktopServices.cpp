/*
 * Routes each desktop request to a replacement handler if one is set and otherwise to JUCE. The
 * handlers live in one shared static set, which a scoped object copies, overrides in part and puts
 * back when it is destroyed. Nested scopes therefore have to end in the reverse order of their
 * creation.
 */
#include "ui/DesktopServices.h"

namespace DesktopServices
{
namespace
{
Handlers& current()
{
    static Handlers handlers;
    return handlers;
}
} // namespace

bool openFile (const juce::File& file)
{
    if (current().openFile)
        return current().openFile (file);

    return file.existsAsFile() && file.startAsProcess();
}

bool openWebPage (const juce::URL& url)
{
    if (current().openWebPage)
        return current().openWebPage (url);

    return url.launchInDefaultBrowser();
}

void showMessageBox (const MessageBox& box)
{
    if (current().showMessageBox)
    {
        current().showMessageBox (box);
        return;
    }

    showSystemMessageBox (box);
}

// Does not consult the handlers, so a replacement for showMessageBox can call this without ending
// up in itself.
void showSystemMessageBox (const MessageBox& box)
{
    auto options = juce::MessageBoxOptions().withIconType (juce::MessageBoxIconType::InfoIcon).withMessage (box.message);

    if (box.title.isNotEmpty())
        options = options.withTitle (box.title);

    // Over the editor at the editor's scale, not in the middle of the screen at 100 %.
    if (box.over != nullptr)
        options = options.withAssociatedComponent (box.over);

    // Every box has a button: a click closes it, as Escape does.
    options = options.withButton (box.button.isNotEmpty() ? box.button : juce::String ("OK"));

    // The alert outlives this call, so the callback is copied into the lambda instead of being
    // read from box later.
    juce::AlertWindow::showAsync (options, [onClose = box.onClose] (int)
                                  {
                                      if (onClose)
                                          onClose(); });
}

ScopedHandlers::ScopedHandlers (Handlers replacement)
    : previous (current())
{
    // An empty member leaves what is in force now, which may be an outer scope's handler.
    if (replacement.openFile)
        current().openFile = std::move (replacement.openFile);
    if (replacement.openWebPage)
        current().openWebPage = std::move (replacement.openWebPage);
    if (replacement.showMessageBox)
        current().showMessageBox = std::move (replacement.showMessageBox);
}

ScopedHandlers::~ScopedHandlers()
{
    current() = previous;
}
} // namespace DesktopServices
