#pragma once

// Names and the command line, read as text.

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace platform
{
// A name as narrow programs of this system store it (an archive's entry
// names), read as text: through the system's default code page on Windows,
// as UTF-8 elsewhere. Nothing for bytes that are not valid there.
std::optional<juce::String> narrowNameToString (const std::string& bytes);

// The program's arguments after its own name, as text: on Windows from the
// wide command line (argv holds them in the code page and loses what that
// cannot show, a Japanese folder name on an English system), elsewhere argv
// read as UTF-8.
juce::StringArray commandLineArguments (int argc, char** argv);

// The text with its letters in upper case as file systems that ignore case
// compare names (simple one-to-one mappings, beyond ASCII: "é" and "É"
// name one file on NTFS), whatever the user's locale.
juce::String toFileNameUpperCase (const juce::String& text);
} // namespace platform
