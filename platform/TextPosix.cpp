#include "platform/Text.h"

#include <locale.h>
#include <wctype.h>

namespace platform
{
std::optional<juce::String> narrowNameToString (const std::string& bytes)
{
    if (! juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
        return std::nullopt;

    return juce::String (juce::CharPointer_UTF8 (bytes.data()), bytes.size());
}

juce::StringArray commandLineArguments (int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
    return arguments;
}

juce::String toFileNameUpperCase (const juce::String& text)
{
    // The C locale upper-cases ASCII only; the Unicode one is built into the
    // C library, so it is there whatever locales are installed.
    static const auto unicode = newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) 0);
    if (unicode == (locale_t) 0)
        return text.toUpperCase();

    juce::String upper;
    upper.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        upper << juce::String::charToString ((juce::juce_wchar) towupper_l ((wint_t) p.getAndAdvance(), unicode));
    return upper;
}

} // namespace platform
