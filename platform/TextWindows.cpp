#include "platform/Text.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace platform
{
std::optional<juce::String> narrowNameToString (const std::string& bytes)
{
    if (bytes.empty())
        return juce::String();

    const auto length = (int) bytes.size();
    const auto wideLength = MultiByteToWideChar (CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);

    if (wideLength <= 0)
        return std::nullopt;

    std::wstring wide ((size_t) wideLength, L'\0');
    MultiByteToWideChar (CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(), wideLength);
    return juce::String (wide.c_str());
}

juce::StringArray commandLineArguments (int argc, char** argv)
{
    juce::StringArray arguments;
    int count = 0;

    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            arguments.add (juce::String (wide[i]));
        LocalFree (wide);
    }

    // Both split the command line by the same rules; should they ever
    // disagree, argv is what the program was given.
    if (arguments.size() == argc - 1)
        return arguments;

    arguments.clear();
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String (argv[i]));
    return arguments;
}

juce::String toFileNameUpperCase (const juce::String& text)
{
    if (text.isEmpty())
        return text;

    // The invariant locale maps one to one, as NTFS's own table does.
    const auto* wide = text.toWideCharPointer();
    const auto length = (int) wcslen (wide);
    std::wstring upper ((size_t) length, L'\0');
    if (LCMapStringEx (LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide, length, upper.data(), length, nullptr, nullptr, 0)
        != length)
        return text.toUpperCase();

    return juce::String (upper.c_str());
}

} // namespace platform
