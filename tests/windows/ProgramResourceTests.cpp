// What Explorer shows of the built program: its version resource and its
// icon. scripts/test-windows.sh names the program in ZRV_PROGRAM.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <iostream>
#include <vector>

namespace
{
// Gives an empty juce::File when ZRV_PROGRAM is unset; each test compares against that to skip
// rather than fail.
juce::File programUnderTest()
{
    const auto* path = std::getenv ("ZRV_PROGRAM");
    return path != nullptr ? juce::File (juce::String (path)) : juce::File();
}

juce::String versionString (const std::vector<char>& block, const wchar_t* name)
{
    // Looks the name up in the string table of one language and code-page block only; strings
    // stored under another block are not found here.
    const auto query = juce::String ("\\StringFileInfo\\040904B0\\") + juce::String (name);
    void* value = nullptr;
    UINT length = 0;

    // A missing name and an empty one both give an empty string, so the test fails on its
    // comparison instead.
    if (! VerQueryValueW (block.data(), query.toWideCharPointer(), &value, &length) || length == 0)
        return {};

    // The value points into block, so it is copied into a String while the caller's block still
    // exists.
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
    // A size of zero means the file carries no version resource at all.
    const auto size = GetFileVersionInfoSizeW (path.toWideCharPointer(), nullptr);
    ASSERT_GT (size, 0u) << "no version resource";

    std::vector<char> block (size);
    ASSERT_TRUE (GetFileVersionInfoW (path.toWideCharPointer(), 0, size, block.data()));

    EXPECT_EQ (versionString (block, L"ProductVersion"), "1.0");
    EXPECT_EQ (versionString (block, L"FileVersion"), "1.0");
    EXPECT_EQ (versionString (block, L"ProductName"), "ZRV417KLV_UPDATE");

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root path "\\" returns the fixed binary part of the resource instead of a string.
    ASSERT_TRUE (VerQueryValueW (block.data(), L"\\", reinterpret_cast<void**> (&fixed), &length));
    // MAKELONG puts its second argument in the high word, so this reads major 1, minor 0; the
    // build and revision half in dwFileVersionLS is not checked.
    EXPECT_EQ (fixed->dwFileVersionMS, (DWORD) MAKELONG (0, 1)) << "file version 1.0";
}

TEST (WindowsProgram, CarriesTheMarkAsItsIcon)
{
    const auto program = programUnderTest();
    if (program == juce::File())
        GTEST_SKIP() << "run by scripts/test-windows.sh, which names the program";

    const auto path = program.getFullPathName();
    // Index -1 with no arrays asks only for the number of icons in the file, not for any handle.
    EXPECT_EQ (ExtractIconExW (path.toWideCharPointer(), -1, nullptr, nullptr, 0), 1u) << "one icon group";

    HICON large = nullptr;
    ASSERT_EQ (ExtractIconExW (path.toWideCharPointer(), 0, &large, nullptr, 1), 1u);
    ASSERT_NE (large, nullptr);

    ICONINFO info {};
    // GetIconInfo hands back colour and mask bitmaps that the caller owns, hence the DeleteObject
    // calls at the end.
    ASSERT_TRUE (GetIconInfo (large, &info));
    BITMAP colour {};
    ASSERT_NE (GetObjectW (info.hbmColor, sizeof (colour), &colour), 0);
    EXPECT_EQ (colour.bmWidth, GetSystemMetrics (SM_CXICON)) << "the large icon has the system's icon size";

    DeleteObject (info.hbmColor);
    DeleteObject (info.hbmMask);
    DestroyIcon (large);
}

// The manifest, as Windows reads it from the program's resources: the
// current common controls, the Windows versions it was tried on, no request
// for an administrator, and the per-monitor DPI awareness JUCE asks for.
TEST (WindowsProgram, CarriesItsManifest)
{
    const auto program = programUnderTest();
    if (program == juce::File())
        GTEST_SKIP() << "run by scripts/test-windows.sh, which names the program";

    // Loaded only as data and image resources, so the resources can be read without running any of
    // the program's code.
    const auto module = LoadLibraryExW (program.getFullPathName().toWideCharPointer(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE (module, nullptr);
    // Resource type 24 is RT_MANIFEST, looked up under ID 1.
    const auto resource = FindResourceW (module, MAKEINTRESOURCEW (1), MAKEINTRESOURCEW (24));
    ASSERT_NE (resource, nullptr) << "no manifest (RT_MANIFEST 1)";
    const auto loaded = LoadResource (module, resource);
    const auto size = SizeofResource (module, resource);
    const auto* bytes = static_cast<const char*> (LockResource (loaded));
    ASSERT_NE (bytes, nullptr);
    const auto manifest = juce::String::fromUTF8 (bytes, (int) size);
    // The module is freed only after the bytes are copied into manifest, because LockResource's
    // pointer is valid only while the module stays loaded.
    FreeLibrary (module);

    std::cout << "RT_MANIFEST 1 (" << size << " bytes):\n" << manifest.toStdString() << std::endl;

    const auto xml = juce::parseXML (manifest);
    ASSERT_NE (xml, nullptr) << "the manifest is not well-formed XML";

    const char* expected[] = { "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                               "level=\"asInvoker\"",
                               "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // Windows 10 and 11
                               "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // Windows 7
                               ">PerMonitorV2, PerMonitor</dpiAwareness>",
                               ">true/pm</dpiAware>" };
    // Each check is a plain substring search, so it depends on the exact attribute order, quoting
    // and spacing in the manifest.
    for (const auto* text : expected)
        EXPECT_TRUE (manifest.contains (text)) << text;
}
