/*
 * Packs a second start's arguments into one byte string and unpacks it in the running instance,
 * where every field is checked before it becomes an argument.
 */
#include "platform/InstanceMessage.h"

namespace platform
{
namespace
{
const std::string heading = "zrv-instance 1\n";

bool isAcceptableArgument (const std::string& bytes)
{
    // Validity is checked on the raw bytes, so malformed UTF-8 is rejected instead of being
    // repaired by the conversion.
    if (bytes.empty() || ! juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
        return false;

    for (auto c : juce::String::fromUTF8 (bytes.data(), (int) bytes.size()))
        if (c < 0x20 || c == 0x7f)
            return false;

    return true;
}
} // namespace

std::string encodeInstanceMessage (const juce::StringArray& arguments)
{
    auto message = heading;

    for (const auto& argument : arguments)
    {
        message += argument.toStdString();
        message += '\0';
    }

    return message;
}

std::optional<juce::StringArray> decodeInstanceMessage (const std::string& bytes)
{
    // compare also fails on input shorter than the heading. For example, "zrv-instance 1\nab\0"
    // decodes to the single argument "ab".
    if (bytes.size() > maxInstanceMessageBytes || bytes.compare (0, heading.size(), heading) != 0)
        return std::nullopt;

    juce::StringArray arguments;
    auto start = heading.size();

    while (start < bytes.size())
    {
        const auto end = bytes.find ('\0', start);

        // A missing zero means trailing bytes after the last argument, and a seventeenth argument
        // also fails. A bare heading decodes to an empty list.
        if (end == std::string::npos || arguments.size() == maxInstanceMessageArguments)
            return std::nullopt;

        const auto argument = bytes.substr (start, end - start);

        if (! isAcceptableArgument (argument))
            return std::nullopt;

        arguments.add (juce::String::fromUTF8 (argument.data(), (int) argument.size()));
        start = end + 1;
    }

    return arguments;
}
} // namespace platform
