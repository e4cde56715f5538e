#include "firmware/UpdateFiles.h"

#include <gtest/gtest.h>

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// A writable folder of the test's own, removed with everything in it.
class RunFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("update-files");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};
} // namespace

TEST_F (RunFolder, UsualStartKeepsBothFilesBesideTheExecutable)
{
    struct Case
    {
        const char* executable;
        const char* archive;
        const char* updateFile;
    };
    const Case cases[] = {
        { "ZRV417KLV_UPDATE", "ZRV417KLV_UPDATE.atc", "ZRV417KLV_UPDATE.upd" },
        { "ZRV417KLV_UPDATE.exe", "ZRV417KLV_UPDATE.atc", "ZRV417KLV_UPDATE.upd" },
        { "Mixer Tool 2.exe", "Mixer Tool 2.atc", "Mixer Tool 2.upd" },
        { "ファームウェア更新", "ファームウェア更新.atc", "ファームウェア更新.upd" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.executable);
        const auto inner = folder.getChildFile (utf8 ("Tools ü"));
        ASSERT_TRUE (inner.createDirectory());

        const UpdateFiles files (inner.getChildFile (utf8 (c.executable)));
        EXPECT_EQ (files.getArchive(), inner.getChildFile (utf8 (c.archive)));
        EXPECT_EQ (files.getUpdateFile(), inner.getChildFile (utf8 (c.updateFile)));
    }
}

TEST_F (RunFolder, RemoveDeletesTheUpdateFileAndNothingElse)
{
    const UpdateFiles files (folder.getChildFile ("Tool"));
    ASSERT_TRUE (files.getArchive().replaceWithText ("archive"));
    ASSERT_TRUE (files.getUpdateFile().replaceWithText ("ZRV417KLV"));

    files.remove();
    EXPECT_FALSE (files.getUpdateFile().exists());
    EXPECT_TRUE (files.getArchive().existsAsFile());

    files.remove();
    EXPECT_FALSE (files.getUpdateFile().exists()) << "a second removal finds nothing and does nothing";
}
