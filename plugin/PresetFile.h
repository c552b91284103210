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
/** Ends the name of a file being written, which the watcher never lists. */
constexpr const char* partialSuffix = ".saving";

/** True for the name of a preset file its writer has not finished, which the preset
    lists never show: this project's partial files (partialFileFor), and the temporary
    files that JUCE's writers (XmlElement::writeTo, File::replaceWithText, TemporaryFile)
    put beside their target, as an older build of the plug-in or another program may
    write presets: "<name>_temp<1 to 8 hex digits><extension>", hidden or not, with the
    number JUCE appends when that name is taken. */
bool isBeingWritten (const juce::String& fileName);

/** The longest file name, in bytes, the preset folders take. */
constexpr int maximumFileNameBytes = 255;

/** A new name for writing file: "<file name>.<process id>.<count>.saving" in its folder,
    or without the file's name when that would be too long. */
juce::File partialFileFor (const juce::File& file);

/** Far above any preset the plug-ins write. */
constexpr juce::int64 maximumBytes = 1 << 20;

/** The file's XML document; throws PresetException ("Error when parsing '<path>': <cause>")
    when it cannot be had. */
std::unique_ptr<juce::XmlElement> read (const juce::File& file);

/** Writes xml to file through a sibling of its own (partialFileFor, created with O_EXCL),
    synced, then renamed over it; throws
    PresetException ("Couldn't write to file '<path>': <cause>") when any step fails,
    and then the file is as it was. beforeReplace runs between the complete write and
    the rename (tests use it to fail the rename). */
void write (const juce::XmlElement& xml, const juce::File& file, const std::function<void()>& beforeReplace = {});
} // namespace PresetFile
