#pragma once

#include <juce_core/juce_core.h>

#include <exception>

/** The one error type of the preset system; its message is shown to the user as it is. */
class PresetException : public std::exception
{
public:
    explicit PresetException (const juce::String& text)
        : message (text)
    {
    }

    const char* what() const noexcept override { return message.toRawUTF8(); }
    const juce::String& getMessage() const noexcept { return message; }

private:
    juce::String message;
};
