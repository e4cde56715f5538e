// What Explorer shows of the built program: its version resource and its
// icon. scripts/test-windows.sh names the program in ZRV_PROGRAM.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <vector>

namespace
{
juce::File programUnderTest()
{
    const auto* path = std::getenv ("ZRV_PROGRAM");
    return path != nullptr ? juce::File (juce::String (path)) : juce::File();
}

juce::String versionString (const std::vector<char>& block, const wchar_t* name)
{
    const auto query = juce::String ("\\StringFileInfo\\040904B0\\") + juce::String (name);
    void* value = nullptr;
    UINT length = 0;

    if (! VerQueryValueW (block.data(), query.toWideCharPointer(), &value, &length) || length == 0)
        return {};

    return juce::String (static_cast<const wchar_t*> (value));
}
} // namespace

TEST (WindowsProgram, CarriesVersionOnePointZero)
{
    const auto program = programUnderTest();
    if (program == juce::File())
        GTEST_SKIP() << "run by scripts/test-windows.sh, which names the program";
    ASSERT_TRUE (program.existsAsFile()) << program.getFullPathName();

    const auto path = program.getFullPathName();
    const auto size = GetFileVersionInfoSizeW (path.toWideCharPointer(), nullptr);
    ASSERT_GT (size, 0u) << "no version resource";

    std::vector<char> block (size);
    ASSERT_TRUE (GetFileVersionInfoW (path.toWideCharPointer(), 0, size, block.data()));

    EXPECT_EQ (versionString (block, L"ProductVersion"), "1.0");
    EXPECT_EQ (versionString (block, L"FileVersion"), "1.0");
    EXPECT_EQ (versionString (block, L"ProductName"), "ZRV417KLV_UPDATE");

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE (VerQueryValueW (block.data(), L"\\", reinterpret_cast<void**> (&fixed), &length));
    EXPECT_EQ (fixed->dwFileVersionMS, (DWORD) MAKELONG (0, 1)) << "file version 1.0";
}

TEST (WindowsProgram, CarriesTheMarkAsItsIcon)
{
    const auto program = programUnderTest();
    if (program == juce::File())
        GTEST_SKIP() << "run by scripts/test-windows.sh, which names the program";

    const auto path = program.getFullPathName();
    EXPECT_EQ (ExtractIconExW (path.toWideCharPointer(), -1, nullptr, nullptr, 0), 1u) << "one icon group";

    HICON large = nullptr;
    ASSERT_EQ (ExtractIconExW (path.toWideCharPointer(), 0, &large, nullptr, 1), 1u);
    ASSERT_NE (large, nullptr);

    ICONINFO info {};
    ASSERT_TRUE (GetIconInfo (large, &info));
    BITMAP colour {};
    ASSERT_NE (GetObjectW (info.hbmColor, sizeof (colour), &colour), 0);
    EXPECT_EQ (colour.bmWidth, GetSystemMetrics (SM_CXICON)) << "the large icon has the system's icon size";

    DeleteObject (info.hbmColor);
    DeleteObject (info.hbmMask);
    DestroyIcon (large);
}
