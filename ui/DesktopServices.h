#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The three things an editor asks of the desktop: open a file with its default
    application, open a web page in the default browser, and show a message box. On
    Linux the first two go through the desktop's default handler (xdg-open).

    Tests and headless runs swap the handlers, so that nothing tries to open a window
    where there is no display. */
namespace DesktopServices
{
struct MessageBox
{
    juce::String title; // empty: no title
    juce::String message;
    juce::String button;             // the button that closes it; empty: "OK"
    std::function<void()> onClose;   // runs once the box has been closed, if set
    juce::Component* over = nullptr; // if set, the box is centred on it, at its scale
};

struct Handlers
{
    std::function<bool (const juce::File&)> openFile;
    std::function<bool (const juce::URL&)> openWebPage;
    std::function<void (const MessageBox&)> showMessageBox;
};

/** Opens the file with its default application; false when that failed. */
bool openFile (const juce::File& file);

/** Hands the address to the default browser; false when that failed. */
bool openWebPage (const juce::URL& url);

/** An asynchronous message box with the information icon; its result is ignored. */
void showMessageBox (const MessageBox& box);

/** The box as the system shows it (an asynchronous JUCE alert window), whatever the handlers. */
void showSystemMessageBox (const MessageBox& box);

/** Replaces the handlers until the returned object goes; empty ones keep the default. */
class ScopedHandlers
{
public:
    explicit ScopedHandlers (Handlers replacement);
    ~ScopedHandlers();

private:
    Handlers previous;
    JUCE_DECLARE_NON_COPYABLE (ScopedHandlers)
};
} // namespace DesktopServices
