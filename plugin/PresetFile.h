#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>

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
    lists never show: this project's partial files (partialFileFor), and the hidden
    temporary files that JUCE's File::replaceWithText and replaceWithData put beside
    their target, as another program may write presets:
    ".<name>_temp<1 to 8 hex digits><extension>", with the number JUCE appends when that
    name is taken. No preset name starts with '.', so every name a user may type is
    listed; our own writes never go through a temporary file of JUCE's. */
bool isBeingWritten (const juce::String& fileName);

/** Whether JUCE's strings carry a file or folder name of these bytes unchanged: each
    byte past ASCII belongs to a sequence of UTF-8's shape (surrogates and code points
    up to 0x1FFFFF included, which JUCE decodes and encodes again byte for byte).
    Other bytes (a stray continuation byte, a cut or overlong sequence) would be read
    as other characters, or past the name's end, so such a file cannot be addressed. */
bool isUsableFileName (const char* bytes, size_t numBytes);

/** A name or path of such bytes as a JUCE string, byte for byte (without the
    assertion that JUCE's fromUTF8 makes on bytes that are not strict UTF-8). */
juce::String textOfBytes (const std::string& bytes);

/** A file or folder name as the preset lists show it and a state stores it: every
    code point a state cannot hold (a surrogate, one past U+10FFFF) becomes U+FFFD. */
juce::String cleanName (const juce::String& name);

/** True when the name holds a code point a state cannot hold. */
bool hasCodePointOutsideUnicode (const juce::String& name);

/** What cleanName puts in place of a code point a state cannot hold. */
constexpr juce::juce_wchar replacementCharacter = 0xfffd;

/** A control character (C0, DEL, C1), which no preset name typed anew may hold. */
bool isControlCharacter (juce::juce_wchar c) noexcept;

/** A name as one line of text shows it: U+FFFD in place of each code point that cannot
    be drawn as itself (one a state cannot hold, a control character, which would break
    or blank the line) and of U+FFFD itself; as long as the name. */
juce::String readableName (const juce::String& name);

/** What the views show for a file or folder name: readableName, followed by the bytes
    each U+FFFD stands for ("Dup\uFFFD (ED A0 80)", "Line\uFFFDBreak (0A)", a U+FFFD of
    the name itself "EF BF BD"), so that no two names read alike and each always reads
    the same. A name without any such code point is itself. */
juce::String labelOf (const juce::String& name);

/** A path below a preset folder ("/" between its folders) as a state records it: every
    byte that is no part of valid UTF-8, every control character and '%' itself are
    written as %XX, so that any name a file may have is stored in text a state holds. */
juce::String escapeRelativePath (const juce::String& relativePath);

/** The components of a recorded path, each as a file name, or an empty array when the
    text leads nowhere safe: a bad escape, an escaped zero or '/', an empty, "." or ".." component
    (an absolute path has an empty first one), or a name JUCE cannot carry. */
juce::StringArray unescapeRelativePath (const juce::String& recorded);

/** The child of folder with that exact name, whatever it starts with ('~', '.'). */
juce::File childOf (const juce::File& folder, const juce::String& name);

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
    the rename (tests use it to fail the rename). With a folder descriptor (of the folder
    holding file), every step is taken in that folder, wherever its path leads by then. */
void write (const juce::XmlElement& xml, const juce::File& file, const std::function<void()>& beforeReplace = {}, int folderDescriptor = -1);
} // namespace PresetFile
