#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** Reading and writing one preset file, with errors that name their cause.
    A preset is a few kilobytes of XML: a file that is not a regular file (a
    FIFO would block the reader for good), or that is larger than the cap, is
    refused before anything is read, and the file is opened without waiting,
    so that the message thread, which loads presets, never hangs on one. */
namespace PresetFile
{
/** Appended to the file's name while it is being written. */
constexpr const char* partialSuffix = ".saving";

/** Far above any preset the plug-ins write. */
constexpr juce::int64 maximumBytes = 1 << 20;

/** The file's XML document; throws PresetException ("Error when parsing '<path>': <cause>")
    when it cannot be had. */
std::unique_ptr<juce::XmlElement> read (const juce::File& file);

/** Writes xml to file through a temporary sibling, synced, then renamed over it; throws
    PresetException ("Couldn't write to file '<path>': <cause>") when any step fails,
    and then the file is as it was. beforeReplace runs between the complete write and
    the rename (tests use it to fail the rename). */
void write (const juce::XmlElement& xml, const juce::File& file, const std::function<void()>& beforeReplace = {});
} // namespace PresetFile
