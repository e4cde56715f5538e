// Names read as text, the same on every system where the behaviour is
// meant to be: built into the native platform tests and into the Windows
// ones that run under Wine.

#include "platform/Platform.h"

#include <gtest/gtest.h>

// File systems that ignore case take a letter and its capital for one name,
// beyond ASCII too, one character for one: names keep their length.
TEST (FileNameCase, LettersBecomeCapitalsOneForOneWhateverTheLocale)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* upper;
    };
    const Case cases[] = {
        { L"zrv417klv_update.upd", L"ZRV417KLV_UPDATE.UPD" },
        { L"Already UPPER 123", L"ALREADY UPPER 123" },
        { L"\u00e9t\u00e9.upd", L"\u00c9T\u00c9.UPD" },                    // Latin-1 letters
        { L"\u00e4\u00f6\u00fc\u00f1\u00e6\u00f8", L"\u00c4\u00d6\u00dc\u00d1\u00c6\u00d8" },
        { L"\u03b1\u03b2\u03b3", L"\u0391\u0392\u0393" },                  // Greek
        { L"\u0434\u0436\u044f", L"\u0414\u0416\u042f" },                  // Cyrillic
        { L"\u0101\u0107\u0142", L"\u0100\u0106\u0141" },                  // Latin Extended-A
        { L"\u30d5\u30a1\u30fc\u30e0.upd", L"\u30d5\u30a1\u30fc\u30e0.UPD" }, // kana have no case
        { L"\u00df", L"\u00df" },                                          // no capital of one character
        { L"", L"" },
    };

    for (const auto& c : cases)
    {
        const juce::String text (c.text), upper (c.upper);
        EXPECT_EQ (platform::toFileNameUpperCase (text), upper) << text;
        EXPECT_EQ (platform::toFileNameUpperCase (upper), upper) << "capitals stay: " << upper;
    }
}
